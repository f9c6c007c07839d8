#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/launcher_config.hpp"
#include "core/launcher_state.hpp"
#include "core/library_location.hpp"
#include "core/setup.hpp"
#include "platform/platform_key.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

constexpr const char* MINIMAL = R"({"id":"g","channel":"c","platforms":{}})";

class SetupTest : public ::testing::Test {
 protected:
  zelku::DataDirLookup lookup() {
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
  EXPECT_EQ(app.state<zelku::GameLinks>()->url(zelku::GameLink::shop),
            "https://myrrowzelku.games/");
  ASSERT_NE(app.state<zelku::NewsConfig>(), nullptr);
  EXPECT_TRUE(app.state<zelku::NewsConfig>()->feedUrl);

  auto state = app.state<zelku::LauncherState>();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->data_dir, data);
  EXPECT_FALSE(state->operation_running->load());
  EXPECT_FALSE(state->release_check_running->load());
  EXPECT_FALSE(state->launcher_check_running->load());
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
  for (const char* document :
       {MINIMAL, R"({"id":"g","channel":"c","platforms":{},"launcherUpdate":null})"}) {
    zelku::AppRegistry fresh;
    ASSERT_TRUE(zelku::setup_launcher(fresh, document, lookup())) << document;
    EXPECT_FALSE(fresh.has_plugin("updater"));
    ASSERT_NE(fresh.state<zelku::NewsConfig>(), nullptr);
    EXPECT_FALSE(fresh.state<zelku::NewsConfig>()->feedUrl);
    EXPECT_FALSE(fresh.state<zelku::GameLinks>()->links);
  }
}

TEST_F(SetupTest, SavedLibraryFolderBecomesTheContextRoot) {
  fs::create_directories(data);
  fs::create_directory(dir / "games");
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
  std::ofstream(data / zelku::LOCATION_FILE_NAME) << R"({"path":"games"})";
  zelku::Status status = zelku::setup_launcher(app, MINIMAL, lookup());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().render(), zelku::kInvalidPreference);
  EXPECT_NE(app.state<zelku::GameLinks>(), nullptr);
  EXPECT_NE(app.state<zelku::NewsConfig>(), nullptr);
  EXPECT_EQ(app.state<zelku::LauncherState>(), nullptr);
}

TEST_F(SetupTest, DataFolderLookupErrorIsReturned) {
  zelku::Status status = zelku::setup_launcher(
      app, MINIMAL, []() -> zelku::Result<fs::path> { return zelku::LauncherError("no home"); });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().render(), "no home");
}

TEST(AppRegistry, FirstRegistrationOfATypeWins) {
  zelku::AppRegistry app;
  EXPECT_TRUE(app.manage(std::make_shared<zelku::NewsConfig>(zelku::NewsConfig{"first"})));
  EXPECT_FALSE(app.manage(std::make_shared<zelku::NewsConfig>(zelku::NewsConfig{"second"})));
  EXPECT_EQ(app.state<zelku::NewsConfig>()->feedUrl, "first");
  EXPECT_EQ(app.state<zelku::GameLinks>(), nullptr);

  EXPECT_TRUE(app.add_plugin("updater"));
  EXPECT_FALSE(app.add_plugin("updater"));
}
