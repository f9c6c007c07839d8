// Unicode operations the release rules compare paths by: normalization form C and the full
// default lowercase mapping (utf8proc's data plus the rules its simple mapping lacks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelku {

// The NFC form of `text`; none when `text` is not valid UTF-8.
std::optional<std::string> to_nfc(std::string_view text);

// True when `text` is valid UTF-8 and byte for byte equal to its NFC form.
bool is_nfc(std::string_view text);

// The full default lowercase mapping: one character may become several (U+0130 becomes "i" and
// U+0307), and capital sigma becomes final sigma at the end of a word. No language-specific
// rules, no case folding beyond lowercasing. Bytes that are not valid UTF-8 are copied unchanged.
std::string to_lowercase(std::string_view text);

}  // namespace zelku

namespace zelku {

// Whether `text` holds a Unicode White_Space character (U+0009-U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) or a control character
// (U+0000-U+001F, U+007F-U+009F) anywhere. Bytes that are not UTF-8 count as such a character.
bool has_white_space_or_control(std::string_view text);

}  // namespace zelku
