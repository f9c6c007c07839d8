// The two places a typed reader can read a value from, seen alike: a tree value (`const Value&`,
// from `parse`) or a cursor standing at a value (`Reader&`, reading in place). These overloads are
// all the typed readers ask of either, so each reader is written once for both. A cursor's value is
// consumed by exactly one of them; a tree value is left as it is.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/error.hpp"
#include "util/json_cursor.hpp"
#include "util/json_fault.hpp"
#include "util/json_value.hpp"

namespace zelku::json {

template <class Source>
concept ValueSource =
    std::same_as<std::remove_cvref_t<Source>, Value> || std::same_as<Source, Reader&>;

namespace source {

// The kind of the value when it is an array or an object.
inline std::optional<Kind> container_kind(const Value& value) {
  if (value.kind == Kind::array || value.kind == Kind::object) return value.kind;
  return std::nullopt;
}

inline std::optional<Kind> container_kind(Reader& reader) {
  std::optional<Kind> kind = reader.next_kind();
  if (kind == Kind::array || kind == Kind::object) return kind;
  return std::nullopt;
}

// Calls `use` with the value as a scalar (arrays and objects without their content).
template <class Use>
auto with_scalar(const Value& value, Use use) {
  return use(value);
}

template <class Use>
auto with_scalar(Reader& reader, Use use) -> decltype(use(std::declval<Value&>())) {
  Result<Value> value = reader.read_shallow();
  if (!value) return value.error();
  return use(*value);
}

// Calls `on_item(item)` for each element of an array, in order.
template <class OnItem>
Status each_item(const Value& value, OnItem on_item) {
  for (const Value& item : value.items) {
    if (auto status = on_item(item); !status) return status;
  }
  return {};
}

template <class OnItem>
Status each_item(Reader& reader, OnItem on_item) {
  return reader.read_items([&](Reader& item) { return on_item(item); });
}

// Calls `on_member(key, key_end, value)` for each member of an object, in document order.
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
    return on_member(key, key_end, value);
  });
}

// Where a container that has just been read ends.
inline Position end_of(const Value& value) { return value.end; }
inline Position end_of(Reader& reader) { return reader.position(); }

// A fault after the first character of an element.
inline LauncherError fault_at_item(const Value& item, std::string_view what) {
  return fault(what, item.begin);
}
inline LauncherError fault_at_item(Reader& item, std::string_view what) {
  return item.fault_at_value(what);
}

inline Status skip_value(const Value&) { return {}; }
inline Status skip_value(Reader& reader) { return reader.skip(); }

// Whether the value is null; a cursor then stands after it.
inline Result<bool> take_null(const Value& value) { return value.kind == Kind::null; }
inline Result<bool> take_null(Reader& reader) {
  if (reader.next_kind() != Kind::null) return false;
  Result<Value> null = reader.read_shallow();
  if (!null) return null.error();
  return true;
}

}  // namespace source
}  // namespace zelku::json
