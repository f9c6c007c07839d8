// Typed readers of single JSON values, each written once for a tree value and for a cursor standing
// at a value (json_source.hpp). A fault reads "invalid type: <what it is>, expected <what was
// wanted>" at the value's end, as json_fault.hpp words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/json_fault.hpp"
#include "util/json_source.hpp"
#include "util/json_value.hpp"

namespace zelku::json {

// An integer of at most `max`: no sign, fraction or exponent; larger than u64 reads as a float.
// `expected` names the type in faults ("u32").
Result<std::uint64_t> unsigned_of(const Value& scalar, std::uint64_t max,
                                  std::string_view expected);

template <ValueSource Source>
Result<std::uint32_t> read_u32(Source&& value) {
  return source::with_scalar(value, [](const Value& scalar) -> Result<std::uint32_t> {
    auto number = unsigned_of(scalar, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!number) return number.error();
    return static_cast<std::uint32_t>(*number);
  });
}

template <ValueSource Source>
Result<std::uint64_t> read_u64(Source&& value) {
  return source::with_scalar(value, [](const Value& scalar) {
    return unsigned_of(scalar, std::numeric_limits<std::uint64_t>::max(), "u64");
  });
}

template <ValueSource Source>
Result<std::string> read_string(Source&& value) {
  // A cursor's scalar is the reader's own copy, so its text is moved out.
  return source::with_scalar(value, [](auto& scalar) -> Result<std::string> {
    if (scalar.kind != Kind::string) return invalid_type(scalar, "a string");
    return std::move(scalar.text);
  });
}

template <ValueSource Source>
Result<bool> read_bool(Source&& value) {
  return source::with_scalar(value, [](const Value& scalar) -> Result<bool> {
    if (scalar.kind != Kind::boolean) return invalid_type(scalar, "a boolean");
    return scalar.boolean;
  });
}

// Reads an array, calling `read_item(item)` for each element in order. Anything else: "expected a
// sequence".
template <ValueSource Source, class ItemReader>
Status read_list(Source&& value, ItemReader read_item) {
  if (source::container_kind(value) != Kind::array) {
    return source::with_scalar(
        value, [](const Value& scalar) -> Status { return invalid_type(scalar, "a sequence"); });
  }
  return source::each_item(value, read_item);
}

// Reads an object as a map from key to value in document order: `read_entry(key, value)` for each
// member; a repeated key reaches it twice (the caller decides, usually the later value wins).
// Anything else: "expected a map".
template <ValueSource Source, class EntryReader>
Status read_map(Source&& value, EntryReader read_entry) {
  if (source::container_kind(value) != Kind::object) {
    return source::with_scalar(
        value, [](const Value& scalar) -> Status { return invalid_type(scalar, "a map"); });
  }
  return source::each_member(
      value, [&](const std::string& key, Position, auto& entry) { return read_entry(key, entry); });
}

// Reads an array whose every element `read_item` turns into a T.
template <class T, ValueSource Source, class ItemReader>
Result<std::vector<T>> read_vector(Source&& value, ItemReader read_item) {
  std::vector<T> items;
  auto status = read_list(value, [&](auto& item) -> Status {
    auto read = read_item(item);
    if (!read) return read.error();
    items.push_back(std::move(*read));
    return {};
  });
  if (!status) return status.error();
  return items;
}

// Reads an object whose every member value `read_entry` turns into a T, keyed by the member's name;
// a repeated key keeps the later value.
template <class T, ValueSource Source, class EntryReader>
Result<std::map<std::string, T>> read_map_of(Source&& value, EntryReader read_entry) {
  std::map<std::string, T> entries;
  auto status = read_map(value, [&](const std::string& key, auto& entry) -> Status {
    auto read = read_entry(entry);
    if (!read) return read.error();
    entries.insert_or_assign(key, std::move(*read));
    return {};
  });
  if (!status) return status.error();
  return entries;
}

template <ValueSource Source>
Result<std::vector<std::string>> read_string_list(Source&& value) {
  return read_vector<std::string>(value, [](auto& item) { return read_string(item); });
}

// A unit enumeration value: the exact name as a string, or an object with exactly one key, one of
// the names, whose value is null. Gives the index of the name.
// Unknown name: "unknown variant `x`, expected `a` or `b`".
template <ValueSource Source>
Result<std::size_t> read_unit_variant(Source&& value, std::span<const std::string_view> names) {
  auto find = [&](const std::string& name, Position at) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return fault("unknown variant `" + name + "`, expected " + expected_names(names), at);
  };
  if (source::container_kind(value) != Kind::object) {
    return source::with_scalar(value, [&](const Value& scalar) -> Result<std::size_t> {
      if (scalar.kind == Kind::string) return find(scalar.text, scalar.end);
      return invalid_type(scalar, "value of enum");
    });
  }
  std::optional<std::size_t> found;
  Status status = source::each_member(
      value, [&](const std::string& key, Position key_end, auto& unit) -> Status {
        if (found) return fault("expected `}`", key_end);
        Result<std::size_t> index = find(key, key_end);
        if (!index) return index.error();
        Result<bool> null = source::take_null(unit);
        if (!null) return null.error();
        if (!*null) {
          return source::with_scalar(unit, [](const Value& scalar) -> Status {
            return invalid_type(scalar, "unit variant");
          });
        }
        found = *index;
        return {};
      });
  if (!status) return status.error();
  if (!found) return fault("expected value", source::end_of(value));
  return *found;
}

// Stores a read value in its field, or passes the fault on.
template <class T, class Read>
Status assign(Result<Read> read, T& field) {
  if (!read) return read.error();
  field = std::move(*read);
  return {};
}

}  // namespace zelku::json
