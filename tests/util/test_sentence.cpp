#include <gtest/gtest.h>

#include "util/sentence.hpp"

namespace zelku {
namespace {

TEST(FillIn, FillsEachHoleInOrderAndLeavesTheValuesAlone) {
  EXPECT_EQ(fill_in("A game file is missing or damaged: {}. Use Repair files.", {"a/b.bin"}),
            "A game file is missing or damaged: a/b.bin. Use Repair files.");
  EXPECT_EQ(fill_in("HTTP status client error ({} {}) for url ({})", {"404", "", "https://x/"}),
            "HTTP status client error (404 ) for url (https://x/)");
  // A value that holds "{}" itself is not filled again.
  EXPECT_EQ(fill_in("{} then {}", {"{}", "x"}), "{} then x");
  EXPECT_EQ(fill_in("No hole.", {}), "No hole.");
}

}  // namespace
}  // namespace zelku
