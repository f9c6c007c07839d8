// The launcher update feed: one JSON document naming the newest launcher version and, per
// platform key, its package (URL, exact size and minisign signature).
//   {"version":"0.2.0","notes":"...","packages":{"linux-x86_64":{"url":"https://...",
//    "size":123,"signature":"<base64 of the .minisig file>"}}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "shell/messages.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::size_t MAX_FEED_BYTES = 65'536;
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 268'435'456;

struct UpdatePackage {
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
};

struct UpdateFeed {
  std::string version;
  std::string notes;
  std::map<std::string, UpdatePackage> packages;  // by platform key
};

// Members other than the named ones are ignored, so the feed can grow; `notes` may be absent.
// Faults read kFeedInvalid over the JSON reader's text.
Result<UpdateFeed> parse_update_feed(std::string_view document);

}  // namespace zelku
