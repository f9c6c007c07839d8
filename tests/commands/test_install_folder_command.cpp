// change_install_folder through the harness: the bridge's argument text, the busy flag on every
// path, the picker's caption, the "moving" events and the switch to the new folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/install_state.hpp"
#include "shell/folder_choice.hpp"
#include "support/command_harness.hpp"
#include "support/command_suite.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::rejected;
using test::resolved;

// A version directory name of 64 'd' characters, a dash and 16 hex digits.
const std::string kVersion = std::string(64, 'd') + "-18a2b3c4d5e6f708";

class InstallFolderCommand : public test::CommandSuite {
 protected:
  // Lays out an installed version 1.0.0 in the library and records it as current with highest
  // sequence 1, before the state is registered. It also creates the target folder the picker will
  // return.
  void SetUp() override {
    builder.add_executable().add_file("data/level.bin", test::random_bytes(50'000, 5));
    release_ = builder.build();
    test::lay_out_installed_version(root / "versions" / kVersion, release_);
    ASSERT_TRUE(save_install_state(root, {.current = Installed{kVersion, "1.0.0", 1},
                                          .previous = std::nullopt,
                                          .highestSequence = 1}));
    fs::create_directories(dir / "elsewhere");
    manage(builder.release_config("https://127.0.0.1:9/"));
  }

  test::BuiltRelease release_;
};

TEST_F(InstallFolderCommand, MovesAndReportsTheNewFolder) {
  // The picker offers dir/elsewhere; the command moves the library into a myrrowzelku folder
  // inside it.
  harness.app->set_picker([&](const std::string&) -> Result<std::optional<fs::path>> {
    return std::optional<fs::path>(dir / "elsewhere");
  });
  const fs::path moved = dir / "elsewhere" / "myrrowzelku";
  EXPECT_EQ(harness.call("change_install_folder", R"({"title":"Choose where to keep the game"})"),
            resolved(status_json("1.0.0", moved)));
  EXPECT_EQ(harness.app->picker_titles(),
            std::vector<std::string>{"Choose where to keep the game"});
  const std::vector<std::string> events = harness.app->events_named("install-progress");
  // One progress event per manifest file plus one more; the last one is in the moving phase.
  ASSERT_EQ(events.size(), release_.manifest.files.size() + 1);
  EXPECT_NE(events.back().find("\"phase\":\"moving\""), std::string::npos);
  EXPECT_FALSE(state->operation_running->load());
  // Later commands work on the new folder.
  EXPECT_EQ(harness.call("get_status"), resolved(status_json("1.0.0", moved)));
}

// A missing title gets the bridge's argument text; a numeric title is refused as well.
TEST_F(InstallFolderCommand, RefusalsAndCancelReleaseTheBusyFlag) {
  EXPECT_EQ(harness.call("change_install_folder", "{}"),
            rejected("invalid args `title` for command `change_install_folder`: command "
                     "change_install_folder missing required key title"));
  EXPECT_EQ(harness.call("change_install_folder", R"({"title":7})").ok, false);

  // Setting the flag by hand stands for a running operation. The refusal comes before the picker,
  // so no title is recorded.
  state->operation_running->store(true);
  EXPECT_EQ(harness.call("change_install_folder", R"({"title":"t"})"),
            rejected("Another operation is already running."));
  state->operation_running->store(false);
  EXPECT_TRUE(harness.app->picker_titles().empty());

  // The picker is cancelled unless scripted.
  EXPECT_EQ(harness.call("change_install_folder", R"({"title":"t"})"), resolved("null"));
  EXPECT_FALSE(state->operation_running->load());

  // The window's picker answers so for an accepted location without a local path.
  harness.app->set_picker(
      [](const std::string&) { return folder_choice(/*accepted=*/true, /*local_path=*/nullptr); });
  EXPECT_EQ(harness.call("change_install_folder", R"({"title":"t"})"),
            rejected("The chosen folder is not a local folder. Choose a folder on this computer."));
  EXPECT_FALSE(state->operation_running->load());
  // After every refusal or cancel the status still reports the old root.
  EXPECT_FALSE(fs::exists(root / "launcher.log")) << "picker outcomes are not logged";
  EXPECT_EQ(harness.call("get_status"), resolved(status_json("1.0.0", root)));
}

}  // namespace
}  // namespace zelku
