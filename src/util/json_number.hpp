// How the JSON reader understands a number's literal text: what fits a double, and whether it is an
// unsigned or a negative integer or a float.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelku::json {

// Whether a JSON number is too large in magnitude for a double (a number too small reads as 0).
bool exceeds_double_range(std::string_view text);

enum class NumberForm { unsigned_integer, negative_integer, floating };

struct NumberReading {
  NumberForm form;
  std::uint64_t magnitude = 0;  // unsigned_integer
  std::int64_t negative = 0;    // negative_integer
  double floating = 0;          // floating
};

// Integers have no fraction or exponent and fit 64 bits; everything else reads as a float.
NumberReading classify_number(const std::string& text);

// A float as the reader's messages show it: the shortest digits that read back to the same number,
// in plain notation (no exponent), with ".0" when integral.
std::string format_float(double number);

}  // namespace zelku::json
