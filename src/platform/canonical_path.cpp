/*
 * Resolves a path through realpath and tests whether one path lies inside a folder by comparing
 * their components pairwise, not their text.
 */
#include "platform/canonical_path.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace zelku {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return LauncherError::last_os();
  return std::filesystem::path(resolved.get());
}

bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& folder) {
  auto mismatch = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  // True only when every folder component matched: folder "/a" against "/a/b" reaches its end,
  // while folder "/a/b" against "/a" does not.
  return mismatch.first == folder.end();
}

}  // namespace zelku
