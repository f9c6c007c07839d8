// The final rename of an install or a folder move: it never replaces an existing entry.
#pragma once

#include <filesystem>

#include "util/error.hpp"

namespace zelku {

// renameat2 with RENAME_NOREPLACE: an existing `to`, even an empty folder, fails with EEXIST.
// File systems that refuse the flag (EINVAL) get a test for an existing entry and a plain rename;
// callers hold the library lock, which keeps other launchers from racing that test. Errors are
// the system's.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zelku
