// Resolved paths and containment between them: where a link really leads, and whether that place
// lies inside a given folder.
#pragma once

#include <filesystem>

#include "util/error.hpp"

namespace zelku {

// The canonical path: every link, "." and ".." resolved; the system's error when a part is
// missing or unreadable.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Whether `inner` is `folder` or lies below it, compared component by component, so "game2" is
// not inside "game". Both are expected canonical.
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& folder);

}  // namespace zelku
