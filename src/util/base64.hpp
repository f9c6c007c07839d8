// Canonical base64 (RFC 4648 standard alphabet): one accepted text for every byte string.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

// Decodes `text` into bytes. Refused, with the offset (from 0) where it applies: a length that is
// not a multiple of four, any character outside A-Z a-z 0-9 + / (whitespace, "-" and "_"
// included), "=" anywhere but as the one or two characters that complete the last group, and a
// last symbol that carries non-zero bits beyond the decoded bytes. The empty text is zero bytes.
Result<std::string> decode_base64(std::string_view text);

// The canonical text of `bytes`, completed with "=".
std::string encode_base64(std::string_view bytes);

}  // namespace zelku
