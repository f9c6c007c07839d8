// The texts of the JSON reader's faults. Every fault names what is wrong and ends with
// " at line L column C" (line from 1; column = characters read on that line, as a streaming reader
// would report it).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_value.hpp"

namespace zelku::json {

// "<what> at line L column C".
LauncherError fault(std::string_view what, Position at);

// How a value reads in a fault: `string "x"`, "integer `5`", "floating point `2.0`",
// "boolean `true`", "null", "sequence", "map".
std::string describe(const Value& value);

// "invalid type: <describe>, expected <expected>" at the value's end.
LauncherError invalid_type(const Value& value, std::string_view expected);

// "invalid value: <describe>, expected <expected>" at the value's end.
LauncherError invalid_value(const Value& value, std::string_view expected);

// "duplicate field `<key>`" at the end of the repeated key.
LauncherError duplicate_field(std::string_view key, Position key_end);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

}  // namespace zelku::json
