#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "util/sha256.hpp"

namespace zelku {
namespace {

constexpr const char* empty_digest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* abc_digest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256, MatchesTheStandardVectors) {
  EXPECT_EQ(sha256_hex(""), empty_digest);
  EXPECT_EQ(sha256_hex("abc"), abc_digest);
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesHashLikeTheWholeAndTheHasherIsReusable) {
  const std::string text(100'003, 'x');
  Sha256 hasher;
  for (std::size_t offset = 0; offset < text.size(); offset += 4096) {
    hasher.update(std::string_view(text).substr(offset, 4096));
  }
  EXPECT_EQ(hasher.finish_hex(), sha256_hex(text));

  hasher.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("ab"), 2));
  hasher.update(std::span<const std::byte>(reinterpret_cast<const std::byte*>("c"), 1));
  EXPECT_EQ(hasher.finish_hex(), abc_digest);
  EXPECT_EQ(hasher.finish_hex(), empty_digest);
}

TEST(Sha256, MovedFromHasherStartsAfresh) {
  Sha256 first;
  first.update("ab");
  Sha256 second = std::move(first);
  second.update("c");
  EXPECT_EQ(second.finish_hex(), abc_digest);
  first.update("abc");  // NOLINT(bugprone-use-after-move): a moved-from hasher stays usable
  EXPECT_EQ(first.finish_hex(), abc_digest);
}

}  // namespace
}  // namespace zelku
