/*
 * Checks that a scalar is a non-negative integer within the caller's maximum, and keeps type
 * faults apart from value faults.
 */
#include "util/json_values.hpp"

#include "util/json_number.hpp"

namespace zelku::json {

Result<std::uint64_t> unsigned_of(const Value& scalar, std::uint64_t max,
                                  std::string_view expected) {
  if (scalar.kind != Kind::number) return invalid_type(scalar, expected);
  NumberReading reading = classify_number(scalar.text);
  if (reading.form == NumberForm::floating) return invalid_type(scalar, expected);
  // A negative integer, or 300 against a maximum of 255, has the right type but a wrong value.
  if (reading.form == NumberForm::negative_integer || reading.magnitude > max) {
    return invalid_value(scalar, expected);
  }
  return reading.magnitude;
}

}  // namespace zelku::json
