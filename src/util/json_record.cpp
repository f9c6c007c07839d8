/*
 * Reads a record, a fixed list of named fields, from a parsed Value or a streaming Reader through
 * one shared template. An array fills fields by position and must hold exactly one item per field.
 * An object fills them by key. Any other kind faults as an invalid type. The callback gets each
 * field's index, with nullptr for an optional field that is null or absent.
 */
#include "util/json_record.hpp"

#include <algorithm>
#include <vector>

#include "util/json_fault.hpp"
#include "util/json_source.hpp"

namespace zelku::json {
namespace {

template <class Source, class Callback>
Status record_in(Source& input, const RecordShape& shape, const Callback& read_field) {
  const std::size_t count = shape.fields.size();
  auto is_optional = [&](std::size_t index) {
    return std::find(shape.optional_fields.begin(), shape.optional_fields.end(), index) !=
           shape.optional_fields.end();
  };
  // A null for a non-optional field is passed on as a value, so the callback decides whether to
  // refuse it.
  auto give = [&](std::size_t index, auto& value) -> Status {
    if (is_optional(index)) {
      Result<bool> null = source::take_null(value);
      if (!null) return null.error();
      if (*null) return read_field(index, nullptr);
    }
    return read_field(index, &value);
  };
  const std::string struct_name = "struct " + std::string(shape.name);

  std::optional<Kind> kind = source::container_kind(input);
  if (kind == Kind::array) {
    std::size_t index = 0;
    Status status = source::each_item(input, [&](auto& item) -> Status {
      // With two fields, a third item faults here, at that item.
      if (index == count) return source::fault_at_item(item, "trailing characters");
      return give(index++, item);
    });
    if (!status) return status;
    // Optional fields still need an item here: `[1]` for two fields gives "invalid length 1,
    // expected struct … with 2 elements".
    if (index < count) {
      return fault("invalid length " + std::to_string(index) + ", expected " + struct_name +
                       " with " + std::to_string(count) + " elements",
                   source::end_of(input));
    }
    return {};
  }
  if (kind != Kind::object) {
    return source::with_scalar(
        input, [&](const Value& value) -> Status { return invalid_type(value, struct_name); });
  }

  std::vector<bool> seen(count, false);
  Status status = source::each_member(
      input, [&](const std::string& key, Position key_end, auto& value) -> Status {
        auto field = std::find(shape.fields.begin(), shape.fields.end(), key);
        if (field == shape.fields.end()) {
          if (shape.unknown == UnknownMembers::skip) return source::skip_value(value);
          return fault("unknown field `" + key + "`, expected " + expected_names(shape.fields),
                       key_end);
        }
        auto index = static_cast<std::size_t>(field - shape.fields.begin());
        // The seen flags make a repeated key fault, where a map would keep the later value.
        if (seen[index]) return duplicate_field(key, key_end);
        seen[index] = true;
        return give(index, value);
      });
  if (!status) return status;
  // Required fields are checked only after every member is read, so any earlier member fault comes
  // first.
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i] && !is_optional(i))
      return fault("missing field `" + std::string(shape.fields[i]) + "`", source::end_of(input));
  }
  // Absent optional fields reach the callback last, in field order.
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i]) {
      if (auto absent = read_field(i, nullptr); !absent) return absent;
    }
  }
  return {};
}

}  // namespace

Status read_record(const Value& value, const RecordShape& shape, const FieldReader& read_field) {
  return record_in(value, shape, read_field);
}

Status read_record(Reader& reader, const RecordShape& shape, const FieldCursorReader& read_field) {
  return record_in(reader, shape, read_field);
}

}  // namespace zelku::json
