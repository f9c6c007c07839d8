// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) and their precedence, for deciding
// whether the update feed offers a newer launcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelku {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // identifiers; build metadata is not kept
};

// None unless `text` is exactly a semantic version: no leading zeros in numbers, no "v", no blanks.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: negative, zero or positive. A pre-release sorts before its release; numeric
// identifiers compare as numbers and before alphanumeric ones; build metadata does not count.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace zelku
