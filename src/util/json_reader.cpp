#include "util/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "util/json_writer.hpp"
#include "util/utf8.hpp"

namespace zelku::json {
namespace {

// Whether a JSON number is too large in magnitude for a double (a number too small reads as 0).
// from_chars reports both as out of range and leaves its output untouched, so the decimal order of
// magnitude of the first significant digit tells the two apart.
bool exceeds_double_range(const std::string& text) {
  double ignored = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ignored);
  if (ec != std::errc::result_out_of_range) return false;
  std::size_t at = text[0] == '-' ? 1 : 0;
  std::size_t integer_end = text.find_first_of(".eE", at);
  if (integer_end == std::string::npos) integer_end = text.size();
  std::int64_t order = 0;
  if (text[at] != '0') {
    order = static_cast<std::int64_t>(integer_end - at) - 1;
  } else {
    std::size_t fraction_end = text.find_first_of("eE", integer_end);
    if (fraction_end == std::string::npos) fraction_end = text.size();
    std::size_t first_significant = text.find_first_not_of('0', integer_end + 1);
    if (integer_end == text.size() || text[integer_end] != '.' || first_significant >= fraction_end)
      return false;  // zero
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

// Recursive-descent parser over bytes, tracking line and column as a streaming reader would.
class Parser {
 public:
  explicit Parser(std::string_view input) : input_(input) {}

  Result<Value> document() {
    Value value;
    skip_whitespace();
    if (auto status = parse_value(value, 0); !status) return status.error();
    skip_whitespace();
    if (offset_ < input_.size()) {
      advance();
      return fail("trailing characters");
    }
    return value;
  }

 private:
  bool at_end() const { return offset_ >= input_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(input_[offset_]); }

  unsigned char advance() {
    unsigned char c = peek();
    ++offset_;
    if (c == '\n') {
      ++position_.line;
      position_.column = 0;
    } else {
      ++position_.column;
    }
    return c;
  }

  LauncherError fail(std::string_view what) const { return fault(what, position_); }

  void skip_whitespace() {
    while (!at_end()) {
      unsigned char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      advance();
    }
  }

  Status parse_value(Value& value, std::size_t depth) {
    if (at_end()) return fail("EOF while parsing a value");
    unsigned char c = peek();
    switch (c) {
      case '{':
      case '[':
        if (depth + 1 > MAX_DEPTH) {
          advance();
          return fail("recursion limit exceeded");
        }
        return c == '{' ? parse_object(value, depth + 1) : parse_array(value, depth + 1);
      case '"':
        advance();
        value.kind = Kind::string;
        value.begin = position_;
        if (auto status = parse_string_body(value.text); !status) return status;
        value.end = position_;
        return {};
      case 't':
        return parse_literal(value, "true", Kind::boolean, true);
      case 'f':
        return parse_literal(value, "false", Kind::boolean, false);
      case 'n':
        return parse_literal(value, "null", Kind::null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(value);
        advance();
        return fail("expected value");
    }
  }

  Status parse_literal(Value& value, std::string_view word, Kind kind, bool flag) {
    advance();
    value.begin = position_;
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (at_end()) return fail("EOF while parsing a value");
      if (advance() != static_cast<unsigned char>(word[i])) return fail("expected ident");
    }
    value.kind = kind;
    value.boolean = flag;
    value.end = position_;
    return {};
  }

  bool digit_next() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  Status parse_number(Value& value) {
    std::size_t start = offset_;
    unsigned char first = advance();
    value.begin = position_;
    if (first == '-') {
      if (!digit_next()) {
        if (at_end()) return fail("EOF while parsing a value");
        advance();
        return fail("invalid number");
      }
      first = advance();
    }
    if (first == '0') {
      if (digit_next()) {
        advance();
        return fail("invalid number");
      }
    } else {
      while (digit_next()) advance();
    }
    if (!at_end() && peek() == '.') {
      advance();
      if (!digit_next()) {
        if (!at_end()) advance();
        return fail(at_end() ? "EOF while parsing a value" : "invalid number");
      }
      while (digit_next()) advance();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (!digit_next()) {
        if (!at_end()) advance();
        return fail(at_end() ? "EOF while parsing a value" : "invalid number");
      }
      while (digit_next()) advance();
    }
    value.kind = Kind::number;
    value.text = std::string(input_.substr(start, offset_ - start));
    value.end = position_;
    if (exceeds_double_range(value.text)) return fail("number out of range");
    return {};
  }

  Status parse_hex4(std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      unsigned char c = advance();
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= c - '0';
      } else if (c >= 'a' && c <= 'f') {
        unit |= c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        unit |= c - 'A' + 10;
      } else {
        return fail("invalid escape");
      }
    }
    return {};
  }

  static void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  Status parse_escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string");
    switch (advance()) {
      case '"':
        out += '"';
        return {};
      case '\\':
        out += '\\';
        return {};
      case '/':
        out += '/';
        return {};
      case 'b':
        out += '\b';
        return {};
      case 'f':
        out += '\f';
        return {};
      case 'n':
        out += '\n';
        return {};
      case 'r':
        out += '\r';
        return {};
      case 't':
        out += '\t';
        return {};
      case 'u':
        break;
      default:
        return fail("invalid escape");
    }
    std::uint32_t unit = 0;
    if (auto status = parse_hex4(unit); !status) return status;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone leading surrogate in hex escape");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (input_.substr(offset_, 2) != "\\u") {
        if (at_end()) return fail("EOF while parsing a string");
        return fail("unexpected end of hex escape");
      }
      advance();
      advance();
      std::uint32_t low = 0;
      if (auto status = parse_hex4(low); !status) return status;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_code_point(out, unit);
    return {};
  }

  // After the opening quotation mark; leaves the position after the closing one.
  Status parse_string_body(std::string& out) {
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string");
      unsigned char c = peek();
      if (c == '"') {
        advance();
        return {};
      }
      if (c == '\\') {
        advance();
        if (auto status = parse_escape(out); !status) return status;
        continue;
      }
      if (c < 0x20) {
        advance();
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c < 0x80) {
        out += static_cast<char>(advance());
        continue;
      }
      std::size_t length = utf8_sequence_length(input_, offset_);
      if (length == 0) {
        advance();
        return fail("invalid unicode code point");
      }
      for (std::size_t i = 0; i < length; ++i) out += static_cast<char>(advance());
    }
  }

  Status parse_array(Value& value, std::size_t depth) {
    advance();
    value.kind = Kind::array;
    value.begin = position_;
    skip_whitespace();
    if (!at_end() && peek() == ']') {
      advance();
      value.end = position_;
      return {};
    }
    for (;;) {
      Value& item = value.items.emplace_back();
      if (auto status = parse_value(item, depth); !status) return status;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing a list");
      unsigned char c = advance();
      if (c == ']') break;
      if (c != ',') return fail("expected `,` or `]`");
      skip_whitespace();
      if (!at_end() && peek() == ']') {
        advance();
        return fail("trailing comma");
      }
    }
    value.end = position_;
    return {};
  }

  Status parse_object(Value& value, std::size_t depth) {
    advance();
    value.kind = Kind::object;
    value.begin = position_;
    skip_whitespace();
    if (!at_end() && peek() == '}') {
      advance();
      value.end = position_;
      return {};
    }
    for (;;) {
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') {
        advance();
        return fail("key must be a string");
      }
      advance();
      Member& member = value.members.emplace_back();
      if (auto status = parse_string_body(member.key); !status) return status;
      member.key_end = position_;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      if (advance() != ':') return fail("expected `:`");
      skip_whitespace();
      if (auto status = parse_value(member.value, depth); !status) return status;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      unsigned char c = advance();
      if (c == '}') break;
      if (c != ',') return fail("expected `,` or `}`");
      skip_whitespace();
      if (!at_end() && peek() == '}') {
        advance();
        return fail("trailing comma");
      }
    }
    value.end = position_;
    return {};
  }

  std::string_view input_;
  std::size_t offset_ = 0;
  Position position_;
};

bool is_plain_integer(const std::string& text) {
  return text.find_first_of(".eE") == std::string::npos;
}

// Display of a float as the reader's messages show it: the shortest digits that read back to the
// same number, in plain notation (no exponent), with ".0" when integral.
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

enum class NumberForm { unsigned_integer, negative_integer, floating };

struct NumberReading {
  NumberForm form;
  std::uint64_t magnitude = 0;  // unsigned_integer
  std::int64_t negative = 0;    // negative_integer
  double floating = 0;          // floating
};

NumberReading classify_number(const std::string& text) {
  NumberReading reading{NumberForm::floating};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (is_plain_integer(text)) {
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

template <class T>
Result<T> read_unsigned(const Value& value, std::string_view expected) {
  if (value.kind != Kind::number) return invalid_type(value, expected);
  NumberReading reading = classify_number(value.text);
  if (reading.form == NumberForm::floating) return invalid_type(value, expected);
  if (reading.form == NumberForm::negative_integer ||
      reading.magnitude > std::numeric_limits<T>::max()) {
    return fault("invalid value: " + describe(value) + ", expected " + std::string(expected),
                 value.end);
  }
  return static_cast<T>(reading.magnitude);
}

}  // namespace

Result<Value> parse(std::string_view document) { return Parser(document).document(); }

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
  return fault("invalid type: " + describe(value) + ", expected " + std::string(expected),
               value.end);
}

Result<std::uint32_t> read_u32(const Value& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::uint64_t> read_u64(const Value& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::string> read_string(const Value& value) {
  if (value.kind != Kind::string) return invalid_type(value, "a string");
  return value.text;
}

Result<bool> read_bool(const Value& value) {
  if (value.kind != Kind::boolean) return invalid_type(value, "a boolean");
  return value.boolean;
}

Result<std::optional<std::string>> read_optional_string(const Value* value) {
  if (value == nullptr || value->kind == Kind::null) return std::optional<std::string>();
  auto text = read_string(*value);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

Result<std::vector<std::string>> read_string_list(const Value& value) {
  std::vector<std::string> texts;
  auto status = read_list(value, [&](const Value& item) -> Status {
    auto text = read_string(item);
    if (!text) return text.error();
    texts.push_back(std::move(*text));
    return {};
  });
  if (!status) return status.error();
  return texts;
}

std::string expected_names(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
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

Result<std::size_t> read_unit_variant(const Value& value, std::span<const std::string_view> names) {
  auto find = [&](const std::string& name, Position at) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return fault("unknown variant `" + name + "`, expected " + expected_names(names), at);
  };
  if (value.kind == Kind::string) return find(value.text, value.end);
  if (value.kind != Kind::object) return invalid_type(value, "value of enum");
  if (value.members.size() != 1) {
    return fault(value.members.empty() ? "expected value" : "expected `}`", value.end);
  }
  const Member& member = value.members.front();
  auto index = find(member.key, member.key_end);
  if (!index) return index.error();
  if (member.value.kind != Kind::null) return invalid_type(member.value, "unit variant");
  return index;
}

Status read_record(const Value& value, const RecordShape& shape, const FieldReader& read_field) {
  const std::string struct_name = "struct " + std::string(shape.name);
  const std::size_t count = shape.fields.size();
  auto is_optional = [&](std::size_t index) {
    for (std::size_t optional : shape.optional_fields) {
      if (optional == index) return true;
    }
    return false;
  };

  if (value.kind == Kind::array) {
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      if (i == count) return fault("trailing characters", value.items[i].begin);
      const Value& item = value.items[i];
      const Value* given = is_optional(i) && item.kind == Kind::null ? nullptr : &item;
      if (auto status = read_field(i, given); !status) return status;
    }
    if (value.items.size() < count) {
      return fault("invalid length " + std::to_string(value.items.size()) + ", expected " +
                       struct_name + " with " + std::to_string(count) + " elements",
                   value.end);
    }
    return {};
  }
  if (value.kind != Kind::object) return invalid_type(value, struct_name);

  std::vector<bool> seen(count, false);
  for (const Member& member : value.members) {
    std::size_t index = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (shape.fields[i] == member.key) index = i;
    }
    if (index == count) {
      if (shape.unknown == UnknownMembers::skip) continue;
      return fault("unknown field `" + member.key + "`, expected " + expected_names(shape.fields),
                   member.key_end);
    }
    if (seen[index]) return fault("duplicate field `" + member.key + "`", member.key_end);
    seen[index] = true;
    const Value* given =
        is_optional(index) && member.value.kind == Kind::null ? nullptr : &member.value;
    if (auto status = read_field(index, given); !status) return status;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (seen[i]) continue;
    if (!is_optional(i))
      return fault("missing field `" + std::string(shape.fields[i]) + "`", value.end);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i]) {
      if (auto status = read_field(i, nullptr); !status) return status;
    }
  }
  return {};
}

Status read_map(
    const Value& value,
    const std::function<Status(const std::string& key, const Value& value)>& read_entry) {
  if (value.kind != Kind::object) return invalid_type(value, "a map");
  for (const Member& member : value.members) {
    if (auto status = read_entry(member.key, member.value); !status) return status;
  }
  return {};
}

Status read_list(const Value& value, const std::function<Status(const Value& item)>& read_item) {
  if (value.kind != Kind::array) return invalid_type(value, "a sequence");
  for (const Value& item : value.items) {
    if (auto status = read_item(item); !status) return status;
  }
  return {};
}

}  // namespace zelku::json
