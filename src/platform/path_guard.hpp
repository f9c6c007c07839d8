// The path guard run before the launcher touches any file or folder of the library, the log, the
// preference file or a temporary file: no part of the path may be a symbolic link.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/messages.hpp"
#include "util/error.hpp"

namespace zelku {

// Examines the path itself, then each ancestor up to "/" (lexically: repeated separators and inner
// "." parts are not components), without following a final link. Parts whose status cannot be
// read (missing, access denied) are passed over. A relative path stops before the working folder.
Status ensure_no_symlink(const std::filesystem::path& path);

}  // namespace zelku
