/*
 * Parses the launcher's JSON configuration documents into ReleaseConfig, GameLinks and NewsConfig.
 * Each public reader hands the text to read_document, which parses it and maps the root object
 * onto a constexpr TreeField table, skipping members the table does not name. Nested values plug
 * their own readers into the outer table: read_platforms and read_launcher_update for the release,
 * read_links_map for links, and read_news_record for news. The links map is read by hand because
 * its keys must be names from GAME_LINK_NAMES and each value is a string or null.
 */
#include "core/launcher_config.hpp"

#include <utility>

#include "util/json_record.hpp"

namespace zelku {
namespace {

using json::UnknownMembers;
using json::Value;

// The news settings sit under their own member of the document.
struct NewsDocument {
  // A wrapper that lets read_news_config read {"news":{...}} and return only the inner record.
  NewsConfig news;
};

constexpr json::TreeField<Launch> LAUNCH_FIELDS[] = {
    json::field<&Launch::executable>("executable"),
    json::field<&Launch::args>("args"),
};

constexpr json::TreeField<LauncherUpdate> LAUNCHER_UPDATE_FIELDS[] = {
    json::field<&LauncherUpdate::endpoint>("endpoint"),
    json::field<&LauncherUpdate::publicKey>("publicKey"),
};

Result<Launch> read_launch(const Value& value) {
  return json::read_fields(value, "Launch", LAUNCH_FIELDS, UnknownMembers::skip);
}

Result<LauncherUpdate> read_launcher_update(const Value& value) {
  return json::read_fields(value, "LauncherUpdate", LAUNCHER_UPDATE_FIELDS, UnknownMembers::skip);
}

// A later member of the same name replaces the earlier one, as in every map of the document.
Result<std::map<std::string, Launch>> read_platforms(const Value& value) {
  // Each member value of the platforms object is read as a Launch with read_launch.
  return json::read_map_of<Launch>(value, read_launch);
}

Result<std::optional<std::string>> read_link_url(const Value& value) {
  // A null URL keeps its key with no URL in it. GameLinks::url gives nullopt for it, just as for a
  // key that is absent.
  if (value.kind == json::Kind::null) return std::optional<std::string>();
  Result<std::string> text = json::read_string(value);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

// A later member of the same name replaces the earlier one, as in every map of the document.
Result<std::map<GameLink, std::optional<std::string>>> read_links_map(const Value& value) {
  // A links value that is not an object is refused as an invalid type.
  if (value.kind != json::Kind::object) return json::invalid_type(value, "a map");
  std::map<GameLink, std::optional<std::string>> links;
  for (const json::Member& member : value.members) {
    std::optional<GameLink> link = game_link_from_name(member.key);
    if (!link) {
      // The error is placed at the end of the offending key, and its message lists every accepted
      // name.
      return json::fault(
          "unknown variant `" + member.key + "`, expected " + json::expected_names(GAME_LINK_NAMES),
          member.key_end);
    }
    Result<std::optional<std::string>> url = read_link_url(member.value);
    if (!url) return url.error();
    // insert_or_assign lets a repeated key overwrite the earlier entry instead of being ignored.
    links.insert_or_assign(*link, std::move(*url));
  }
  return links;
}

constexpr json::TreeField<NewsConfig> NEWS_CONFIG_FIELDS[] = {
    json::optional_field<&NewsConfig::feedUrl>("feedUrl"),
};

Result<NewsConfig> read_news_record(const Value& value) {
  return json::read_fields(value, "NewsConfig", NEWS_CONFIG_FIELDS, UnknownMembers::skip);
}

constexpr json::TreeField<ReleaseConfig> RELEASE_CONFIG_FIELDS[] = {
    json::field<&ReleaseConfig::id>("id"),
    json::field<&ReleaseConfig::channel>("channel"),
    json::optional_field<&ReleaseConfig::releaseBaseUrl>("releaseBaseUrl"),
    json::optional_field<&ReleaseConfig::publicKey>("publicKey"),
    json::field<&ReleaseConfig::platforms, read_platforms>("platforms"),
    json::optional_field<&ReleaseConfig::launcherUpdate, read_launcher_update>("launcherUpdate"),
};

constexpr json::TreeField<GameLinks> LINKS_DOCUMENT_FIELDS[] = {
    json::optional_field<&GameLinks::links, read_links_map>("links"),
};

constexpr json::TreeField<NewsDocument> NEWS_DOCUMENT_FIELDS[] = {
    json::optional_field<&NewsDocument::news, read_news_record>("news"),
};

// Reads the whole document as the record that `fields` describe; other members are skipped.
template <class Record, std::size_t N>
Result<Record> read_document(std::string_view document, std::string_view name,
                             const json::TreeField<Record> (&fields)[N]) {
  Result<Value> root = json::parse(document);
  if (!root) return root.error();
  return json::read_fields(*root, name, fields, UnknownMembers::skip);
}

}  // namespace

// A name's index in GAME_LINK_NAMES is cast to GameLink, so the order of the names must match the
// enumerators; the name at index 2 gives the GameLink with value 2. Matching is exact and
// case-sensitive.
std::optional<GameLink> game_link_from_name(std::string_view name) {
  for (std::size_t i = 0; i < GAME_LINK_NAMES.size(); ++i) {
    if (GAME_LINK_NAMES[i] == name) return static_cast<GameLink>(i);
  }
  return std::nullopt;
}

std::optional<std::string> GameLinks::url(GameLink link) const {
  // A document without a links member leaves links empty, so every link has no URL.
  if (!links) return std::nullopt;
  auto found = links->find(link);
  if (found == links->end()) return std::nullopt;
  // The stored optional is returned as is; it is empty when the document gave null.
  return found->second;
}

Result<ReleaseConfig> read_release_config(std::string_view document) {
  return read_document(document, "ReleaseConfig", RELEASE_CONFIG_FIELDS);
}

Result<GameLinks> read_game_links(std::string_view document) {
  return read_document(document, "LinksDocument", LINKS_DOCUMENT_FIELDS);
}

Result<NewsConfig> read_news_config(std::string_view document) {
  Result<NewsDocument> read = read_document(document, "NewsDocument", NEWS_DOCUMENT_FIELDS);
  if (!read) return read.error();
  // Only the news record is returned; the wrapper is discarded.
  return std::move(read->news);
}

}  // namespace zelku
