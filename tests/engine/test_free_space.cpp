/*
 * Checks install_space_needed and format_gigabytes. install_space_needed adds the manifest's total
 * bytes, the size of each distinct chunk digest once, and FREE_SPACE_MARGIN, and it fails on
 * overflow. format_gigabytes shows a byte count as gigabytes of 10^9 bytes, rounded to tenths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/free_space.hpp"
#include "engine/manifest.hpp"

namespace zelku::engine {
namespace {

TEST(FreeSpace, NeedCountsEachDistinctChunkOnceAndTheMargin) {
  Manifest manifest;
  manifest.totalBytes = 300;
  manifest.files.resize(2);
  auto chunk = [](std::string sha256) {
    Chunk made;
    made.sha256 = std::move(sha256);
    made.size = 100;
    return made;
  };
  manifest.files[0].chunks = {chunk("a"), chunk("b")};
  manifest.files[1].chunks = {chunk("a")};
  Result<std::uint64_t> need = install_space_needed(manifest);
  ASSERT_TRUE(need.ok());
  // Chunk "a" appears in both files but counts once, so the distinct chunk bytes are 100 + 100.
  EXPECT_EQ(*need, 300u + 200u + FREE_SPACE_MARGIN);

  // With the margin and 150 bytes of room left, the 200 distinct bytes push the sum 50 past
  // UINT64_MAX.
  manifest.totalBytes = UINT64_MAX - FREE_SPACE_MARGIN - 150;
  Result<std::uint64_t> overflow = install_space_needed(manifest);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().render(), "Release too large.");
}

TEST(FreeSpace, GigabytesAreRoundedToTheNearestTenth) {
  // 49,999,999 is just below 0.05 GB and rounds down, while 50,000,000 is exactly half and rounds
  // up. UINT64_MAX shows that the rounding does not overflow.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {20'100'000'000, "20.1"},      {0, "0.0"},
      {49'999'999, "0.0"},           {50'000'000, "0.1"},
      {19'950'000'000, "20.0"},      {134'217'728, "0.1"},
      {UINT64_MAX, "18446744073.7"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_gigabytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace zelku::engine
