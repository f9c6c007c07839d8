/*
 * Implements the JSON cursor. read_document places a Reader on the text and refuses anything but
 * white space after the root. read_value builds a tree by recursing through read_items and
 * read_members, skip walks the same grammar without storing anything, and read_shallow keeps only
 * a value's kind and span. All of them share one byte offset, one line and column position and one
 * nesting depth, and these only move forward. parse builds a tree, and parse_unique then walks
 * that tree for repeated keys.
 */
#include "util/json_cursor.hpp"

#include <unordered_set>

#include "util/hex.hpp"
#include "util/json_fault.hpp"
#include "util/json_number.hpp"
#include "util/utf8.hpp"

namespace zelku::json {
namespace {

// Encodes an escape's code point as UTF-8 in one to four bytes; for example, 0xE9 takes the second
// branch and becomes C3 A9.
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

}  // namespace

// The column counts bytes, so a two-byte UTF-8 letter adds two; a newline bumps the line and sets
// the column back to 0.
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

LauncherError Reader::fault_at_value(std::string_view what) {
  // The value's first character is consumed before failing, so the column is that character's own,
  // the same column a tree records as its begin.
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

Status Reader::read_document(std::string_view document,
                             const std::function<Status(Reader& root)>& read_root) {
  Reader reader(document);
  reader.skip_whitespace();
  if (auto status = read_root(reader); !status) return status;
  reader.skip_whitespace();
  if (!reader.at_end()) {
    // The stray character is consumed first so the fault's column is its own.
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
      // Only the first character is judged, so a lone "-" still counts as a number here and is
      // refused later by read_number.
      if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return Kind::number;
      return std::nullopt;
  }
}

Status Reader::enter_container() {
  advance();
  // The depth grows after the bracket is consumed: 127 nested levels are accepted, and the 128th
  // fails with the column on its bracket.
  if (++depth_ > MAX_DEPTH) return fail("recursion limit exceeded");
  return {};
}

// Enters a container and its first element; true when it closes at once with `close`.
Result<bool> Reader::open_container(char close) {
  if (auto status = enter_container(); !status) return status.error();
  skip_whitespace();
  // A non-empty container keeps its depth until close_or_continue meets its closing bracket.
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
  if (c != ',') return fail(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
  skip_whitespace();
  // A comma followed directly by the closing bracket is refused after consuming that bracket; a
  // comma at end of input returns false, and the caller's loop then reports EOF.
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
    // Checked before on_item so an exhausted input gives the EOF fault rather than whatever the
    // item reader would say.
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
    // read_string_body appends, and read_members moves the previous key out, so the key is emptied
    // before each new one.
    if (key != nullptr) key->clear();
    if (auto status = read_string_body(key); !status) return status;
    // Taken before the white space so faults about the key point just past its closing quotation
    // mark.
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
  // The key is moved into the callback; scan_members clears it before reusing it for the next
  // member.
  return scan_members(
      &key, [&](Position key_end) { return read_member(std::move(key), key_end, *this); });
}

Status Reader::read_value(Value& out) {
  std::optional<Kind> kind = next_kind();
  // Anything that is not a container, including a character that starts no value, goes to
  // read_scalar, which gives the EOF or "expected value" fault.
  if (kind != Kind::array && kind != Kind::object) return read_scalar(&out);
  out.kind = *kind;
  // The bracket is not consumed yet, so column + 1 is the column it gets once read.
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
  // end is set even after a failure, to wherever the cursor stopped.
  out.end = position_;
  return status;
}

Status Reader::skip() {
  std::optional<Kind> kind = next_kind();
  // Recursion here is bounded by the same depth limit as read_value, since both enter containers
  // through enter_container.
  if (kind == Kind::array) return scan_items([&] { return skip(); });
  if (kind == Kind::object) return scan_members(nullptr, [&](Position) { return skip(); });
  return read_scalar(nullptr);
}

Result<Value> Reader::read_shallow() {
  Value value;
  std::optional<Kind> kind = next_kind();
  if (kind == Kind::array || kind == Kind::object) {
    value.kind = *kind;
    value.begin = {position_.line, position_.column + 1};
    // The container is fully checked, but its items and members stay empty.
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
      // With out null the string is still checked, escapes included, but no text is built.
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
  // read_scalar already matched the first letter; letters after the word, as in trueX, are left to
  // the caller, which refuses them as trailing characters or a missing comma.
  advance();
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
  // A leading 0 may not be followed by another digit: "01" fails on the 1, while "0.5" goes on to
  // the fraction.
  if (first == '0') {
    if (digit_next()) {
      advance();
      return fail("invalid number");
    }
  } else {
    while (digit_next()) advance();
  }
  // A point, and likewise an exponent marker with its optional sign, needs at least one digit
  // after it; the offending character is consumed so the column lands on it, and end of input
  // gives the EOF fault instead.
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
  // Only overflow is refused; a value too small for a double passes and keeps its text.
  if (exceeds_double_range(text)) return fail("number out of range");
  if (out) {
    set_span(*out, Kind::number, begin);
    // The literal text is stored as written, and classify_number decides later whether it is an
    // integer or a float.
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
    // Digits are shifted in from the high end, so 00e9 gives 0xE9.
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
  // A low surrogate cannot begin a pair.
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
    // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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
    // Raw bytes below 0x20 are refused inside strings; they must be escaped.
    if (c < 0x20) {
      advance();
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // ASCII is taken one byte at a time; any other lead byte takes the length of a whole UTF-8
    // sequence, where 0 marks an invalid one.
    std::size_t length = c < 0x80 ? 1 : utf8_sequence_length(input_, offset_);
    if (length == 0) {
      advance();
      return fail("invalid unicode code point");
    }
    if (out) out->append(input_.substr(offset_, length));
    // Advancing byte by byte makes the column grow by the sequence's length.
    for (std::size_t i = 0; i < length; ++i) advance();
  }
}

namespace {

// Walks the tree in document order: each member's key is checked against its earlier siblings
// before its own value is searched, so the first repeat in reading order is the one reported.
Status refuse_duplicate_members(const Value& value) {
  if (value.kind == Kind::array) {
    for (const Value& item : value.items)
      if (Status checked = refuse_duplicate_members(item); !checked) return checked;
    return {};
  }
  if (value.kind != Kind::object) return {};
  // Views into the members' keys; the tree is not changed during the walk, so they stay valid.
  std::unordered_set<std::string_view> keys;
  for (const Member& member : value.members) {
    if (!keys.insert(member.key).second) return duplicate_field(member.key, member.key_end);
    if (Status checked = refuse_duplicate_members(member.value); !checked) return checked;
  }
  return {};
}

}  // namespace

Result<Value> parse(std::string_view document) {
  Value root;
  auto status =
      Reader::read_document(document, [&](Reader& reader) { return reader.read_value(root); });
  if (!status) return status.error();
  return root;
}

Result<Value> parse_unique(std::string_view document) {
  Result<Value> root = parse(document);
  if (!root) return root;
  // This check runs only after a full parse, so a syntax fault anywhere in the document is
  // reported ahead of a duplicate key.
  if (Status unique = refuse_duplicate_members(*root); !unique) return unique.error();
  return root;
}

}  // namespace zelku::json
