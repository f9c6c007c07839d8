// The launcher's strict JSON reader: RFC 8259 over checked UTF-8, read in place by a cursor
// (`Reader`) that turns values straight into records, or into a small document tree that
// remembers positions (`parse`, for small documents).
//
// Every fault is a LauncherError whose text names what is wrong and ends with
// " at line L column C" (line from 1; column = characters read on that line, as a streaming reader
// would report it). The reader refuses: a byte-order mark, anything but white space after the
// value, an empty document, invalid UTF-8, lone surrogates, control characters inside strings,
// nesting deeper than 127 levels. Faults are found in document order: a record's refusal of a key
// wins over a syntax fault further on. Members a record skips are checked but never stored, so
// reading a large or hostile document costs memory for what the records keep, not for the text.
// Duplicate object keys are kept in the tree in document order; records refuse them
// (read_record), maps keep the later value (read_map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace zelku::json {

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

enum class Kind { null, boolean, number, string, array, object };

struct Member;

struct Value {
  Kind kind = Kind::null;
  Position begin;  // position after the first character of the value was read
  Position end;    // position after the last character of the value was read
  bool boolean = false;
  std::string text;  // a string's unescaped content, or a number's literal text
  std::vector<Value> items;
  std::vector<Member> members;
};

struct Member {
  std::string key;
  Position key_end;  // after the key's closing quotation mark
  Value value;
};

inline constexpr std::size_t MAX_DEPTH = 127;

// A cursor over one document. Every reading function reads exactly one value where the cursor
// stands (white space before it already skipped) and leaves the cursor after it; after a fault
// the cursor is spent.
class Reader {
 public:
  // The member callback sees the unescaped key, the position after its closing quotation mark,
  // and the cursor standing at the member's value, which it must read or skip.
  using MemberReader = std::function<Status(std::string&& key, Position key_end, Reader& value)>;
  using ItemReader = std::function<Status(Reader& item)>;

  explicit Reader(std::string_view document) : input_(document) {}

  // Reads the whole document with `read_root`, then refuses anything but white space after it.
  static Status read_document(std::string_view document,
                              const std::function<Status(Reader& root)>& read_root);

  Position position() const { return position_; }

  // The kind of the value that starts here, judged by its first character; nothing at the end of
  // the document or at a character that starts no value.
  std::optional<Kind> next_kind() const;

  // Reads the value into a tree.
  Status read_value(Value& out);
  // Checks the value (syntax, UTF-8, depth, number range) without storing any of it.
  Status skip();
  // A scalar in full; an array or an object is checked and given without its content.
  Result<Value> read_shallow();
  // Reads an array, calling `read_item` at each element. Anything else: "expected a sequence".
  Status read_items(const ItemReader& read_item);
  // Reads an object, calling `read_member` for each member in document order.
  Status read_members(const MemberReader& read_member);
  // A fault after the first character of the value that starts here (as the tree's `begin`).
  LauncherError fault_at_value(std::string_view what);

 private:
  bool at_end() const { return offset_ >= input_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(input_[offset_]); }
  unsigned char advance();
  LauncherError fail(std::string_view what) const;
  void skip_whitespace();
  Status enter_container();
  Result<bool> open_container(char close);
  Result<bool> close_or_continue(char close, std::string_view eof_fault);
  template <class OnItem>
  Status scan_items(OnItem on_item);
  template <class OnMember>
  Status scan_members(std::string* key, OnMember on_member);
  Status read_literal(Value* out, std::string_view word, Kind kind, bool flag);
  Status read_number(Value* out);
  Status read_hex4(std::uint32_t& unit);
  Status read_escape(std::string* out);
  Status read_string_body(std::string* out);
  Status read_scalar(Value* out);
  void set_span(Value& value, Kind kind, Position begin) const;

  std::string_view input_;
  std::size_t offset_ = 0;
  Position position_;
  std::size_t depth_ = 0;
};

// Parses one complete document into a tree.
Result<Value> parse(std::string_view document);

// "<what> at line L column C".
LauncherError fault(std::string_view what, Position at);

// How a value reads in a fault: `string "x"`, "integer `5`", "floating point `2.0`",
// "boolean `true`", "null", "sequence", "map".
std::string describe(const Value& value);

// "invalid type: <describe>, expected <expected>" at the value's end.
LauncherError invalid_type(const Value& value, std::string_view expected);

// Element readers, for a tree value and in place. Integers: no sign, fraction or exponent; larger
// than u64 reads as a float.
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint32_t> read_u32(Reader& reader);
Result<std::uint64_t> read_u64(const Value& value);
Result<std::uint64_t> read_u64(Reader& reader);
Result<std::string> read_string(const Value& value);
Result<std::string> read_string(Reader& reader);
Result<bool> read_bool(const Value& value);
Result<bool> read_bool(Reader& reader);
// Absent or null gives no text.
Result<std::optional<std::string>> read_optional_string(const Value* value);
Result<std::vector<std::string>> read_string_list(const Value& value);
Result<std::vector<std::string>> read_string_list(Reader& reader);

// A unit enumeration value: the exact name as a string, or an object with exactly one key, one of
// the names, whose value is null. Gives the index of the name.
// Unknown name: "unknown variant `x`, expected `a` or `b`".
Result<std::size_t> read_unit_variant(const Value& value, std::span<const std::string_view> names);
Result<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

enum class UnknownMembers { skip, refuse };

struct RecordShape {
  std::string_view name;                     // "Envelope": faults say "struct Envelope"
  std::span<const std::string_view> fields;  // declaration order
  UnknownMembers unknown = UnknownMembers::refuse;
  // Fields (by index) that may be absent in the object form; absent and null both reach the
  // callback as no value. Empty: every field is required.
  std::span<const std::size_t> optional_fields = {};
};

// Reads a record in object form (fields in any order, each once) or in array form (exactly one
// value per field, in declaration order), calling read_field(index, value) in document order. A
// duplicate or refused unknown key faults the moment it is read, before its value; at the closing
// brace the first missing required field in declaration order is reported; optional fields that
// are absent are then passed with nullptr. Any other JSON value gives
// "invalid type: ..., expected struct <name>"; too few array values
// "invalid length N, expected struct <name> with K elements"; a value too many
// "trailing characters". In place, the callback must read the field's value from the cursor it
// is given.
using FieldReader = std::function<Status(std::size_t index, const Value* value)>;
Status read_record(const Value& value, const RecordShape& shape, const FieldReader& read_field);
using FieldCursorReader = std::function<Status(std::size_t index, Reader* value)>;
Status read_record(Reader& reader, const RecordShape& shape, const FieldCursorReader& read_field);

// Reads an object as a map from key to value in document order; a repeated key keeps the later
// value (the callback sees both; the caller assigns). Anything but an object: "expected a map".
Status read_map(
    const Value& value,
    const std::function<Status(const std::string& key, const Value& value)>& read_entry);

// Reads an array, calling read_item for each element in order. Anything else: "expected a
// sequence".
Status read_list(const Value& value, const std::function<Status(const Value& item)>& read_item);
Status read_list(Reader& reader, const Reader::ItemReader& read_item);

// Stores a read value in its field, or passes the fault on.
template <class T>
Status assign(Result<T> read, T& field) {
  if (!read) return read.error();
  field = std::move(*read);
  return {};
}

// Reads an array whose every element `read_item` turns into a T.
template <class T, class Source, class ItemReader>
Result<std::vector<T>> read_vector(Source& source, ItemReader read_item) {
  std::vector<T> items;
  auto status = read_list(source, [&](auto& item) -> Status {
    auto read = read_item(item);
    if (!read) return read.error();
    items.push_back(std::move(*read));
    return {};
  });
  if (!status) return status.error();
  return items;
}

}  // namespace zelku::json
