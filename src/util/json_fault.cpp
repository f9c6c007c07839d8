/*
 * Builds the reader's fault texts. fault appends the line and column to a sentence. describe
 * renders a value for the invalid type and invalid value texts, which are placed at the value's
 * end. expected_names joins allowed names into a short phrase.
 */
#include "util/json_fault.hpp"

#include "util/json_number.hpp"

namespace zelku::json {
namespace {

// A string as the faults quote it: escapes for the quotation mark, the backslash, \n \r \t, and
// \u{x} for other control characters.
std::string debug_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char* digits = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += digits[c >> 4];
          out += digits[c & 0xF];
          out += "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

LauncherError fault(std::string_view what, Position at) {
  return LauncherError(std::string(what) + " at line " + std::to_string(at.line) + " column " +
                       std::to_string(at.column));
}

std::string describe(const Value& value) {
  switch (value.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::string:
      return "string " + debug_string(value.text);
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
    case Kind::number:
      break;
  }
  // Numbers keep their literal text, so they are classified here: "5" reads as integer `5`, "1e2"
  // as floating point `100.0`, and "-0" as floating point `-0.0`.
  NumberReading reading = classify_number(value.text);
  switch (reading.form) {
    case NumberForm::unsigned_integer:
      return "integer `" + std::to_string(reading.magnitude) + "`";
    case NumberForm::negative_integer:
      return "integer `" + std::to_string(reading.negative) + "`";
    case NumberForm::floating:
      break;
  }
  return "floating point `" + format_float(reading.floating) + "`";
}

LauncherError invalid_type(const Value& value, std::string_view expected) {
  // value.end is the position just after the whole value.
  return fault("invalid type: " + describe(value) + ", expected " + std::string(expected),
               value.end);
}

LauncherError invalid_value(const Value& value, std::string_view expected) {
  return fault("invalid value: " + describe(value) + ", expected " + std::string(expected),
               value.end);
}

LauncherError duplicate_field(std::string_view key, Position key_end) {
  return fault("duplicate field `" + std::string(key) + "`", key_end);
}

std::string expected_names(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  // An empty list gives the phrase "there are no fields" in place of a name list.
  if (names.empty()) return "there are no fields";
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += quoted(names[i]);
  }
  return text;
}

}  // namespace zelku::json
