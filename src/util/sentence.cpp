/*
 * Fills the "{}" holes of a sentence from left to right.
 */
#include "util/sentence.hpp"

namespace zelku {

std::string fill_in(std::string_view sentence, std::initializer_list<std::string_view> values) {
  constexpr std::string_view hole = "{}";
  std::string text;
  auto value = values.begin();
  std::size_t from = 0;
  // Stops when either the holes or the values run out: fill_in("a {} b {}", {"x"}) gives "a x b
  // {}", and extra values are dropped.
  for (std::size_t at = sentence.find(hole); at != std::string_view::npos && value != values.end();
       at = sentence.find(hole, from)) {
    text.append(sentence, from, at - from).append(*value++);
    from = at + hole.size();
  }
  text.append(sentence, from);
  return text;
}

}  // namespace zelku
