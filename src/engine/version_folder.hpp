// The name of an installed version's folder in `versions`: the SHA-256 text of the release
// document's payload as received, "-", and the creation time in nanoseconds as lower-case hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace zelku::engine {

std::string version_folder_name(std::string_view payload, std::uint64_t unix_nanoseconds);

// The current system time in nanoseconds since 1970; an error for a clock set before 1970.
Result<std::uint64_t> unix_time_nanoseconds();

}  // namespace zelku::engine
