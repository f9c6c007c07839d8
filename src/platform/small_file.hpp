// Reading a small document whole, never keeping more than its size limit allows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace zelku {

// The file's bytes, at most `cap` + 1 of them: a result longer than `cap` means the file is larger
// than allowed (it may have grown after its size was checked). Errors are the system's.
Result<std::string> read_file_capped(const std::filesystem::path& path, std::size_t cap);

}  // namespace zelku
