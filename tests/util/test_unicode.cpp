#include <gtest/gtest.h>

#include "util/unicode.hpp"

namespace zelku {
namespace {

TEST(Nfc, AcceptsComposedTextAndRefusesDecomposedOrInvalid) {
  EXPECT_TRUE(is_nfc(""));
  EXPECT_TRUE(is_nfc("plain/ascii.txt"));
  EXPECT_TRUE(is_nfc("caf\xc3\xa9"));    // é precomposed
  EXPECT_FALSE(is_nfc("cafe\xcc\x81"));  // e + combining acute
  EXPECT_FALSE(is_nfc("\xe2\x84\xab"));  // ANGSTROM SIGN has the singleton decomposition Å
  EXPECT_TRUE(is_nfc("\xea\xb0\x80"));   // Hangul syllable GA
  EXPECT_FALSE(is_nfc("\xe1\x84\x80\xe1\x85\xa1"));  // its conjoining jamo
  EXPECT_FALSE(is_nfc("a\xff"));                     // not UTF-8
  EXPECT_TRUE(is_nfc(std::string("a\0b", 3)));       // NUL is a character like any other

  EXPECT_EQ(*to_nfc("cafe\xcc\x81"), "caf\xc3\xa9");
  EXPECT_FALSE(to_nfc("\xc0\xaf").has_value());
}

struct Lowering {
  const char* text;
  const char* lower;
};

TEST(Lowercase, AppliesTheFullDefaultMapping) {
  const Lowering cases[] = {
      {"Game/DATA.pak", "game/data.pak"},
      {"STRASSE", "strasse"},
      {"Stra\xc3\x9f"
       "e",
       "stra\xc3\x9f"
       "e"},                      // ß stays ß: lowercasing, not folding
      {"\xc4\xb0", "i\xcc\x87"},  // İ becomes i + combining dot above
      {"D\xc4\xb0R", "di\xcc\x87r"},
      {"\xe1\xba\x9e", "\xc3\x9f"},                              // capital sharp s
      {"\xe2\x85\xab", "\xe2\x85\xbb"},                          // roman numeral twelve
      {"\xd0\x9c\xd0\x98\xd0\xa0", "\xd0\xbc\xd0\xb8\xd1\x80"},  // МИР
      {"\xe1\xbe\x88", "\xe1\xbe\x80"},                          // Greek with prosgegrammeni
      {"A\xff"
       "B",
       "a\xff"
       "b"},  // invalid bytes kept
  };
  for (const Lowering& c : cases) EXPECT_EQ(to_lowercase(c.text), c.lower) << c.text;
}

TEST(Lowercase, CapitalSigmaIsFinalOnlyAtTheEndOfAWord) {
  const Lowering cases[] = {
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},  // ΟΔΟΣ -> οδος
      {"\xce\xa3", "\xcf\x83"},                  // alone: no cased letter before it
      {"\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},  // at the start of a word
      {"A\xce\xa3/B", "a\xcf\x82/b"},            // "/" ends the word
      {"A\xce\xa3 B", "a\xcf\x82 b"},
      {"A\xce\xa3.TXT", "a\xcf\x83.txt"},          // "." is case-ignorable, a letter follows
      {"A\xce\xa3.", "a\xcf\x82."},                // ... but nothing cased follows here
      {"A'\xce\xa3", "a'\xcf\x82"},                // an apostrophe before it is skipped
      {"1\xce\xa3", "1\xcf\x83"},                  // a digit is not cased
      {"A\xcc\x81\xce\xa3", "a\xcc\x81\xcf\x82"},  // combining mark skipped backwards
  };
  for (const Lowering& c : cases) EXPECT_EQ(to_lowercase(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace zelku
