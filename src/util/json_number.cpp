/*
 * Interprets the literal text of a JSON number that the cursor has already checked for syntax.
 * exceeds_double_range decides while parsing whether the number overflows a double.
 * classify_number later sorts it as an unsigned integer, a negative integer or a float.
 * format_float writes a float in the plain notation the fault texts use.
 */
#include "util/json_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelku::json {
namespace {

bool is_plain_integer(const std::string& text) {
  return text.find_first_of(".eE") == std::string::npos;
}

}  // namespace

// from_chars reports both too large and too small as out of range and leaves its output untouched,
// so the decimal order of magnitude of the first significant digit tells the two apart.
bool exceeds_double_range(std::string_view text) {
  double ignored = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ignored);
  if (ec != std::errc::result_out_of_range) return false;
  // After a range error, the decimal order of the first significant digit decides: order >= 0
  // means a magnitude of at least 1, so the error was overflow; a smaller order means underflow.
  std::size_t at = text[0] == '-' ? 1 : 0;
  std::size_t integer_end = text.find_first_of(".eE", at);
  if (integer_end == std::string::npos) integer_end = text.size();
  std::int64_t order = 0;
  if (text[at] != '0') {
    // For 1e400, one integer digit gives order 0 and the exponent adds 400, so it overflows;
    // 1e-400 ends at order -400 and is accepted.
    order = static_cast<std::int64_t>(integer_end - at) - 1;
  } else {
    std::size_t fraction_end = text.find_first_of("eE", integer_end);
    if (fraction_end == std::string::npos) fraction_end = text.size();
    std::size_t first_significant = text.find_first_not_of('0', integer_end + 1);
    // Only zero digits before the exponent means the value is zero, which never counts as out of
    // range.
    if (integer_end == text.size() || text[integer_end] != '.' || first_significant >= fraction_end)
      return false;  // zero
    // For 0.001e-400, the first significant digit is 3 places after the point, giving order -3,
    // and then -403 after the exponent.
    order = -static_cast<std::int64_t>(first_significant - integer_end);
  }
  std::size_t e = text.find_first_of("eE", integer_end);
  if (e != std::string::npos) {
    bool negative = text[e + 1] == '-';
    std::size_t digit = e + 1 + ((text[e + 1] == '-' || text[e + 1] == '+') ? 1 : 0);
    std::int64_t exponent = 0;
    // Saturates far beyond any double's range; the digits cannot change the verdict then.
    for (; digit < text.size() && exponent < 1'000'000; ++digit)
      exponent = exponent * 10 + (text[digit] - '0');
    order += negative ? -exponent : exponent;
  }
  return order >= 0;
}

NumberReading classify_number(const std::string& text) {
  NumberReading reading{NumberForm::floating};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (is_plain_integer(text)) {
    // A non-negative integer above the u64 maximum, such as twenty 9s, fails from_chars here and
    // falls through to the float reading.
    if (text[0] != '-') {
      auto [ptr, ec] = std::from_chars(first, last, reading.magnitude);
      if (ec == std::errc() && ptr == last) {
        reading.form = NumberForm::unsigned_integer;
        return reading;
      }
    } else if (text.find_first_not_of("-0") != std::string::npos) {
      auto [ptr, ec] = std::from_chars(first, last, reading.negative);
      if (ec == std::errc() && ptr == last) {
        reading.form = NumberForm::negative_integer;
        return reading;
      }
    }
  }
  std::from_chars(first, last, reading.floating);
  return reading;
}

std::string format_float(double number) {
  if (!std::isfinite(number)) return number > 0 ? "inf" : (number < 0 ? "-inf" : "NaN");
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string scientific(buffer, ec == std::errc() ? end : buffer);
  std::string sign;
  if (!scientific.empty() && scientific[0] == '-') {
    sign = "-";
    scientific.erase(0, 1);
  }
  std::size_t e = scientific.find('e');
  int exponent = std::stoi(scientific.substr(e + 1));
  std::string digits = scientific.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // digits = d1 d2 d3 ..., value = 0.d1d2d3... * 10^(exponent + 1)
  int point = exponent + 1;
  std::string text;
  // With digits holding only the significant digits, 1.25e+01 gives digits 125 and point 2, which
  // yields 12.5; 0.00125 gives point -2 and is padded to 0.00125; 1e21 gives 1 followed by 21
  // zeros and ".0".
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return sign + text;
}

}  // namespace zelku::json
