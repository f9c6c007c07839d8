#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "shell/access_table.hpp"

namespace {

using zelku::PermissionManifest;

TEST(AccessTable, ManifestsHoldTheirEntriesInOrder) {
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"core", 0},    {"app", 32},      {"event", 8},  {"image", 10},   {"menu", 44},
      {"path", 16},   {"resources", 2}, {"tray", 24},  {"webview", 36}, {"window", 158},
      {"dialog", 10}, {"opener", 7},    {"updater", 8}};
  const auto& manifests = zelku::permission_manifests();
  ASSERT_EQ(manifests.size(), expected.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    SCOPED_TRACE(manifests[i].group);
    EXPECT_EQ(manifests[i].group, expected[i].first);
    EXPECT_EQ(manifests[i].entries.size(), expected[i].second);
    EXPECT_TRUE(std::is_sorted(manifests[i].entries.begin(), manifests[i].entries.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
    total += manifests[i].entries.size();
  }
  EXPECT_EQ(total, 355u);
  EXPECT_EQ(manifests[0].default_set,
            (std::vector<std::string>{"path:default", "event:default", "window:default",
                                      "webview:default", "app:default", "image:default",
                                      "resources:default", "menu:default", "tray:default"}));
  const PermissionManifest& opener = manifests[11];
  auto urls = std::find_if(opener.entries.begin(), opener.entries.end(),
                           [](const auto& e) { return e.name == "allow-default-urls"; });
  ASSERT_NE(urls, opener.entries.end());
  EXPECT_EQ(urls->url_scope,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(AccessTable, GrantsNinetySixCommandsToWindowMainOnly) {
  zelku::CommandAccessTable table = zelku::build_access_table();
  EXPECT_EQ(table.allowed.size(), 96u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.command_scopes);
  EXPECT_FALSE(table.global_scopes);

  std::map<std::string, int> per_group;
  for (const auto& [key, grants] : table.allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].app_pages_only);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_TRUE(zelku::is_shell_command(key)) << key;
    ++per_group[key.substr(0, key.find('.'))];
  }
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 8},
                                                   {"event", 4},
                                                   {"image", 5},
                                                   {"menu", 22},
                                                   {"path", 8},
                                                   {"resources", 1},
                                                   {"tray", 12},
                                                   {"webview", 4},
                                                   {"window", 32}}));
}

TEST(AccessTable, DecidesEachCallByCommandWindowAndPage) {
  zelku::CommandAccessTable table = zelku::build_access_table();
  struct Case {
    const char* key;
    const char* window;
    bool app_page;
    bool allowed;
  };
  const Case cases[] = {
      {"window.minimize", "main", true, true},
      {"window.toggle_maximize", "main", true, true},
      {"window.close", "main", true, true},
      {"window.start_dragging", "main", true, true},
      {"window.internal_toggle_maximize", "main", true, true},
      {"event.listen", "main", true, true},
      {"event.unlisten", "main", true, true},
      {"app.version", "main", true, true},
      {"window.hide", "main", true, false},
      {"window.set_size", "main", true, false},
      {"window.maximize", "main", true, false},
      {"window.minimize", "main", false, false},  // a page not served from the app's files
      {"window.minimize", "other", true, false},
      {"event.listen", "Main", true, false},
      {"get_status", "main", true, false},  // launcher commands are not in the table
  };
  for (const Case& c : cases)
    EXPECT_EQ(table.permits(c.key, c.window, c.app_page), c.allowed)
        << c.key << " from " << c.window << (c.app_page ? "" : " (outside page)");
}

TEST(AccessTable, RefusesEveryPluginCommand) {
  zelku::CommandAccessTable table = zelku::build_access_table();
  int plugin_commands = 0;
  for (const PermissionManifest& manifest : zelku::permission_manifests()) {
    if (manifest.group != "dialog" && manifest.group != "opener" && manifest.group != "updater")
      continue;
    for (const auto& entry : manifest.entries) {
      for (const std::string& command : entry.allow) {
        ++plugin_commands;
        EXPECT_FALSE(table.permits(manifest.group + "." + command, "main", true)) << command;
      }
    }
  }
  EXPECT_EQ(plugin_commands, 12);
}

}  // namespace
