// The cursor over one JSON document (`Reader`): RFC 8259 over checked UTF-8, read in place, and
// `parse`, which reads a small document into a tree.
//
// The cursor refuses: a byte-order mark, anything but white space after the value, an empty
// document, invalid UTF-8, lone surrogates, control characters inside strings, nesting deeper than
// 127 levels. Faults are found in document order. Values it skips are checked but never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_value.hpp"

namespace zelku::json {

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
  // Reads an array, calling `read_item` at each element.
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

// parse, refusing the first object member, at any depth and in document order, whose key repeats
// an earlier key of its object: "duplicate field `<key>`" at that key. For documents read by
// looking members up in the tree, where readers that take the first and readers that take the
// last would disagree.
Result<Value> parse_unique(std::string_view document);

}  // namespace zelku::json
