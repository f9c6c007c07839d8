// Strict hexadecimal text: decoding that names the offending position, and lower-case encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace zelku {

// The value of one digit 0-9, a-f or A-F, or -1 for any other character.
int hex_digit_value(char c);

// Pairs of digits 0-9, a-f or A-F (either case, also mixed). An odd number of characters is
// refused before any character is looked at; then the first non-digit is refused with its
// position (a byte offset from 0).
Result<std::vector<std::uint8_t>> decode_hex(std::string_view text);

// A byte as the decoders' faults show it: printable ASCII as `x`, anything else as 0xNN.
std::string describe_byte(char c);

// Lower-case hexadecimal text of `bytes`.
std::string encode_hex(std::span<const std::uint8_t> bytes);

// True when every character is 0-9 or a-f (the form of the manifest's digests).
bool is_lower_hex(std::string_view text);

// A SHA-256 digest text as manifests write it: exactly 64 characters of 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

}  // namespace zelku
