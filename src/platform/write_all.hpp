// Writing a whole buffer to a descriptor, across interruptions and short writes.
#pragma once

#include <string_view>

#include "util/error.hpp"

namespace zelku {

// Returns 0, or the errno of the failure (EIO when the system accepts no byte at all).
int write_fully(int fd, std::string_view bytes);

// The same, with the system's text on failure.
Status write_all(int fd, std::string_view bytes);

}  // namespace zelku
