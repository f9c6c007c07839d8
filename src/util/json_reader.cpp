/*
 * Holds the JSON cursor, the tree parser, the fault texts and typed readers built on them. Each
 * typed reader comes in a pair, one over a parsed Value and one over a Reader cursor. A set of
 * small overloads lets unit_variant_in and record_in be written once for both sources. On the
 * cursor side each value is consumed exactly once, in document order, so every value a callback is
 * handed must be read or skipped. On the tree side nothing is consumed, and faults use the
 * positions recorded while parsing.
 */
#include "util/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "util/hex.hpp"
#include "util/json_writer.hpp"
#include "util/utf8.hpp"

namespace zelku::json {
namespace {

// Whether a JSON number is too large in magnitude for a double (a number too small reads as 0).
// from_chars reports both as out of range and leaves its output untouched, so the decimal order of
// magnitude of the first significant digit tells the two apart.
bool exceeds_double_range(std::string_view text) {
  double ignored = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ignored);
  if (ec != std::errc::result_out_of_range) return false;
  // The sign is passed over so the first digit decides the order.
  std::size_t at = text[0] == '-' ? 1 : 0;
  std::size_t integer_end = text.find_first_of(".eE", at);
  if (integer_end == std::string::npos) integer_end = text.size();
  std::int64_t order = 0;
  if (text[at] != '0') {
    // Nonzero first digit: the order is the integer digit count minus one, so 123e400 starts at 2
    // and ends at 402.
    order = static_cast<std::int64_t>(integer_end - at) - 1;
  } else {
    std::size_t fraction_end = text.find_first_of("eE", integer_end);
    if (fraction_end == std::string::npos) fraction_end = text.size();
    std::size_t first_significant = text.find_first_not_of('0', integer_end + 1);
    // A mantissa with no nonzero digit is zero and never overflows.
    if (integer_end == text.size() || text[integer_end] != '.' || first_significant >= fraction_end)
      return false;  // zero
    // For 0.005e-400, the first nonzero digit is 3 places after the point, giving order -3, then
    // -403.
    order = -static_cast<std::int64_t>(first_significant - integer_end);
  }
  std::size_t e = text.find_first_of("eE", integer_end);
  if (e != std::string::npos) {
    bool negative = text[e + 1] == '-';
    std::size_t digit = e + 1 + ((text[e + 1] == '-' || text[e + 1] == '+') ? 1 : 0);
    // Accumulation stops once the exponent reaches 1,000,000; further digits cannot change the
    // verdict.
    std::int64_t exponent = 0;
    // Saturates far beyond any double's range; the digits cannot change the verdict then.
    for (; digit < text.size() && exponent < 1'000'000; ++digit)
      exponent = exponent * 10 + (text[digit] - '0');
    order += negative ? -exponent : exponent;
  }
  // A range error with a magnitude of at least 1 can only be overflow; below 1 it was underflow,
  // which reads as 0.
  return order >= 0;
}

bool is_plain_integer(const std::string& text) {
  return text.find_first_of(".eE") == std::string::npos;
}

// Display of a float as the reader's messages show it: the shortest digits that read back to the
// same number, in plain notation (no exponent), with ".0" when integral.
std::string format_float(double number) {
  // Non-finite values are written as inf, -inf or NaN.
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
  // Without the point, digits holds only significant digits: 1.25e+01 gives 125, with exponent 1
  // and point 2, which yields 12.5.
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // digits = d1 d2 d3 ..., value = 0.d1d2d3... * 10^(exponent + 1)
  int point = exponent + 1;
  std::string text;
  // For 0.00125, the exponent -3 gives point -2, so two zeros follow "0." before 125.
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

// Only text with no point or exponent is tried as an integer, and it must fit exactly; anything
// else is read as a double.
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

// Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, and the rest four.
void append_code_point(std::string& out, std::uint32_t cp) {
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

// Non-numbers and floats give invalid type; negative integers and those above T's maximum give
// invalid value, so 4294967296 read as u32 yields "invalid value: integer `4294967296`, expected
// u32". "-0" classifies as a float and is therefore an invalid type.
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

// One byte per step: a two-byte UTF-8 letter adds two columns, and a newline starts the next line
// at column 0.
unsigned char Reader::advance() {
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

LauncherError Reader::fail(std::string_view what) const { return fault(what, position_); }

// Consuming the first character puts the column on it, matching the begin of a tree value.
LauncherError Reader::fault_at_value(std::string_view what) {
  if (at_end()) return fail("EOF while parsing a value");
  advance();
  return fail(what);
}

void Reader::skip_whitespace() {
  while (!at_end()) {
    unsigned char c = peek();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    advance();
  }
}

// White space may surround the root; the first other character after it is consumed before the
// fault, so the column is its own.
Status Reader::read_document(std::string_view document,
                             const std::function<Status(Reader& root)>& read_root) {
  Reader reader(document);
  reader.skip_whitespace();
  if (auto status = read_root(reader); !status) return status;
  reader.skip_whitespace();
  if (!reader.at_end()) {
    reader.advance();
    return reader.fail("trailing characters");
  }
  return {};
}

std::optional<Kind> Reader::next_kind() const {
  if (at_end()) return std::nullopt;
  switch (peek()) {
    case '{':
      return Kind::object;
    case '[':
      return Kind::array;
    case '"':
      return Kind::string;
    case 't':
    case 'f':
      return Kind::boolean;
    case 'n':
      return Kind::null;
    default:
      // A lone "-" counts as a number here and is refused by read_number.
      if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return Kind::number;
      return std::nullopt;
  }
}

Status Reader::enter_container() {
  advance();
  // Depth grows after the bracket is read, so 127 levels pass and the 128th fails on its bracket.
  if (++depth_ > MAX_DEPTH) return fail("recursion limit exceeded");
  return {};
}

// Enters a container and its first element; true when it closes at once with `close`.
Result<bool> Reader::open_container(char close) {
  if (auto status = enter_container(); !status) return status.error();
  skip_whitespace();
  // An empty container closes here and gives its depth back at once; a non-empty one keeps it
  // until close_or_continue.
  if (at_end() || peek() != static_cast<unsigned char>(close)) return false;
  advance();
  --depth_;
  return true;
}

// After an element: true when `close` ended the container, false when a comma announced another.
Result<bool> Reader::close_or_continue(char close, std::string_view eof_fault) {
  skip_whitespace();
  if (at_end()) return fail(eof_fault);
  const unsigned char c = advance();
  if (c == static_cast<unsigned char>(close)) {
    --depth_;
    return true;
  }
  // Any other character is refused after being consumed, with the column on it.
  if (c != ',') return fail(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
  skip_whitespace();
  // A comma right before the closing bracket is refused; a comma at end of input returns false so
  // the caller reports EOF.
  if (!at_end() && peek() == static_cast<unsigned char>(close)) {
    advance();
    return fail("trailing comma");
  }
  return false;
}

template <class OnItem>
Status Reader::scan_items(OnItem on_item) {
  Result<bool> closed = open_container(']');
  while (closed && !*closed) {
    // Checked before the item callback so exhausted input yields an EOF fault.
    if (at_end()) return fail("EOF while parsing a value");
    if (auto status = on_item(); !status) return status;
    closed = close_or_continue(']', "EOF while parsing a list");
  }
  if (!closed) return closed.error();
  return {};
}

// `key` null: keys are checked but not kept.
template <class OnMember>
Status Reader::scan_members(std::string* key, OnMember on_member) {
  Result<bool> closed = open_container('}');
  while (closed && !*closed) {
    if (at_end()) return fail("EOF while parsing an object");
    if (peek() != '"') {
      advance();
      return fail("key must be a string");
    }
    advance();
    // The key buffer was moved from or already filled, and read_string_body appends, so it is
    // emptied first.
    if (key != nullptr) key->clear();
    if (auto status = read_string_body(key); !status) return status;
    // Taken before white space so key faults point just past the closing quotation mark.
    Position key_end = position_;
    skip_whitespace();
    if (at_end()) return fail("EOF while parsing an object");
    if (advance() != ':') return fail("expected `:`");
    skip_whitespace();
    if (auto status = on_member(key_end); !status) return status;
    closed = close_or_continue('}', "EOF while parsing an object");
  }
  if (!closed) return closed.error();
  return {};
}

Status Reader::read_items(const ItemReader& read_item) {
  return scan_items([&] { return read_item(*this); });
}

Status Reader::read_members(const MemberReader& read_member) {
  std::string key;
  // The moved-from key is cleared by scan_members before the next member reuses it.
  return scan_members(
      &key, [&](Position key_end) { return read_member(std::move(key), key_end, *this); });
}

Status Reader::read_value(Value& out) {
  std::optional<Kind> kind = next_kind();
  // Scalars, and characters that start no value, are left to read_scalar, which gives the matching
  // fault.
  if (kind != Kind::array && kind != Kind::object) return read_scalar(&out);
  out.kind = *kind;
  // The bracket is still unread, so column + 1 is where it will sit.
  out.begin = {position_.line, position_.column + 1};
  Status status =
      *kind == Kind::array
          ? read_items([&](Reader& item) { return item.read_value(out.items.emplace_back()); })
          : read_members([&](std::string&& key, Position key_end, Reader& value) {
              Member& member = out.members.emplace_back();
              member.key = std::move(key);
              member.key_end = key_end;
              return value.read_value(member.value);
            });
  // end is set even on failure, to where the cursor stopped.
  out.end = position_;
  return status;
}

Status Reader::skip() {
  std::optional<Kind> kind = next_kind();
  if (kind == Kind::array) return scan_items([&] { return skip(); });
  // Keys go to a null target, so they are checked but never copied.
  if (kind == Kind::object) return scan_members(nullptr, [&](Position) { return skip(); });
  return read_scalar(nullptr);
}

Result<Value> Reader::read_shallow() {
  Value value;
  std::optional<Kind> kind = next_kind();
  if (kind == Kind::array || kind == Kind::object) {
    value.kind = *kind;
    // The container is checked through skip but keeps no items or members.
    value.begin = {position_.line, position_.column + 1};
    if (auto status = skip(); !status) return status.error();
    value.end = position_;
    return value;
  }
  if (auto status = read_scalar(&value); !status) return status.error();
  return value;
}

// Strings, numbers and literals; `out` null checks them without storing.
Status Reader::read_scalar(Value* out) {
  if (at_end()) return fail("EOF while parsing a value");
  switch (peek()) {
    case '"': {
      advance();
      Position begin = position_;
      // A null out checks the string, escapes included, without building text.
      if (auto status = read_string_body(out ? &out->text : nullptr); !status) return status;
      if (out) set_span(*out, Kind::string, begin);
      return {};
    }
    case 't':
      return read_literal(out, "true", Kind::boolean, true);
    case 'f':
      return read_literal(out, "false", Kind::boolean, false);
    case 'n':
      return read_literal(out, "null", Kind::null, false);
    default:
      if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return read_number(out);
      advance();
      return fail("expected value");
  }
}

void Reader::set_span(Value& value, Kind kind, Position begin) const {
  value.kind = kind;
  value.begin = begin;
  value.end = position_;
}

Status Reader::read_literal(Value* out, std::string_view word, Kind kind, bool flag) {
  advance();
  // begin follows the first letter, which read_scalar already matched; letters after the word are
  // refused by the caller.
  Position begin = position_;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (at_end()) return fail("EOF while parsing a value");
    if (advance() != static_cast<unsigned char>(word[i])) return fail("expected ident");
  }
  if (out) {
    set_span(*out, kind, begin);
    out->boolean = flag;
  }
  return {};
}

Status Reader::read_number(Value* out) {
  // Reports whether a digit follows, and is false at end of input.
  auto digit_next = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
  std::size_t start = offset_;
  unsigned char first = advance();
  Position begin = position_;
  if (first == '-') {
    if (!digit_next()) {
      if (at_end()) return fail("EOF while parsing a value");
      advance();
      return fail("invalid number");
    }
    first = advance();
  }
  // After a leading 0 no digit may follow: "01" fails on the 1.
  if (first == '0') {
    if (digit_next()) {
      advance();
      return fail("invalid number");
    }
  } else {
    while (digit_next()) advance();
  }
  // A point, and likewise an exponent marker with its optional sign, needs a digit after it; the
  // bad character is consumed for the column, and end of input gives EOF instead.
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
  std::string_view text = input_.substr(start, offset_ - start);
  // Only overflow is refused; a too-small number passes with its text kept.
  if (exceeds_double_range(text)) return fail("number out of range");
  if (out) {
    set_span(*out, Kind::number, begin);
    out->text = text;
  }
  return {};
}

Status Reader::read_hex4(std::uint32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail("EOF while parsing a string");
    int digit = hex_digit_value(static_cast<char>(advance()));
    if (digit < 0) return fail("invalid escape");
    // Digits enter from the high end: 00e9 gives 0xE9.
    unit = (unit << 4) | static_cast<std::uint32_t>(digit);
  }
  return {};
}

Status Reader::read_escape(std::string* out) {
  if (at_end()) return fail("EOF while parsing a string");
  char plain = 0;
  switch (advance()) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      break;
    default:
      return fail("invalid escape");
  }
  // plain stays 0 only for u, since no other escape maps to character 0.
  if (plain != 0) {
    if (out) *out += plain;
    return {};
  }
  std::uint32_t unit = 0;
  if (auto status = read_hex4(unit); !status) return status;
  // A low surrogate may not come first.
  if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (input_.substr(offset_, 2) != "\\u") {
      if (at_end()) return fail("EOF while parsing a string");
      return fail("unexpected end of hex escape");
    }
    advance();
    advance();
    std::uint32_t low = 0;
    if (auto status = read_hex4(low); !status) return status;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
    // For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  if (out) append_code_point(*out, unit);
  return {};
}

// After the opening quotation mark; leaves the position after the closing one.
Status Reader::read_string_body(std::string* out) {
  for (;;) {
    if (at_end()) return fail("EOF while parsing a string");
    unsigned char c = peek();
    if (c == '"') {
      advance();
      return {};
    }
    if (c == '\\') {
      advance();
      if (auto status = read_escape(out); !status) return status;
      continue;
    }
    // Unescaped bytes below 0x20 are refused in strings.
    if (c < 0x20) {
      advance();
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // ASCII takes one byte; any other lead byte takes a full UTF-8 sequence length, where 0 marks
    // an invalid sequence.
    std::size_t length = c < 0x80 ? 1 : utf8_sequence_length(input_, offset_);
    if (length == 0) {
      advance();
      return fail("invalid unicode code point");
    }
    if (out) out->append(input_.substr(offset_, length));
    for (std::size_t i = 0; i < length; ++i) advance();
  }
}

// On failure the partly filled tree is dropped and only the fault is returned.
Result<Value> parse(std::string_view document) {
  Value root;
  auto status =
      Reader::read_document(document, [&](Reader& reader) { return reader.read_value(root); });
  if (!status) return status.error();
  return root;
}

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
  // Numbers are kept as text, so they are classified here: "5" gives integer `5` and "1e2" gives
  // floating point `100.0`.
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
  // The fault sits at value.end, just after the whole value.
  return fault("invalid type: " + describe(value) + ", expected " + std::string(expected),
               value.end);
}

namespace {

// The record and enumeration readers run over a tree value or a cursor alike; these overloads
// are all they ask of either. A cursor's value is consumed by exactly one of them.

std::optional<Kind> container_kind(const Value& value) {
  if (value.kind == Kind::array || value.kind == Kind::object) return value.kind;
  return std::nullopt;
}

// Only peeks; the cursor does not move.
std::optional<Kind> container_kind(Reader& reader) {
  std::optional<Kind> kind = reader.next_kind();
  if (kind == Kind::array || kind == Kind::object) return kind;
  return std::nullopt;
}

// Calls `use` with the value as a scalar (arrays and objects without their content).
template <class Use>
auto with_shallow(const Value& value, Use use) {
  return use(value);
}

template <class Use>
auto with_shallow(Reader& reader, Use use) -> decltype(use(std::declval<Value&>())) {
  // The shallow copy lets Value-based checks serve the cursor too; a container arrives without
  // content, which is enough for a type fault.
  Result<Value> value = reader.read_shallow();
  if (!value) return value.error();
  return use(*value);
}

template <class OnItem>
Status each_item(const Value& value, OnItem on_item) {
  for (const Value& item : value.items) {
    if (auto status = on_item(item); !status) return status;
  }
  return {};
}

template <class OnItem>
Status each_item(Reader& reader, OnItem on_item) {
  // Each element's Reader is handed on, and the callback must read or skip it.
  return reader.read_items([&](Reader& item) { return on_item(item); });
}

template <class OnMember>
Status each_member(const Value& value, OnMember on_member) {
  for (const Member& member : value.members) {
    if (auto status = on_member(member.key, member.key_end, member.value); !status) return status;
  }
  return {};
}

template <class OnMember>
Status each_member(Reader& reader, OnMember on_member) {
  return reader.read_members([&](std::string&& key, Position key_end, Reader& value) {
    // The moved key is passed on as an lvalue so one callback shape serves both sources.
    return on_member(key, key_end, value);
  });
}

// Where a container that has just been read ends.
Position end_of(const Value& value) { return value.end; }
// For a cursor, this is the position right after the closing bracket just read.
Position end_of(Reader& reader) { return reader.position(); }

LauncherError fault_at_item(const Value& item, std::string_view what) {
  // The item's begin is the column of its first character, the same column the cursor overload
  // reaches by consuming that character.
  return fault(what, item.begin);
}
LauncherError fault_at_item(Reader& item, std::string_view what) {
  return item.fault_at_value(what);
}

// The tree has nothing to consume; the cursor must still check and pass the unwanted value.
Status skip_value(const Value&) { return {}; }
Status skip_value(Reader& reader) { return reader.skip(); }

// Whether the value is null; a cursor then stands after it.
Result<bool> take_null(const Value& value) { return value.kind == Kind::null; }
// Consumes only a null, so any other value is left for the field reader.
Result<bool> take_null(Reader& reader) {
  if (reader.next_kind() != Kind::null) return false;
  Result<Value> null = reader.read_shallow();
  if (!null) return null.error();
  return true;
}

// Takes a variant either as a string such as "b" or as an object with exactly one member whose
// value is null, {"b": null}; the result is the name's index in names.
template <class Source>
Result<std::size_t> unit_variant_in(Source& source, std::span<const std::string_view> names) {
  auto find = [&](const std::string& name, Position at) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    // With names a and b, "c" yields: unknown variant `c`, expected `a` or `b`, at the end of the
    // string or key.
    return fault("unknown variant `" + name + "`, expected " + expected_names(names), at);
  };
  // Every value except an object takes the shallow path, and any non-string there is an invalid
  // type.
  if (container_kind(source) != Kind::object) {
    return with_shallow(source, [&](const Value& value) -> Result<std::size_t> {
      if (value.kind == Kind::string) return find(value.text, value.end);
      return invalid_type(value, "value of enum");
    });
  }
  std::optional<std::size_t> found;
  Status status =
      each_member(source, [&](const std::string& key, Position key_end, auto& value) -> Status {
        // A second member is refused at its key once a first was accepted.
        if (found) return fault("expected `}`", key_end);
        // The key is looked up before its value is read, so an unknown name is reported ahead of a
        // bad value.
        Result<std::size_t> index = find(key, key_end);
        if (!index) return index.error();
        Result<bool> null = take_null(value);
        if (!null) return null.error();
        // A non-null value such as {"b": 1} is refused as an invalid type, expected unit variant.
        if (!*null) {
          return with_shallow(value, [](const Value& unit) -> Status {
            return invalid_type(unit, "unit variant");
          });
        }
        found = *index;
        return {};
      });
  if (!status) return status.error();
  // An empty object gives "expected value" at its closing position.
  if (!found) return fault("expected value", end_of(source));
  return *found;
}

// Reads a record positionally from an array or by name from an object. read_field gets the field's
// index and a pointer to its value, or a null pointer when an optional field is null or absent.
template <class Source, class Callback>
Status record_in(Source& source, const RecordShape& shape, const Callback& read_field) {
  const std::size_t count = shape.fields.size();
  auto is_optional = [&](std::size_t index) {
    return std::find(shape.optional_fields.begin(), shape.optional_fields.end(), index) !=
           shape.optional_fields.end();
  };
  // An optional field holding null is reported as absent, the same as a missing one.
  auto give = [&](std::size_t index, auto& value) -> Status {
    if (is_optional(index)) {
      Result<bool> null = take_null(value);
      if (!null) return null.error();
      if (*null) return read_field(index, nullptr);
    }
    return read_field(index, &value);
  };
  const std::string struct_name = "struct " + std::string(shape.name);

  std::optional<Kind> kind = container_kind(source);
  if (kind == Kind::array) {
    std::size_t index = 0;
    Status status = each_item(source, [&](auto& item) -> Status {
      // An element beyond the shape's field count is refused at its first character.
      if (index == count) return fault_at_item(item, "trailing characters");
      return give(index++, item);
    });
    if (!status) return status;
    // Too few elements is refused at the array's end: two elements for three fields gives "invalid
    // length 2, expected struct <name> with 3 elements".
    if (index < count) {
      return fault("invalid length " + std::to_string(index) + ", expected " + struct_name +
                       " with " + std::to_string(count) + " elements",
                   end_of(source));
    }
    return {};
  }
  // A scalar is consumed through the shallow path before its invalid type fault.
  if (kind != Kind::object) {
    return with_shallow(
        source, [&](const Value& value) -> Status { return invalid_type(value, struct_name); });
  }

  // seen marks which fields appeared, so repeats and omissions can be caught.
  std::vector<bool> seen(count, false);
  Status status =
      each_member(source, [&](const std::string& key, Position key_end, auto& value) -> Status {
        auto field = std::find(shape.fields.begin(), shape.fields.end(), key);
        if (field == shape.fields.end()) {
          // Unknown keys are either skipped, which on a cursor still checks their value, or
          // refused at the key with the list of known names.
          if (shape.unknown == UnknownMembers::skip) return skip_value(value);
          return fault("unknown field `" + key + "`, expected " + expected_names(shape.fields),
                       key_end);
        }
        auto index = static_cast<std::size_t>(field - shape.fields.begin());
        // A repeated field name is refused at its key.
        if (seen[index]) return fault("duplicate field `" + key + "`", key_end);
        seen[index] = true;
        return give(index, value);
      });
  if (!status) return status;
  // Every required field is checked before any absent callback runs, so a missing-field fault
  // comes before any read_field(i, nullptr) call.
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i] && !is_optional(i))
      return fault("missing field `" + std::string(shape.fields[i]) + "`", end_of(source));
  }
  // Absent optional fields are reported after all present ones, in shape order.
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i]) {
      if (auto absent = read_field(i, nullptr); !absent) return absent;
    }
  }
  return {};
}

}  // namespace

Result<std::uint32_t> read_u32(const Value& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::uint32_t> read_u32(Reader& reader) {
  // Goes through a shallow value so the tree overload's checks apply; a container is consumed and
  // refused as an invalid type.
  return with_shallow(reader, [](const Value& value) { return read_u32(value); });
}

Result<std::uint64_t> read_u64(const Value& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::uint64_t> read_u64(Reader& reader) {
  return with_shallow(reader, [](const Value& value) { return read_u64(value); });
}

Result<std::string> read_string(const Value& value) {
  if (value.kind != Kind::string) return invalid_type(value, "a string");
  return value.text;
}

Result<std::string> read_string(Reader& reader) {
  // The text is moved out of the temporary shallow value.
  return with_shallow(reader, [](Value& value) -> Result<std::string> {
    if (value.kind != Kind::string) return invalid_type(value, "a string");
    return std::move(value.text);
  });
}

Result<bool> read_bool(const Value& value) {
  if (value.kind != Kind::boolean) return invalid_type(value, "a boolean");
  return value.boolean;
}

Result<bool> read_bool(Reader& reader) {
  return with_shallow(reader, [](const Value& value) { return read_bool(value); });
}

// A null pointer, as for a missing member, and a JSON null both give an empty optional.
Result<std::optional<std::string>> read_optional_string(const Value* value) {
  if (value == nullptr || value->kind == Kind::null) return std::optional<std::string>();
  auto text = read_string(*value);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

Result<std::vector<std::string>> read_string_list(const Value& value) {
  return read_vector<std::string>(value, [](const Value& item) { return read_string(item); });
}

Result<std::vector<std::string>> read_string_list(Reader& reader) {
  return read_vector<std::string>(reader, [](Reader& item) { return read_string(item); });
}

std::string expected_names(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  // No names gives the phrase "there are no fields"; three or more are introduced with "one of".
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
  return unit_variant_in(value, names);
}

Result<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names) {
  return unit_variant_in(reader, names);
}

Status read_record(const Value& value, const RecordShape& shape, const FieldReader& read_field) {
  return record_in(value, shape, read_field);
}

Status read_record(Reader& reader, const RecordShape& shape, const FieldCursorReader& read_field) {
  return record_in(reader, shape, read_field);
}

Status read_map(
    const Value& value,
    const std::function<Status(const std::string& key, const Value& value)>& read_entry) {
  // Members come in the tree's order, repeated keys included, since parse keeps every member.
  if (value.kind != Kind::object) return invalid_type(value, "a map");
  for (const Member& member : value.members) {
    if (auto status = read_entry(member.key, member.value); !status) return status;
  }
  return {};
}

Status read_list(const Value& value, const std::function<Status(const Value& item)>& read_item) {
  if (value.kind != Kind::array) return invalid_type(value, "a sequence");
  return each_item(value, read_item);
}

Status read_list(Reader& reader, const Reader::ItemReader& read_item) {
  // A non-array is consumed through the shallow path before its invalid type fault, so the cursor
  // still moves past the value.
  if (reader.next_kind() != Kind::array) {
    return with_shallow(
        reader, [](const Value& value) -> Status { return invalid_type(value, "a sequence"); });
  }
  return reader.read_items(read_item);
}

}  // namespace zelku::json
