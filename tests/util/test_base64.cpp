/*
 * Checks base64 decoding and encoding against fixed vectors and with a round trip over every byte
 * value at each length remainder. Also checks that non-canonical text is refused with a message
 * naming the fault and its offset.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/base64.hpp"

namespace zelku {
namespace {

struct Pair {
  std::string bytes;
  std::string text;
};

TEST(Base64, DecodesAndEncodesTheStandardVectors) {
  // Each pair is checked both ways: the text decodes to the bytes, and the bytes encode back to
  // the same text.
  const Pair vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},  // both symbols beyond the letters and digits
      {std::string("\0\0", 2), "AAA="},
  };
  for (const Pair& pair : vectors) {
    auto decoded = decode_base64(pair.text);
    ASSERT_TRUE(decoded.ok()) << pair.text << ": " << decoded.error().render();
    EXPECT_EQ(*decoded, pair.bytes) << pair.text;
    EXPECT_EQ(encode_base64(pair.bytes), pair.text);
  }
}

TEST(Base64, RoundTripsEveryByteAtEveryRemainder) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Lengths 250 to 256 cover each remainder modulo 3 at least twice (250 gives 1, 251 gives 2, 252
  // gives 0, and so on). Taking the tail keeps byte 255 in every part.
  for (std::size_t length = 250; length <= 256; ++length) {
    const std::string part = bytes.substr(256 - length);
    auto decoded = decode_base64(encode_base64(part));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, part);
  }
}

struct Refusal {
  const char* text;
  const char* message;
};

TEST(Base64, RefusesEveryNonCanonicalText) {
  // Texts whose length is not a multiple of four fail on the length alone. The rest fail at their
  // first bad character, with its offset counted from 0; in Zg==Zm9v the first "=" sits at offset
  // 2.
  const Refusal cases[] = {
      {"Zg", "Invalid base64 input length 2"},   // "=" completion missing
      {"Zg=", "Invalid base64 input length 3"},  // one "=" short
      {"Zm9vYg", "Invalid base64 input length 6"},
      {"Zg===", "Invalid base64 input length 5"},          // surplus "="
      {"Z===", "Invalid base64 padding `=` at offset 1"},  // three "=" in a group of four
      {"====", "Invalid base64 padding `=` at offset 0"},
      {"Zg=A", "Invalid base64 padding `=` at offset 2"},  // "=" before the end
      {"Zg==Zm9v", "Invalid base64 padding `=` at offset 2"},
      {"Zh==", "Invalid last base64 symbol `h` at offset 1"},  // non-zero surplus bits
      {"Zm9=", "Invalid last base64 symbol `9` at offset 2"},
      {"Zm-_", "Invalid base64 symbol `-` at offset 2"},        // URL-safe alphabet
      {"Zm9v\nYg=", "Invalid base64 symbol 0x0a at offset 4"},  // line break
      {"Zm9v Yg=", "Invalid base64 symbol 0x20 at offset 4"},
      {"Zm\xc3\xa9", "Invalid base64 symbol 0xc3 at offset 2"},
  };
  // The rendered message must match exactly, so any change in wording breaks these cases.
  for (const Refusal& refusal : cases) {
    auto decoded = decode_base64(refusal.text);
    ASSERT_FALSE(decoded.ok()) << refusal.text;
    EXPECT_EQ(decoded.error().render(), refusal.message) << refusal.text;
  }
}

}  // namespace
}  // namespace zelku
