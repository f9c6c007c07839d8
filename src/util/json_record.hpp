// Records: a JSON object read into a struct field by field, with the launcher's rules: fields in
// any order, each once (a duplicate key is refused); unknown members skipped or refused; the
// record also accepted as an array of its field values in declaration order.
//
// A record is described as a table of its fields, one row each, holding the field's name and how
// it is read:
//   constexpr json::CursorField<Link> LINK_FIELDS[] = {
//       json::field<&Link::path>("path"),                    // read as the member's type
//       json::field<&Link::target, read_target>("target"),   // read by a function of the value
//       json::optional_field<&Link::note>("note"),           // may be absent or null
//   };
//   Result<Link> link = json::read_fields(reader, "Link", LINK_FIELDS);
// A tree record (from `parse`) uses json::TreeField in place of json::CursorField.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/error.hpp"
#include "util/json_cursor.hpp"
#include "util/json_value.hpp"
#include "util/json_values.hpp"

namespace zelku::json {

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

enum class Presence { required, optional };

// One row of a record's table: the field's name and how its value is stored in the record.
// `Source` is `const Value` for a tree record, `Reader` for one read in place.
template <class Record, class Source>
struct Field {
  std::string_view name;
  Status (*read)(Record& record, Source& value);
  Presence presence = Presence::required;
};

template <class Record>
using TreeField = Field<Record, const Value>;
template <class Record>
using CursorField = Field<Record, Reader>;

namespace field_row {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool has_own_reader = false;

// Reads a value of type T (or of U for std::optional<U>).
template <class T, class Source>
auto read_as(Source& value) {
  if constexpr (is_optional<T>) {
    return read_as<typename T::value_type>(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return read_u32(value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_u64(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return read_string_list(value);
  } else {
    static_assert(has_own_reader<T>, "this member's type needs a reader in its row");
  }
}

template <class Record, class Source, auto member, auto read>
Status read_member(Record& record, Source& value) {
  auto& field = record.*member;
  if constexpr (std::is_null_pointer_v<decltype(read)>) {
    return assign(read_as<std::remove_cvref_t<decltype(field)>>(value), field);
  } else {
    return assign(read(value), field);
  }
}

// A row before its table says whether it reads from a tree or in place.
template <auto member, auto read>
struct Row {
  std::string_view name;
  Presence presence;

  template <class Record, class Source>
  constexpr operator Field<Record, Source>() const {
    return {name, &read_member<Record, Source, member, read>, presence};
  }
};

}  // namespace field_row

// A required field stored in `member`: read as the member's own type (u32, u64, bool, text, a list
// of text, or std::optional of one of them), or by `read`, a function of the value that gives a
// Result of the member's type.
template <auto member, auto read = nullptr>
constexpr field_row::Row<member, read> field(std::string_view name) {
  return {name, Presence::required};
}

// A field that may be absent or null; the member then keeps its default value.
template <auto member, auto read = nullptr>
constexpr field_row::Row<member, read> optional_field(std::string_view name) {
  return {name, Presence::optional};
}

// Reads the record that `fields` describe (in declaration order) where `value` stands, as
// read_record does; faults name it "struct <name>".
template <class Record, class Source, std::size_t N>
Result<Record> read_fields(std::type_identity_t<Source>& value, std::string_view name,
                           const Field<Record, Source> (&fields)[N],
                           UnknownMembers unknown = UnknownMembers::refuse) {
  std::array<std::string_view, N> names;
  std::array<std::size_t, N> optional{};
  std::size_t optional_count = 0;
  for (std::size_t i = 0; i < N; ++i) {
    names[i] = fields[i].name;
    if (fields[i].presence == Presence::optional) optional[optional_count++] = i;
  }
  const RecordShape shape{name, names, unknown, std::span(optional.data(), optional_count)};
  Record record;
  Status status = read_record(value, shape, [&](std::size_t index, Source* field) -> Status {
    if (field == nullptr) return {};  // optional, and absent or null
    return fields[index].read(record, *field);
  });
  if (!status) return status.error();
  return record;
}

}  // namespace zelku::json
