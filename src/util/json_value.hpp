// The JSON document tree: what `parse` gives and what the tree readers take. Every value remembers
// where it stands in the text, so a fault found after parsing still names its line and column.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
  std::vector<Member> members;  // in document order; duplicate keys are kept
};

struct Member {
  std::string key;
  Position key_end;  // after the key's closing quotation mark
  Value value;
};

}  // namespace zelku::json
