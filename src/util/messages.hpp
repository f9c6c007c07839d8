// The sentences of the text readers (URLs, base64, hexadecimal), byte for byte as they end up in
// the user's error details. "{}" marks a value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// URLs
inline constexpr std::string_view kRelativeUrlWithoutBase = "relative URL without a base";
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidIpv4Address = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6Address = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kInvalidInternationalDomain = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";

// Base64: the symbol (`x` or 0xNN) and its offset
inline constexpr std::string_view kInvalidBase64Length = "Invalid base64 input length {}";
inline constexpr std::string_view kInvalidBase64Symbol = "Invalid base64 symbol {} at offset {}";
inline constexpr std::string_view kInvalidBase64Padding = "Invalid base64 padding {} at offset {}";
inline constexpr std::string_view kInvalidLastBase64Symbol =
    "Invalid last base64 symbol {} at offset {}";

// Hexadecimal: the character (`x` or 0xNN) and its position
inline constexpr std::string_view kOddHexDigits = "Odd number of hexadecimal digits";
inline constexpr std::string_view kInvalidHexCharacter =
    "Invalid hexadecimal character {} at position {}";

}  // namespace zelku
