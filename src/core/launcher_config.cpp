#include "core/launcher_config.hpp"

#include <utility>

#include "util/json_reader.hpp"

namespace zelku {
namespace {

using json::RecordShape;
using json::UnknownMembers;
using json::Value;

constexpr std::array<std::string_view, 2> LAUNCH_FIELDS = {"executable", "args"};
constexpr std::array<std::string_view, 2> LAUNCHER_UPDATE_FIELDS = {"endpoint", "publicKey"};
constexpr std::array<std::string_view, 6> RELEASE_CONFIG_FIELDS = {
    "id", "channel", "releaseBaseUrl", "publicKey", "platforms", "launcherUpdate"};
constexpr std::array<std::size_t, 3> RELEASE_CONFIG_OPTIONAL = {2, 3, 5};
constexpr std::array<std::string_view, 1> LINKS_DOCUMENT_FIELDS = {"links"};
constexpr std::array<std::string_view, 1> NEWS_DOCUMENT_FIELDS = {"news"};
constexpr std::array<std::string_view, 1> NEWS_CONFIG_FIELDS = {"feedUrl"};
constexpr std::array<std::size_t, 1> FIRST_OPTIONAL = {0};

Result<Launch> read_launch(const Value& value) {
  Launch launch;
  Status status = json::read_record(
      value, {.name = "Launch", .fields = LAUNCH_FIELDS, .unknown = UnknownMembers::skip},
      [&](std::size_t index, const Value* field) -> Status {
        if (index == 0) return json::assign(json::read_string(*field), launch.executable);
        return json::assign(json::read_string_list(*field), launch.args);
      });
  if (!status) return status.error();
  return launch;
}

Result<LauncherUpdate> read_launcher_update(const Value& value) {
  LauncherUpdate update;
  Status status = json::read_record(
      value,
      {.name = "LauncherUpdate", .fields = LAUNCHER_UPDATE_FIELDS, .unknown = UnknownMembers::skip},
      [&](std::size_t index, const Value* field) -> Status {
        if (index == 0) return json::assign(json::read_string(*field), update.endpoint);
        return json::assign(json::read_string(*field), update.publicKey);
      });
  if (!status) return status.error();
  return update;
}

Status read_platforms(const Value& value, std::map<std::string, Launch>& platforms) {
  return json::read_map(value, [&](const std::string& key, const Value& entry) -> Status {
    Result<Launch> launch = read_launch(entry);
    if (!launch) return launch.error();
    platforms.insert_or_assign(key, std::move(*launch));
    return {};
  });
}

Result<std::optional<std::string>> read_link_url(const Value& value) {
  if (value.kind == json::Kind::null) return std::optional<std::string>();
  Result<std::string> text = json::read_string(value);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

// A later member of the same name replaces the earlier one, as in every map of the document.
Result<std::map<GameLink, std::optional<std::string>>> read_links_map(const Value& value) {
  if (value.kind != json::Kind::object) return json::invalid_type(value, "a map");
  std::map<GameLink, std::optional<std::string>> links;
  for (const json::Member& member : value.members) {
    std::optional<GameLink> link = game_link_from_name(member.key);
    if (!link) {
      return json::fault(
          "unknown variant `" + member.key + "`, expected " + json::expected_names(GAME_LINK_NAMES),
          member.key_end);
    }
    Result<std::optional<std::string>> url = read_link_url(member.value);
    if (!url) return url.error();
    links.insert_or_assign(*link, std::move(*url));
  }
  return links;
}

Result<NewsConfig> read_news_record(const Value& value) {
  NewsConfig news;
  Status status =
      json::read_record(value,
                        {.name = "NewsConfig",
                         .fields = NEWS_CONFIG_FIELDS,
                         .unknown = UnknownMembers::skip,
                         .optional_fields = FIRST_OPTIONAL},
                        [&](std::size_t, const Value* field) -> Status {
                          return json::assign(json::read_optional_string(field), news.feedUrl);
                        });
  if (!status) return status.error();
  return news;
}

}  // namespace

std::optional<GameLink> game_link_from_name(std::string_view name) {
  for (std::size_t i = 0; i < GAME_LINK_NAMES.size(); ++i) {
    if (GAME_LINK_NAMES[i] == name) return static_cast<GameLink>(i);
  }
  return std::nullopt;
}

std::optional<std::string> GameLinks::url(GameLink link) const {
  if (!links) return std::nullopt;
  auto found = links->find(link);
  if (found == links->end()) return std::nullopt;
  return found->second;
}

Result<ReleaseConfig> read_release_config(std::string_view document) {
  Result<Value> root = json::parse(document);
  if (!root) return root.error();
  ReleaseConfig config;
  Status status = json::read_record(
      *root,
      {.name = "ReleaseConfig",
       .fields = RELEASE_CONFIG_FIELDS,
       .unknown = UnknownMembers::skip,
       .optional_fields = RELEASE_CONFIG_OPTIONAL},
      [&](std::size_t index, const Value* field) -> Status {
        switch (index) {
          case 0:
            return json::assign(json::read_string(*field), config.id);
          case 1:
            return json::assign(json::read_string(*field), config.channel);
          case 2:
            return json::assign(json::read_optional_string(field), config.releaseBaseUrl);
          case 3:
            return json::assign(json::read_optional_string(field), config.publicKey);
          case 4:
            return read_platforms(*field, config.platforms);
          default:
            if (field == nullptr) return {};
            Result<LauncherUpdate> update = read_launcher_update(*field);
            if (!update) return update.error();
            config.launcherUpdate = std::move(*update);
            return {};
        }
      });
  if (!status) return status.error();
  return config;
}

Result<GameLinks> read_game_links(std::string_view document) {
  Result<Value> root = json::parse(document);
  if (!root) return root.error();
  GameLinks links;
  Status status = json::read_record(*root,
                                    {.name = "LinksDocument",
                                     .fields = LINKS_DOCUMENT_FIELDS,
                                     .unknown = UnknownMembers::skip,
                                     .optional_fields = FIRST_OPTIONAL},
                                    [&](std::size_t, const Value* field) -> Status {
                                      if (field == nullptr) return {};
                                      auto read = read_links_map(*field);
                                      if (!read) return read.error();
                                      links.links = std::move(*read);
                                      return {};
                                    });
  if (!status) return status.error();
  return links;
}

Result<NewsConfig> read_news_config(std::string_view document) {
  Result<Value> root = json::parse(document);
  if (!root) return root.error();
  NewsConfig news;
  Status status = json::read_record(*root,
                                    {.name = "NewsDocument",
                                     .fields = NEWS_DOCUMENT_FIELDS,
                                     .unknown = UnknownMembers::skip,
                                     .optional_fields = FIRST_OPTIONAL},
                                    [&](std::size_t, const Value* field) -> Status {
                                      if (field == nullptr) return {};
                                      return json::assign(read_news_record(*field), news);
                                    });
  if (!status) return status.error();
  return news;
}

}  // namespace zelku
