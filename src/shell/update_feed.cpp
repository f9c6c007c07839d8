#include "shell/update_feed.hpp"

#include <array>

#include "util/json_reader.hpp"

namespace zelku {
namespace {

constexpr std::array<std::string_view, 3> FEED_FIELDS = {"version", "notes", "packages"};
constexpr std::array<std::size_t, 1> FEED_OPTIONAL = {1};
constexpr std::array<std::string_view, 3> PACKAGE_FIELDS = {"url", "size", "signature"};

Result<UpdatePackage> read_package(const json::Value& value) {
  UpdatePackage package;
  Status read = json::read_record(
      value,
      {.name = "UpdatePackage", .fields = PACKAGE_FIELDS, .unknown = json::UnknownMembers::skip},
      [&](std::size_t index, const json::Value* field) -> Status {
        if (index == 1) {
          Result<std::uint64_t> size = json::read_u64(*field);
          if (!size) return size.error();
          package.size = *size;
          return {};
        }
        Result<std::string> text = json::read_string(*field);
        if (!text) return text.error();
        (index == 0 ? package.url : package.signature) = std::move(*text);
        return {};
      });
  if (!read) return read.error();
  return package;
}

Status read_feed_field(UpdateFeed& feed, std::size_t index, const json::Value* field) {
  switch (index) {
    case 0: {
      Result<std::string> version = json::read_string(*field);
      if (!version) return version.error();
      feed.version = std::move(*version);
      return {};
    }
    case 1: {
      Result<std::optional<std::string>> notes = json::read_optional_string(field);
      if (!notes) return notes.error();
      feed.notes = notes->value_or(std::string());
      return {};
    }
    default:
      return json::read_map(*field,
                            [&](const std::string& key, const json::Value& value) -> Status {
                              Result<UpdatePackage> package = read_package(value);
                              if (!package) return package.error();
                              feed.packages[key] = std::move(*package);
                              return {};
                            });
  }
}

}  // namespace

Result<UpdateFeed> parse_update_feed(std::string_view document) {
  const auto invalid = [](const LauncherError& cause) {
    return LauncherError(std::string(kFeedInvalid), cause);
  };
  Result<json::Value> root = json::parse(document);
  if (!root) return invalid(root.error());
  UpdateFeed feed;
  Status read = json::read_record(*root,
                                  {.name = "UpdateFeed",
                                   .fields = FEED_FIELDS,
                                   .unknown = json::UnknownMembers::skip,
                                   .optional_fields = FEED_OPTIONAL},
                                  [&](std::size_t index, const json::Value* field) {
                                    return read_feed_field(feed, index, field);
                                  });
  if (!read) return invalid(read.error());
  return feed;
}

}  // namespace zelku
