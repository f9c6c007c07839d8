/*
 * Tests setup_launcher, which reads a launcher configuration document and registers states and
 * plugins in an AppRegistry. The data folder comes from a DataDirLookup that the fixture points at
 * a temporary path. The cases cover the embedded configuration, minimal documents without
 * launcherUpdate, a saved library location, how far registration gets before each failure,
 * start-up removal of a recorded move leftover, and a failing lookup. AppRegistry's
 * first-registration-wins rule is checked on its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/launcher_config.hpp"
#include "core/launcher_state.hpp"
#include "core/library_location.hpp"
#include "core/move_record.hpp"
#include "core/setup.hpp"
#include "platform/platform_key.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

// A document with no links, news or launcherUpdate; the tests use it where only the data folder's
// contents should matter.
constexpr const char* MINIMAL = R"({"id":"g","channel":"c","platforms":{}})";

class SetupTest : public ::testing::Test {
 protected:
  zelku::DataDirLookup lookup() {
    // The lookup only reports the path and never creates it; the first test relies on the data
    // folder still being absent afterwards.
    return [this]() -> zelku::Result<fs::path> { return data; };
  }

  TempDir dir;
  fs::path data = dir / "data";
  zelku::AppRegistry app;
};

}  // namespace

TEST_F(SetupTest, ShippedConfigurationRegistersEverythingWithTheDefaultLibrary) {
  ASSERT_TRUE(zelku::setup_launcher(app, zelku::embedded_launcher_config(), lookup()));

  EXPECT_TRUE(app.has_plugin("updater"));
  ASSERT_NE(app.state<zelku::GameLinks>(), nullptr);
  // The link URL comes from the embedded configuration, not from anything written to the data
  // folder.
  EXPECT_EQ(app.state<zelku::GameLinks>()->url(zelku::GameLink::shop),
            "https://myrrowzelku.games/");
  ASSERT_NE(app.state<zelku::NewsConfig>(), nullptr);
  EXPECT_TRUE(app.state<zelku::NewsConfig>()->feedUrl);

  auto state = app.state<zelku::LauncherState>();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->data_dir, data);
  // All three running flags start false in a fresh state.
  EXPECT_FALSE(state->operation_running->load());
  EXPECT_FALSE(state->release_check_running->load());
  EXPECT_FALSE(state->launcher_check_running->load());
  // The context is built from the state on request; with no saved location its root is the
  // "library" folder inside the data folder.
  auto context = zelku::snapshot_context(*state);
  ASSERT_TRUE(context) << context.error().render();
  EXPECT_EQ(context->root, data / "library");
  EXPECT_EQ(context->platform, zelku::build_platform_key());
  EXPECT_EQ(context->platform, "linux-x86_64");
  EXPECT_NE(context->http_client, nullptr);
  EXPECT_EQ(context->config.id, "myrrowzelku");
  // Neither the data folder nor the library is created at start-up.
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(SetupTest, NoUpdaterPluginWithoutLauncherUpdate) {
  // An explicit null launcherUpdate behaves the same as an absent one: no updater plugin is
  // registered.
  for (const char* document :
       {MINIMAL, R"({"id":"g","channel":"c","platforms":{},"launcherUpdate":null})"}) {
    zelku::AppRegistry fresh;
    ASSERT_TRUE(zelku::setup_launcher(fresh, document, lookup())) << document;
    EXPECT_FALSE(fresh.has_plugin("updater"));
    ASSERT_NE(fresh.state<zelku::NewsConfig>(), nullptr);
    EXPECT_FALSE(fresh.state<zelku::NewsConfig>()->feedUrl);
    // No links or news feed were given, yet both states are still registered, holding empty
    // values.
    EXPECT_FALSE(fresh.state<zelku::GameLinks>()->links);
  }
}

TEST_F(SetupTest, SavedLibraryFolderBecomesTheContextRoot) {
  fs::create_directories(data);
  fs::create_directory(dir / "games");
  // The saved location is a JSON object holding an absolute path to an existing folder.
  std::ofstream(data / zelku::LOCATION_FILE_NAME)
      << "{\"path\":\"" << (dir / "games").string() << "\"}";
  ASSERT_TRUE(zelku::setup_launcher(app, MINIMAL, lookup()));
  auto context = zelku::snapshot_context(*app.state<zelku::LauncherState>());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->root, dir / "games");
}

TEST_F(SetupTest, FailuresStopAtTheirStepAndKeepEarlierRegistrations) {
  // A bad link name fails before anything is registered.
  ASSERT_FALSE(zelku::setup_launcher(
      app, R"({"id":"g","channel":"c","platforms":{},"links":{"blog":null}})", lookup()));
  EXPECT_EQ(app.state<zelku::GameLinks>(), nullptr);

  // A bad preference fails after links and news were registered, without a launcher state.
  fs::create_directories(data);
  // A relative path in the saved location is refused as kInvalidPreference.
  std::ofstream(data / zelku::LOCATION_FILE_NAME) << R"({"path":"games"})";
  zelku::Status status = zelku::setup_launcher(app, MINIMAL, lookup());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().render(), zelku::kInvalidPreference);
  // Links and news are registered before the preference is read, so they survive the failure while
  // the launcher state does not.
  EXPECT_NE(app.state<zelku::GameLinks>(), nullptr);
  EXPECT_NE(app.state<zelku::NewsConfig>(), nullptr);
  EXPECT_EQ(app.state<zelku::LauncherState>(), nullptr);
}

// The start goes on while the leftover of a move that never finished is removed beside it; a
// record that names anything else, here the saved library itself, removes nothing.
TEST_F(SetupTest, RemovesTheRecordedLeftoverOfAnEndedMoveWithoutFailingTheStart) {
  const fs::path leftover = dir / "parent" / ".zelku-move-aB3xY9";
  // Saved as the library yet named in the leftover's shape, so only the library check can stop its
  // removal.
  const fs::path library = dir / ".zelku-move-Lib123";
  fs::create_directories(leftover / "versions");
  std::ofstream(leftover / "versions" / "partial") << "copy";
  fs::create_directories(library / "versions");
  fs::create_directories(data);
  std::ofstream(data / zelku::LOCATION_FILE_NAME) << R"({"path":")" << library.string() << R"("})";

  // First the true leftover, then the library itself, each recorded into a fresh registry.
  for (const fs::path& recorded : {leftover, library}) {
    std::ofstream(data / zelku::MOVE_RECORD_FILE_NAME) << recorded.string();
    zelku::AppRegistry fresh;
    ASSERT_TRUE(zelku::setup_launcher(fresh, MINIMAL, lookup()));
    // The removal has ended once it lets go of the permit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms for up to 60 seconds. The loop also ends on timeout, so the try_acquire
    // after it tells a free permit from a timeout.
    while (!zelku::MoveRecordPermit::try_acquire() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(zelku::MoveRecordPermit::try_acquire()) << "the removal never let go of its permit";
    // In both passes the record goes, whether or not its folder was removed.
    EXPECT_FALSE(fs::exists(data / zelku::MOVE_RECORD_FILE_NAME)) << recorded;
  }
  EXPECT_FALSE(fs::exists(leftover));
  // Only the leftover goes; its parent stays, and so does the saved library.
  EXPECT_TRUE(fs::exists(dir / "parent"));
  EXPECT_TRUE(fs::is_directory(library / "versions"));
}

TEST_F(SetupTest, DataFolderLookupErrorIsReturned) {
  zelku::Status status = zelku::setup_launcher(
      app, MINIMAL, []() -> zelku::Result<fs::path> { return zelku::LauncherError("no home"); });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().render(), "no home");
}

TEST(AppRegistry, FirstRegistrationOfATypeWins) {
  zelku::AppRegistry app;
  // manage returns true for the first object of a type and false afterwards, keeping the first
  // object's value.
  EXPECT_TRUE(app.manage(std::make_shared<zelku::NewsConfig>(zelku::NewsConfig{"first"})));
  EXPECT_FALSE(app.manage(std::make_shared<zelku::NewsConfig>(zelku::NewsConfig{"second"})));
  EXPECT_EQ(app.state<zelku::NewsConfig>()->feedUrl, "first");
  EXPECT_EQ(app.state<zelku::GameLinks>(), nullptr);

  // add_plugin follows the same rule by name.
  EXPECT_TRUE(app.add_plugin("updater"));
  EXPECT_FALSE(app.add_plugin("updater"));
}
