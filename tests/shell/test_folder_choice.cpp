// The picker's answer: a cancel is nothing, an accepted local folder is its path, and an accepted
// entry without a local path is the picker's error, never mistaken for a cancel.
#include <gtest/gtest.h>

#include <string>

#include "shell/folder_choice.hpp"
#include "shell/messages.hpp"

namespace zelku {
namespace {

TEST(FolderChoice, CancelPathOrError) {
  struct Case {
    const char* name;
    bool accepted;
    const char* local_path;
    std::optional<std::string> chosen;  // the path when the answer is a folder
    std::optional<std::string> error;   // the text when it is an error
  };
  const Case cases[] = {
      {"cancelled", false, nullptr, std::nullopt, std::nullopt},
      {"closed with a folder still selected", false, "/home/player", std::nullopt, std::nullopt},
      {"a local folder", true, "/media/games disk", "/media/games disk", std::nullopt},
      {"a location without a local path", true, nullptr, std::nullopt,
       std::string(kChosenFolderNotLocal)},
  };
  for (const Case& c : cases) {
    const FolderChoice choice = folder_choice(c.accepted, c.local_path);
    if (c.error) {
      ASSERT_FALSE(choice.ok()) << c.name;
      EXPECT_EQ(choice.error().render(), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(choice.ok()) << c.name << ": " << choice.error().render();
    EXPECT_EQ(choice->has_value(), c.chosen.has_value()) << c.name;
    if (c.chosen && *choice) {
      EXPECT_EQ((*choice)->string(), *c.chosen) << c.name;
    }
  }
}

}  // namespace
}  // namespace zelku
