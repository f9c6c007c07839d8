/*
 * Decodes and encodes standard base64 through a 256-entry table, built at compile time from the
 * alphabet, that maps each byte to its 6-bit value or to a marker for non-symbols. Decoding counts
 * the trailing "=" first, folds four symbols at a time into a 24-bit group that yields three
 * bytes, then finishes a short last group from what remains in the accumulator. Encoding takes
 * three bytes at a time and completes the tail with "=", leaving zero surplus bits so the decoder
 * accepts its output.
 */
#include "util/base64.hpp"

#include <array>
#include <cstdint>

#include "util/hex.hpp"
#include "util/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_a_symbol = 0xff;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(not_a_symbol);
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
  return values;
}
constexpr std::array<std::uint8_t, 256> symbol_values = make_symbol_values();

LauncherError symbol_fault(std::string_view sentence, char c, std::size_t offset) {
  return LauncherError(fill_in(sentence, {describe_byte(c), std::to_string(offset)}));
}

// The number of "=" that complete the last group (0, 1 or 2); any further "=" is judged where
// it stands.
std::size_t completion_length(std::string_view text) {
  std::size_t count = 0;
  while (count < 2 && count < text.size() && text[text.size() - 1 - count] == '=') ++count;
  return count;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return LauncherError(fill_in(kInvalidBase64Length, {std::to_string(text.size())}));
  }
  const std::size_t completion = completion_length(text);
  const std::size_t symbols = text.size() - completion;

  // Sized for full groups and cut down at the end; for example "QQ==" reserves 3 bytes and keeps
  // 1.
  std::string bytes(text.size() / 4 * 3, '\0');
  std::size_t out = 0;
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    const std::uint8_t value = symbol_values[static_cast<unsigned char>(text[i])];
    if (value == not_a_symbol) {
      if (text[i] == '=') return symbol_fault(kInvalidBase64Padding, text[i], i);
      return symbol_fault(kInvalidBase64Symbol, text[i], i);
    }
    group = (group << 6) | value;
    // The group is reset after every fourth symbol, so after the loop it holds only the 2 or 3
    // symbols of a completed last group.
    if (i % 4 == 3) {
      bytes[out++] = static_cast<char>(group >> 16);
      bytes[out++] = static_cast<char>(group >> 8);
      bytes[out++] = static_cast<char>(group);
      group = 0;
    }
  }

  if (completion > 0) {
    // The last symbol's low bits lie beyond the decoded bytes: 4 of them before "==", 2 before "=".
    const std::size_t last = symbols - 1;
    const std::uint8_t surplus_mask = completion == 2 ? 0x0f : 0x03;
    if ((symbol_values[static_cast<unsigned char>(text[last])] & surplus_mask) != 0) {
      return symbol_fault(kInvalidLastBase64Symbol, text[last], last);
    }
    if (completion == 2) {
      // Two symbols give 12 bits, of which the low 4 are surplus: "QQ==" has Q = 16, group = 16 <<
      // 6 | 16 = 1040, and 1040 >> 4 = 65, the byte "A".
      bytes[out++] = static_cast<char>(group >> 4);
    } else {
      // Three symbols give 18 bits; the char casts keep the low 8 bits of each shift, dropping the
      // 2 surplus bits.
      bytes[out++] = static_cast<char>(group >> 10);
      bytes[out++] = static_cast<char>(group >> 2);
    }
  }
  bytes.resize(out);
  return bytes;
}

std::string encode_base64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
    text.push_back(alphabet[group >> 18]);
    text.push_back(alphabet[(group >> 12) & 0x3f]);
    text.push_back(alphabet[(group >> 6) & 0x3f]);
    text.push_back(alphabet[group & 0x3f]);
  }
  const std::size_t rest = bytes.size() - i;
  // The missing low bytes are zero, so the last emitted symbol carries no surplus bits, as
  // decode_base64 requires.
  if (rest == 1) {
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    text.push_back(alphabet[group >> 18]);
    text.push_back(alphabet[(group >> 12) & 0x3f]);
    text.append("==");
  } else if (rest == 2) {
    const std::uint32_t group =
        static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    text.push_back(alphabet[group >> 18]);
    text.push_back(alphabet[(group >> 12) & 0x3f]);
    text.push_back(alphabet[(group >> 6) & 0x3f]);
    text.push_back('=');
  }
  return text;
}

}  // namespace zelku
