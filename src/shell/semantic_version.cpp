/*
 * Parses semantic versions of the form major.minor.patch with an optional "-prerelease" and
 * "+build", and orders them by semantic-version precedence. Parsing peels off the build metadata
 * first (checked, then dropped), then the prerelease identifiers (kept as strings), and finally
 * requires three numeric core parts without leading zeros that fit in 64 bits. compare_versions
 * compares the core numbers and then the prerelease lists, returning -1, 0 or 1.
 */
#include "shell/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace zelku {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // "0" is allowed, but "01" is refused.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports an error on overflow, so a core number above 2^64−1 is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept: "1..2" gives {"1","","2"}, which the identifier or number checks then
// refuse. Empty text gives {""}.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  // Because both numbers have no leading zeros, comparing length and then text orders digit
  // strings of any length without converting them.
  if (a_numeric && b_numeric) {
    // Numeric identifiers have no leading zeros, so the longer is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  // Numeric identifiers rank below alphanumeric ones, so "1" < "alpha".
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a.compare(b);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // Everything after the first '+' is build metadata. A second '+' fails is_identifier. For
  // example, "1.2.3-rc.1+b.5" is left as "1.2.3-rc.1".
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.'))
      if (!is_identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::vector<std::string> prerelease;
  // The first '-' starts the prerelease, and later hyphens belong to its identifiers: "1.0.0-x-y"
  // gives the single identifier "x-y".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
      // A numeric prerelease identifier with a leading zero, as in "1.0.0-01", is refused.
      if (is_digits(part) && !parse_number(part)) return std::nullopt;
      prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return SemanticVersion{*major, *minor, *patch, std::move(prerelease)};
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  // A version without a prerelease ranks above one with it: 1.0.0 > 1.0.0-rc.1.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i)
    if (const int order = compare_identifiers(a.prerelease[i], b.prerelease[i]); order != 0)
      return order < 0 ? -1 : 1;
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  // With equal leading identifiers, the longer list ranks higher: 1.0.0-alpha < 1.0.0-alpha.1.
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace zelku
