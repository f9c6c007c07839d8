// Canonical paths (every link, "." and ".." resolved) and the component-wise containment test that
// the link checks, the running-game check and the folder move compare them with.
#pragma once

#include <filesystem>

#include "util/error.hpp"

namespace zelku {

// realpath(3); the system's error when a part is missing or unreadable.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Component by component, so "game2" is not inside "game"; the folder itself counts as inside.
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& folder);

}  // namespace zelku
