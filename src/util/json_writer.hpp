// Compact JSON writing: no blanks, members in the order written, no line feed at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelku::json {

// Appends `text` as a JSON string: quotation mark and backslash escaped with a backslash,
// \b \t \n \f \r, other characters below U+0020 as \u00xx (lower-case hex), all else raw.
// `text` must be UTF-8 (see to_valid_utf8).
void append_string(std::string& out, std::string_view text);

// Replaces every invalid UTF-8 sequence by U+FFFD (for paths that are not UTF-8).
std::string to_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Builds one compact document. Commas are placed automatically.
class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& u64(std::uint64_t number);
  Writer& boolean(bool flag);
  Writer& null();
  // Writes `json` (already valid compact JSON) as one value.
  Writer& raw(std::string_view json);

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  std::vector<bool> first_in_level_;
  bool after_key_ = false;
};

}  // namespace zelku::json
