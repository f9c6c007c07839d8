/*
 * Builds the demo's news as in-memory resources from a fixed table of articles: one JSON feed and
 * one SVG picture per article. The feed names each picture by its bare file name. news_resources
 * places that same picture at "/news/" plus that name, so each image named in the feed matches a
 * served path.
 */
#include "demo/release_service/news_feed.hpp"

#include "util/json_writer.hpp"

namespace zelku::demo {
namespace {

// Every field points at a string literal in kArticles. The colour is never written to the feed;
// only picture uses it.
struct Article {
  const char* id;
  const char* title;
  const char* body;
  const char* date;
  const char* picture;  // file name beside the feed
  const char* colour;   // of the picture's sea
};

constexpr Article kArticles[] = {
    {"northern-reefs", "Charts of the northern reefs",
     "Version 2 of the sample game charts the northern reefs.\n\nThe launcher downloads only the "
     "few chunks that changed; everything else is reused from the installed version.",
     "2026-12-14", "northern-reefs.svg", "#1d5c73"},
    {"lantern-keepers", "The lantern keepers gather",
     "Every lantern keeper of the archipelago meets at the harbour of Zelku.\n\nBring your "
     "ship, your charts and your stories.",
     "2026-12-02", "lantern-keepers.svg", "#6b4a1d"},
    {"first-voyage", "The first voyage",
     "Myrrow Zelku sets sail. This demo release server signs every release it serves, and the "
     "launcher verifies every byte it installs.",
     "2026-11-20", "first-voyage.svg", "#2c3d6b"},
};

// Draws a 1600x900 SVG whose sky gradient runs from a fixed dark tone down to the article's
// colour, with the title drawn as text near the bottom left. The title and colour are spliced into
// the markup exactly as they are.
std::string picture(const Article& article) {
  return std::string(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"900\" "
             "viewBox=\"0 0 1600 900\"><defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" "
             "x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#0c1016\"/><stop offset=\"1\" "
             "stop-color=\"") +
         article.colour +
         "\"/></linearGradient></defs><rect width=\"1600\" height=\"900\" fill=\"url(#sky)\"/>"
         "<circle cx=\"1250\" cy=\"260\" r=\"120\" fill=\"#e8dcc0\" opacity=\"0.85\"/>"
         "<path d=\"M0 640 Q400 580 800 640 T1600 640 V900 H0 Z\" fill=\"#0c1016\" "
         "opacity=\"0.7\"/><text x=\"100\" y=\"780\" font-family=\"sans-serif\" "
         "font-size=\"72\" fill=\"#e8dcc0\">" +
         article.title + "</text></svg>";
}

// The schema is always 1. Items keep the order of kArticles, and each one carries id, title, body,
// image and date; the colour is left out.
std::string feed() {
  json::Writer out;
  out.begin_object();
  out.key("schema").u64(1);
  out.key("items").begin_array();
  for (const Article& article : kArticles) {
    out.begin_object();
    out.key("id").string(article.id);
    out.key("title").string(article.title);
    out.key("body").string(article.body);
    out.key("image").string(article.picture);
    out.key("date").string(article.date);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return std::move(out).text();
}

}  // namespace

// The feed comes first, followed by one picture per article: four resources for the three
// articles. Each picture path is "/news/" plus its file name, for example
// "/news/first-voyage.svg".
std::vector<NewsResource> news_resources() {
  std::vector<NewsResource> resources;
  resources.push_back({"/news/feed.json", "application/json", feed()});
  for (const Article& article : kArticles) {
    resources.push_back(
        {std::string("/news/") + article.picture, "image/svg+xml", picture(article)});
  }
  return resources;
}

}  // namespace zelku::demo
