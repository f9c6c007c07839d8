// change_install_folder through the harness: the bridge's argument text, the busy flag on every
// path, the picker's caption, the "moving" events and the switch to the new folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/install_state.hpp"
#include "shell/folder_choice.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::rejected;
using test::resolved;

const std::string kVersion = std::string(64, 'd') + "-18a2b3c4d5e6f708";

class InstallFolderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    builder_.add_executable().add_file("data/level.bin", test::random_bytes(50'000, 5));
    release_ = builder_.build();
    test::lay_out_installed_version(library() / "versions" / kVersion, release_);
    ASSERT_TRUE(save_install_state(library(), {.current = Installed{kVersion, "1.0.0", 1},
                                               .previous = std::nullopt,
                                               .highestSequence = 1}));
    fs::create_directories(dir_ / "elsewhere");
    state_ = harness_.manage_state(dir_ / "data", library(),
                                   builder_.release_config("https://127.0.0.1:9/"));
  }

  fs::path library() const { return dir_ / "data" / "library"; }
  std::string status_of(const fs::path& root) const {
    return "{\"installed\":\"1.0.0\",\"installPath\":\"" + root.string() +
           "\",\"configured\":true,\"platform\":\"linux-x86_64\",\"running\":false}";
  }

  test::TempDir dir_;
  test::ReleaseBuilder builder_{dir_ / "server"};
  test::BuiltRelease release_;
  CommandHarness harness_;
  std::shared_ptr<LauncherState> state_;
};

TEST_F(InstallFolderCommand, MovesAndReportsTheNewFolder) {
  harness_.app->set_picker([&](const std::string&) -> Result<std::optional<fs::path>> {
    return std::optional<fs::path>(dir_ / "elsewhere");
  });
  const fs::path moved = dir_ / "elsewhere" / "myrrowzelku";
  EXPECT_EQ(harness_.call("change_install_folder", R"({"title":"Choose where to keep the game"})"),
            resolved(status_of(moved)));
  EXPECT_EQ(harness_.app->picker_titles(),
            std::vector<std::string>{"Choose where to keep the game"});
  const std::vector<std::string> events = harness_.app->events_named("install-progress");
  ASSERT_EQ(events.size(), release_.manifest.files.size() + 1);
  EXPECT_NE(events.back().find("\"phase\":\"moving\""), std::string::npos);
  EXPECT_FALSE(state_->operation_running->load());
  // Later commands work on the new folder.
  EXPECT_EQ(harness_.call("get_status"), resolved(status_of(moved)));
}

TEST_F(InstallFolderCommand, RefusalsAndCancelReleaseTheBusyFlag) {
  EXPECT_EQ(harness_.call("change_install_folder", "{}"),
            rejected("invalid args `title` for command `change_install_folder`: command "
                     "change_install_folder missing required key title"));
  EXPECT_EQ(harness_.call("change_install_folder", R"({"title":7})").ok, false);

  state_->operation_running->store(true);
  EXPECT_EQ(harness_.call("change_install_folder", R"({"title":"t"})"),
            rejected("Another operation is already running."));
  state_->operation_running->store(false);
  EXPECT_TRUE(harness_.app->picker_titles().empty());

  // The picker is cancelled unless scripted.
  EXPECT_EQ(harness_.call("change_install_folder", R"({"title":"t"})"), resolved("null"));
  EXPECT_FALSE(state_->operation_running->load());

  // The window's picker answers so for an accepted location without a local path.
  harness_.app->set_picker(
      [](const std::string&) { return folder_choice(/*accepted=*/true, /*local_path=*/nullptr); });
  EXPECT_EQ(harness_.call("change_install_folder", R"({"title":"t"})"),
            rejected("The chosen folder is not a local folder. Choose a folder on this computer."));
  EXPECT_FALSE(state_->operation_running->load());
  EXPECT_FALSE(fs::exists(library() / "launcher.log")) << "picker outcomes are not logged";
  EXPECT_EQ(harness_.call("get_status"), resolved(status_of(library())));
}

}  // namespace
}  // namespace zelku
