/*
 * Checks hex decoding in either letter case and refusals that name the fault and character
 * position. Also checks lower-case encoding with a round trip over all byte values, and the test
 * for a 64-digit lower-case digest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "util/hex.hpp"

namespace zelku {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DecodeHex, AcceptsEitherCaseAndMixedCase) {
  // An empty text decodes to no bytes, and the dereference expects success.
  EXPECT_EQ(*decode_hex(""), Bytes{});
  EXPECT_EQ(*decode_hex("00ff10"), (Bytes{0x00, 0xff, 0x10}));
  EXPECT_EQ(*decode_hex("ABcd"), (Bytes{0xab, 0xcd}));
  EXPECT_EQ(*decode_hex("aBCd"), (Bytes{0xab, 0xcd}));
}

struct Refusal {
  const char* text;
  const char* message;
};

TEST(DecodeHex, RefusesWithTheKindAndPosition) {
  const Refusal cases[] = {
      {"abc", "Odd number of hexadecimal digits"},
      // The length is judged before any character, so a bad character in an odd text is not named.
      {"zzz", "Odd number of hexadecimal digits"},
      {"0g", "Invalid hexadecimal character `g` at position 1"},
      {"00 1", "Invalid hexadecimal character 0x20 at position 2"},
      {"+0", "Invalid hexadecimal character `+` at position 0"},
      {"00\xc3\xa9", "Invalid hexadecimal character 0xc3 at position 2"},
      {"0x00", "Invalid hexadecimal character `x` at position 1"},
  };
  // In the expected messages, a space and non-ASCII bytes are named by their value in hex, while
  // other characters appear between backticks.
  for (const Refusal& refusal : cases) {
    auto decoded = decode_hex(refusal.text);
    ASSERT_FALSE(decoded.ok()) << refusal.text;
    EXPECT_EQ(decoded.error().render(), refusal.message) << refusal.text;
  }
}

TEST(EncodeHex, WritesLowerCaseAndRoundTrips) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = encode_hex(all);
  // Bytes 0 to 3 give 00010203, and the last two bytes, 254 and 255, give feff. At two digits per
  // byte the text is 512 characters long.
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(text.size() - 4), "feff");
  EXPECT_TRUE(is_lower_hex(text));
  EXPECT_EQ(*decode_hex(text), all);
}

TEST(Sha256Hex, AcceptsOnlySixtyFourLowerCaseDigits) {
  // Letters and digits both pass. A length of 63 or 65, an upper-case letter or a non-hex letter
  // each fail.
  const std::string digest(64, 'a');
  EXPECT_TRUE(is_sha256_hex(digest));
  EXPECT_TRUE(is_sha256_hex(std::string(64, '0')));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a')));
  EXPECT_FALSE(is_sha256_hex(std::string(65, 'a')));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "A"));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
  EXPECT_FALSE(is_sha256_hex(""));
}

}  // namespace
}  // namespace zelku
