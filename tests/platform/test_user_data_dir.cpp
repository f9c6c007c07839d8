/*
 * Checks how the user data folder is chosen. `xdg_data_home` takes XDG_DATA_HOME and HOME as
 * optional values. An absolute XDG value wins; otherwise an absolute home gets ".local/share"
 * appended; otherwise the result is the home-unknown error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/user_data_dir.hpp"

using Text = std::optional<std::string>;

TEST(XdgDataHome, FollowsTheXdgRule) {
  struct Case {
    Text xdg;
    Text home;
    Text expected;  // none: no home
  } cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg"},    {std::nullopt, "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},  {"relative/xdg", "/home/u", "/home/u/.local/share"},
      {"/data/xdg", std::nullopt, "/data/xdg"}, {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},         {std::nullopt, "not/absolute", std::nullopt},
  };
  // An empty expected value means the home-unknown error is wanted.
  for (const Case& c : cases) {
    auto found = zelku::xdg_data_home(c.xdg, c.home);
    if (c.expected) {
      ASSERT_TRUE(found) << *c.expected;
      EXPECT_EQ(found->string(), *c.expected);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().render(), zelku::kHomeUnknown);
    }
  }
}

// Reads the real environment, so only the last component and absoluteness can be checked.
TEST(LauncherDataDir, AppendsTheIdentifier) {
  auto dir = zelku::launcher_data_dir("games.myrrowzelku.launcher");
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->filename(), "games.myrrowzelku.launcher");
  EXPECT_TRUE(dir->is_absolute());
}
