// The shell's own commands the page may call: the permission manifests of the 13 command groups
// and the resolved CommandAccessTable (96 commands for window "main", app pages only). Launcher
// commands do not pass through here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelku {

struct PermissionEntry {
  std::string name;                    // "allow-<command>" / "deny-<command>"
  std::vector<std::string> allow;      // commands this entry allows
  std::vector<std::string> deny;       // commands this entry denies
  std::vector<std::string> url_scope;  // only the opener's default-URL entry has one
};

struct PermissionManifest {
  std::string group;
  // Permission names granted by naming the group's default; "<group>:default" names another
  // group's default set, a bare name an entry of this group.
  std::vector<std::string> default_set;
  std::vector<PermissionEntry> entries;  // sorted by name
};

// Who a grant covers: pages of the application's own files in a window whose label matches.
struct AccessGrant {
  bool app_pages_only = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct CommandAccessTable {
  std::map<std::string, std::vector<AccessGrant>> allowed;  // "<group>.<command>" -> grants
  std::map<std::string, std::vector<AccessGrant>> denied;
  std::optional<std::string> command_scopes;
  std::optional<std::string> global_scopes;

  // True when a grant of `key` covers a page of the application's own files (`app_page`) in the
  // window labelled `window`.
  bool permits(std::string_view key, std::string_view window, bool app_page) const;
};

// The 13 manifests in their fixed order: core, the nine built-in groups, the three plugins.
const std::vector<PermissionManifest>& permission_manifests();

// The grant compiled into this application.
CommandAccessTable build_access_table();

// Whether `key` names a command of any manifest (granted or not).
bool is_shell_command(std::string_view key);

// The shell's refusal of a call the table does not grant.
std::string access_refused_text(std::string_view key);

}  // namespace zelku
