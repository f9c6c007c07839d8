// Reading from a descriptor across interruptions and short reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "util/error.hpp"

namespace zelku {

// Reads into `into` until it is full or the file ends (with pread from `offset` when given).
// Gives the count read, less than into.size() only at the end of the file, or the system's error.
Result<std::size_t> read_fully(int fd, std::span<char> into,
                               std::optional<std::uint64_t> offset = std::nullopt);

// Reads to the end of the file, stopping as soon as more than `limit` bytes are held: a result
// longer than `limit` means the file is too large. `expected` sizes the first allocation.
Result<std::string> read_to_end(int fd, std::size_t limit, std::size_t expected = 0);

}  // namespace zelku
