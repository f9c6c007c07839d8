/*
 * Turns the locale environment into language tags: first_set picks the first non-empty variable
 * through the lookup, split_colons splits its value, and language_tag trims and rewrites each
 * entry.
 */
#include "platform/system_languages.hpp"

#include <cstdlib>
#include <initializer_list>

#include "util/json_writer.hpp"

namespace zelku {
namespace {

// "de_AT.UTF-8@euro" -> "de-AT".
std::string language_tag(std::string_view locale) {
  // With no "." or "@", end is npos and the whole entry is kept, so "pt_BR" becomes "pt-BR".
  std::size_t end = locale.find_first_of(".@");
  std::string tag(locale.substr(0, end));
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::vector<std::string_view> split_colons(std::string_view list) {
  std::vector<std::string_view> parts;
  // An empty list or a trailing colon gives an empty part: "de:" yields "de" and "", and the
  // caller skips the empty one.
  while (true) {
    std::size_t colon = list.find(':');
    parts.push_back(list.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    list.remove_prefix(colon + 1);
  }
}

std::optional<std::string> first_set(const EnvironmentLookup& lookup,
                                     std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::optional<std::string> value = lookup(name);
    // A variable set to the empty string counts as unset, so LANGUAGE="" falls through to LC_ALL.
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> system_languages(const EnvironmentLookup& lookup) {
  std::optional<std::string> source =
      first_set(lookup, {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
  std::vector<std::string> languages;
  if (!source) return languages;
  for (std::string_view entry : split_colons(*source)) {
    if (!json::is_valid_utf8(entry)) break;
    std::string tag = language_tag(entry);
    // The test runs after trimming, so "C.UTF-8" is skipped as "C".
    if (tag.empty() || tag == "C" || tag == "POSIX") continue;
    languages.push_back(std::move(tag));
  }
  return languages;
}

}  // namespace zelku
