/*
 * Checks how locale environment variables become language tags. `system_languages` reads variables
 * through a lookup callback, so tests feed it a map instead of the real environment. The cases
 * show the precedence LANGUAGE, then LC_ALL, LC_MESSAGES, LANG. They also show that "_" becomes
 * "-", that codeset and modifier are dropped, that C and POSIX entries are skipped, that
 * duplicates are kept, and that reading stops at the first entry that is not UTF-8.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/system_languages.hpp"

namespace zelku {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// Adapts the map to the lookup callback. The transparent std::less<> lets find take the
// string_view without building a string, and an absent name yields nullopt.
std::vector<std::string> languages_of(const Environment& environment) {
  return system_languages([&](std::string_view name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

struct Case {
  const char* what;
  Environment environment;
  std::vector<std::string> expected;
};

TEST(SystemLanguagesTest, ReadsTheLocaleEnvironmentInItsOrderOfPrecedence) {
  const std::vector<Case> cases = {
      {"nothing set", {}, {}},
      {"LANG only", {{"LANG", "de_AT.UTF-8"}}, {"de-AT"}},
      {"LC_MESSAGES over LANG",
       {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}},
       {"fr-FR"}},
      {"LC_ALL over LC_MESSAGES",
       {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "pt_BR.ISO-8859-1"}},
       {"pt-BR"}},
      {"LANGUAGE list over everything",
       {{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "sr@latin:pt_BR:en"}},
       {"sr", "pt-BR", "en"}},
      {"empty LANGUAGE falls through", {{"LANGUAGE", ""}, {"LANG", "ja_JP.UTF-8"}}, {"ja-JP"}},
      {"modifier after codeset", {{"LANG", "ca_ES.UTF-8@valencia"}}, {"ca-ES"}},
      {"C and POSIX skipped", {{"LANGUAGE", "C:POSIX:C.UTF-8:it"}}, {"it"}},
      {"only C", {{"LANG", "C.UTF-8"}}, {}},
      {"empty entries skipped, duplicates kept", {{"LANGUAGE", ":de::de:"}}, {"de", "de"}},
      {"ends before an entry that is not UTF-8", {{"LANGUAGE", "fr:d\xff:en"}}, {"fr"}},
  };
  // The case's label is attached to each failure so that the failing row can be identified.
  for (const Case& c : cases) EXPECT_EQ(languages_of(c.environment), c.expected) << c.what;
}

}  // namespace
}  // namespace zelku
