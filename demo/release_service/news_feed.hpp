// The demo's news: a feed in the page's format (schema 1) with a few articles, and a 16:9 picture
// for each, all on the service's own origin as the page requires.
#pragma once

#include <string>
#include <vector>

namespace zelku::demo {

struct NewsResource {
  std::string path;  // below the origin, e.g. "/news/feed.json"
  std::string content_type;
  std::string body;
};

// The feed at "/news/feed.json" and the pictures it names (relative to the feed).
std::vector<NewsResource> news_resources();

}  // namespace zelku::demo
