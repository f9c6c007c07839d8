/*
 * Checks the command access table and the permission manifests it is built from. Each manifest
 * must name its group once, with entries sorted by name and no name repeated. The first manifest's
 * default set may only hold "<group>:default" members for groups that exist, and the opener
 * group's default-URL entry must carry exactly four URL patterns. The built table is checked for
 * its shape, for single calls decided by key, window and page origin, and for refusing every
 * command listed by the dialog, opener and updater groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "shell/access_table.hpp"

namespace {

using zelku::PermissionManifest;

TEST(AccessTable, ManifestsAreSortedAndTheirSetsNameTheirOwnEntries) {
  const auto& manifests = zelku::permission_manifests();
  std::set<std::string> groups;
  for (const PermissionManifest& manifest : manifests) {
    SCOPED_TRACE(manifest.group);
    // insert() reports false in .second when the group was already in the set, which is how a
    // repeated group is caught.
    EXPECT_TRUE(groups.insert(manifest.group).second) << "group listed twice";
    EXPECT_TRUE(std::is_sorted(manifest.entries.begin(), manifest.entries.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
    // adjacent_find can only spot repeats because the entries were just required to be sorted; in
    // an unsorted list two equal names could sit apart and pass.
    EXPECT_TRUE(std::adjacent_find(manifest.entries.begin(), manifest.entries.end(),
                                   [](const auto& a, const auto& b) { return a.name == b.name; }) ==
                manifest.entries.end());
  }
  // The core's default set names each group's default entry, and only existing ones.
  ASSERT_FALSE(manifests.empty());
  for (const std::string& member : manifests[0].default_set) {
    // With no ':' in the member, find() gives npos and substr keeps the whole text, so such a
    // member either names no group or fails the ":default" comparison.
    const std::string group = member.substr(0, member.find(':'));
    EXPECT_TRUE(groups.contains(group)) << member;
    EXPECT_EQ(member, group + ":default");
  }
  auto opener = std::find_if(manifests.begin(), manifests.end(),
                             [](const auto& m) { return m.group == "opener"; });
  // ASSERT rather than EXPECT stops the test here so opener is never dereferenced at end().
  ASSERT_NE(opener, manifests.end());
  auto urls = std::find_if(opener->entries.begin(), opener->entries.end(),
                           [](const auto& e) { return e.name == "allow-default-urls"; });
  ASSERT_NE(urls, opener->entries.end());
  EXPECT_EQ(urls->url_scope,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(AccessTable, GrantsItsCommandsToWindowMainOnly) {
  zelku::CommandAccessTable table = zelku::build_access_table();
  // The count pins the exact number of shell commands granted, so adding or removing one from the
  // table means changing this number.
  EXPECT_EQ(table.allowed.size(), 96u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.command_scopes);
  EXPECT_FALSE(table.global_scopes);
  // Every key gets one grant that allows only app pages and only the window labelled exactly
  // "main", and no key may belong outside the shell's own commands.
  for (const auto& [key, grants] : table.allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].app_pages_only);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_TRUE(zelku::is_shell_command(key)) << key;
  }
}

TEST(AccessTable, DecidesEachCallByCommandWindowAndPage) {
  zelku::CommandAccessTable table = zelku::build_access_table();
  struct Case {
    const char* key;
    const char* window;
    bool app_page;
    bool allowed;
  };
  // Window labels are matched case-sensitively ("Main" is refused), and window commands not
  // granted are refused even from main on an app page.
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
  int plugin_commands = 0;  // at least one, so the loop cannot pass by finding nothing
  for (const PermissionManifest& manifest : zelku::permission_manifests()) {
    if (manifest.group != "dialog" && manifest.group != "opener" && manifest.group != "updater")
      continue;
    for (const auto& entry : manifest.entries) {
      for (const std::string& command : entry.allow) {
        ++plugin_commands;
        // A plugin command's key is its group, a '.', then the command name, e.g.
        // "dialog.<command>".
        EXPECT_FALSE(table.permits(manifest.group + "." + command, "main", true)) << command;
      }
    }
  }
  EXPECT_GT(plugin_commands, 0);
}

}  // namespace
