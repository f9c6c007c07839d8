/*
 * Checks the app description the shell builds from the launcher configuration: the exact security
 * policy text and how script hashes are spliced into it, the fixed window and updater settings
 * given by the embedded configuration, the leaner result when the configuration has no release
 * server or update block, and that the package identity's version equals ZELKU_APP_VERSION.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/launcher_config.hpp"
#include "shell/app_config.hpp"
#include "shell/app_context.hpp"

namespace {

TEST(AppConfig, PolicyTextIsExact) {
  // The first argument is added to img-src and the second to connect-src after ipc:, with every
  // other directive fixed.
  EXPECT_EQ(zelku::content_security_policy("https://releases.example.games", "zelku://localhost"),
            "default-src 'self'; img-src 'self' data: https://releases.example.games; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc: "
            "zelku://localhost; object-src 'none'; frame-src 'none'");
  // New sources go after the existing script-src values, and the directives on either side come
  // back unchanged.
  EXPECT_EQ(zelku::policy_with_script_sources("a; script-src 'self'; b", {"'sha256-x='"}),
            "a; script-src 'self' 'sha256-x='; b");
}

TEST(AppConfig, ShippedConfigurationGivesTheFixedDescription) {
  zelku::AppConfig app = zelku::build_app_config(zelku::embedded_launcher_config());
  EXPECT_EQ(app.product_name, "Myrrow Zelku");
  EXPECT_EQ(app.version, ZELKU_APP_VERSION);
  EXPECT_EQ(app.identifier, "games.myrrowzelku.launcher");
  EXPECT_EQ(app.development_address, "http://localhost:1420/");
  EXPECT_EQ(app.security_policy,
            "default-src 'self'; img-src 'self' data: https://releases.myrrowzelku.games; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc: "
            "zelku://localhost; object-src 'none'; frame-src 'none'");
  ASSERT_EQ(app.windows.size(), 1u);
  const zelku::MainWindowConfig& window = app.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.initial_size, (zelku::LogicalSize{1180, 780}));
  EXPECT_EQ(window.minimum_size, (zelku::LogicalSize{780, 640}));
  EXPECT_FALSE(window.decorations);
  EXPECT_FALSE(window.developer_tools);
  EXPECT_FALSE(window.zoom_shortcuts);
  EXPECT_EQ(window.background, (zelku::Rgba{0x0c, 0x10, 0x16, 0xff}));

  ASSERT_EQ(app.plugin_settings.size(), 1u);
  EXPECT_EQ(app.plugin_settings[0].first, "updater");
  const std::string& settings = app.plugin_settings[0].second;
  // Only the start and end of the updater settings are fixed, because the public key sits between
  // them.
  EXPECT_TRUE(settings.starts_with(
      R"({"endpoints":["https://releases.myrrowzelku.games/launcher/latest.json"],"pubkey":")"));
  EXPECT_TRUE(settings.ends_with(R"(","windows":{"installMode":"passive"}})"));
}

TEST(AppConfig, ConfigurationWithoutReleaseServerOrUpdatesLeavesThemOut) {
  // A minimal configuration with no releaseBaseUrl leaves img-src without an extra origin and
  // gives no updater settings.
  zelku::AppConfig app = zelku::build_app_config(R"({"id":"g","channel":"c","platforms":{}})");
  EXPECT_TRUE(
      app.security_policy.starts_with("default-src 'self'; img-src 'self' data:; style-src"));
  EXPECT_TRUE(app.plugin_settings.empty());
  // An origin keeps a port that is not the scheme's default.
  EXPECT_EQ(
      zelku::release_origin_of(
          R"({"id":"g","channel":"c","platforms":{},"releaseBaseUrl":"https://127.0.0.1:8443/game/"})"),
      "https://127.0.0.1:8443");
}

TEST(AppConfig, PackageVersionIsTheApplicationsVersion) {
  zelku::PackageIdentity package = zelku::build_package_identity();
  // The version is rebuilt as "major.minor.patch" and must equal the macro, with no pre-release
  // part, so the macro must be three plain numbers.
  const std::string text = std::to_string(package.version.major) + "." +
                           std::to_string(package.version.minor) + "." +
                           std::to_string(package.version.patch);
  EXPECT_EQ(text, ZELKU_APP_VERSION);
  EXPECT_TRUE(package.version.prerelease.empty());
  EXPECT_EQ(package.package_name, "zelku-launcher");
}

}  // namespace
