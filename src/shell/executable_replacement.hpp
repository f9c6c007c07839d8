// Replacing the running launcher's executable with a new one so that a crash at any moment leaves
// either the old or the new program, never a mixture.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

// Writes `program` to ".tmp" + 6 random characters beside `executable` with the executable's
// permission bits (never set-user-id, set-group-id or sticky), flushes it, renames it over
// `executable` and flushes the folder. On a failure before the rename the temporary file is
// removed and `executable` is untouched.
Status replace_executable(const std::filesystem::path& executable, std::string_view program);

// The running program's own file (/proc/self/exe).
Result<std::filesystem::path> running_executable();

}  // namespace zelku
