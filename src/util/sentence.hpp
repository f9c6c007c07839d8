// Sentences with holes. A sentence constant that carries values marks each with "{}" (for example
// "Release contains colliding file names: {}"), so the whole sentence stands in one place, as the
// page reads it, and the values are filled in when the error is made.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zelku {

// `sentence` with its holes filled by `values`, in order; values are inserted as they are, never
// searched for holes themselves.
std::string fill_in(std::string_view sentence, std::initializer_list<std::string_view> values);

}  // namespace zelku
