// The per-file copy of the library folder move: plain reads and writes through a small buffer,
// stopping at a byte limit so a file that grew since it was verified is noticed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/error.hpp"

namespace zelku {

inline constexpr std::size_t COPY_BUFFER_SIZE = 8'192;

// Copies from `source` to `destination` until the source ends or `limit` bytes were copied.
// Interrupted reads are repeated and short writes continued. The bytes copied, or the system's
// error of a read or a write.
Result<std::uint64_t> copy_file_contents(int source, std::uint64_t limit, int destination);

}  // namespace zelku
