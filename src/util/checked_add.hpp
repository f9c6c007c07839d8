// Unsigned 64-bit sums that notice overflow instead of wrapping.
#pragma once

#include <cstdint>

namespace zelku {

// Adds `amount` to `sum`; false, with `sum` unspecified, when the result does not fit.
inline bool add_checked(std::uint64_t& sum, std::uint64_t amount) {
  return !__builtin_add_overflow(sum, amount, &sum);
}

}  // namespace zelku
