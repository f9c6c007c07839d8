// The launcher's strict JSON reader: RFC 8259 over checked UTF-8 into a small document tree that
// remembers positions, and typed readers that turn its values into records.
//
// Every fault is a LauncherError whose text names what is wrong and ends with
// " at line L column C" (line from 1; column = characters read on that line, as a streaming reader
// would report it). The reader refuses: a byte-order mark, anything but white space after the
// value, an empty document, invalid UTF-8, lone surrogates, control characters inside strings,
// nesting deeper than 127 levels. Duplicate object keys are kept in the tree in document order;
// records refuse them (read_record), maps keep the later value (read_map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Parses one complete document.
Result<Value> parse(std::string_view document);

// "<what> at line L column C".
LauncherError fault(std::string_view what, Position at);

// How a value reads in a fault: `string "x"`, "integer `5`", "floating point `2.0`",
// "boolean `true`", "null", "sequence", "map".
std::string describe(const Value& value);

// "invalid type: <describe>, expected <expected>" at the value's end.
LauncherError invalid_type(const Value& value, std::string_view expected);

// Element readers. Integers: no sign, fraction or exponent; larger than u64 reads as a float.
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint64_t> read_u64(const Value& value);
Result<std::string> read_string(const Value& value);
Result<bool> read_bool(const Value& value);
// Absent or null gives no text.
Result<std::optional<std::string>> read_optional_string(const Value* value);
Result<std::vector<std::string>> read_string_list(const Value& value);

// A unit enumeration value: the exact name as a string, or an object with exactly one key, one of
// the names, whose value is null. Gives the index of the name.
// Unknown name: "unknown variant `x`, expected `a` or `b`".
Result<std::size_t> read_unit_variant(const Value& value, std::span<const std::string_view> names);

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
// "trailing characters".
using FieldReader = std::function<Status(std::size_t index, const Value* value)>;
Status read_record(const Value& value, const RecordShape& shape, const FieldReader& read_field);

// Reads an object as a map from key to value in document order; a repeated key keeps the later
// value (the callback sees both; the caller assigns). Anything but an object: "expected a map".
Status read_map(
    const Value& value,
    const std::function<Status(const std::string& key, const Value& value)>& read_entry);

// Reads an array, calling read_item for each element in order. Anything else: "expected a
// sequence".
Status read_list(const Value& value, const std::function<Status(const Value& item)>& read_item);

}  // namespace zelku::json
