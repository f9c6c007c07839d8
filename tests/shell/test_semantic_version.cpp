/*
 * Checks parse_semantic_version and compare_versions together. First comes a list of strings the
 * parser must refuse: too few or too many parts, a leading v, leading zeros in numbers and numeric
 * prerelease parts, empty prerelease or build parts, a trailing space, a sign, and a twenty-digit
 * major. Then, in an ascending list, each neighbouring pair must compare below one way and above
 * the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/semantic_version.hpp"

namespace zelku {
namespace {

TEST(SemanticVersion, ParsingAndPrecedence) {
  for (const char* invalid :
       {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+", "1.2.3 ", "1.2.-3", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semantic_version(invalid)) << invalid;
  // Each is lower than the next (the order of the semantic versioning rules' own example).
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                              "1.2.0",       "1.10.0",        "2.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto lower = parse_semantic_version(ascending[i]);
    const auto higher = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_LT(compare_versions(*lower, *higher), 0) << ascending[i];
    EXPECT_GT(compare_versions(*higher, *lower), 0) << ascending[i];
  }
  // Build metadata after + takes no part in precedence, so 1.0.0+a compares equal to 1.0.0.
  EXPECT_EQ(compare_versions(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0")),
            0);
}

}  // namespace
}  // namespace zelku
