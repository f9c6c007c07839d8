/*
 * Converts between bytes and hexadecimal text. decode_hex reads digit pairs of either case through
 * hex_digit_value and reports a bad character using describe_byte and its offset. encode_hex
 * writes lower case from a fixed digit table, and the two is_ checks test text for that lower-case
 * form.
 */
#include "util/hex.hpp"

#include <cstdio>

#include "util/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {

std::string describe_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Only 0x21 to 0x7e print as themselves, so a space shows as 0x20.
  if (byte >= 0x21 && byte <= 0x7e) return std::string("`") + c + "`";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02x", byte);
  return buffer;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return LauncherError(std::string(kOddHexDigits));
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int value = hex_digit_value(text[i]);
    if (value < 0) {
      return LauncherError(
          fill_in(kInvalidHexCharacter, {describe_byte(text[i]), std::to_string(i)}));
    }
    // An even index sets the high nibble and the odd index after it ORs in the low one: for "aF",
    // bytes[0] becomes 0xa0, then 0xaf.
    bytes[i / 2] = static_cast<std::uint8_t>(i % 2 == 0 ? value << 4 : bytes[i / 2] | value);
  }
  return bytes;
}

std::string encode_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}

bool is_lower_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_sha256_hex(std::string_view text) { return text.size() == 64 && is_lower_hex(text); }

}  // namespace zelku
