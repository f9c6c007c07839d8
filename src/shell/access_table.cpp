/*
 * Builds the permission manifests of the shell's command groups and the table that decides which
 * command keys a window may call. group_commands lists each group's commands and default set.
 * manifest_of turns one group into sorted "allow-"/"deny-" entries plus a default set.
 * permission_manifests puts a core manifest first, whose default set names the other groups'
 * defaults. resolve expands references such as "window:default" through these manifests into
 * "<group>.<command>" keys. build_access_table runs resolve over the main window's references to
 * fill the allowed map that permits consults. Both lists are built once, in function-local
 * statics, on first use.
 */
#include "shell/access_table.hpp"

#include <algorithm>
#include <functional>

#include "shell/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {

namespace {

// `commands` become allow and deny entries in the manifest, and `defaults` become the "allow-"
// names of its default set.
struct GroupCommands {
  std::string_view group;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> defaults;  // commands allowed by the group's default set
};

// Serves as the window group's default set and, joined with WINDOW_OTHERS, as its full command
// list. So "window:default" reaches only these queries, and actions such as close need their own
// allow entries.
const std::vector<std::string_view> WINDOW_QUERIES = {"available_monitors",
                                                      "current_monitor",
                                                      "primary_monitor",
                                                      "cursor_position",
                                                      "get_all_windows",
                                                      "inner_position",
                                                      "outer_position",
                                                      "inner_size",
                                                      "outer_size",
                                                      "scale_factor",
                                                      "theme",
                                                      "title",
                                                      "activity_name",
                                                      "scene_identifier",
                                                      "is_always_on_top",
                                                      "is_closable",
                                                      "is_decorated",
                                                      "is_enabled",
                                                      "is_focused",
                                                      "is_fullscreen",
                                                      "is_maximizable",
                                                      "is_maximized",
                                                      "is_minimizable",
                                                      "is_minimized",
                                                      "is_resizable",
                                                      "is_visible",
                                                      "monitor_from_point",
                                                      "internal_toggle_maximize"};

const std::vector<std::string_view> WINDOW_OTHERS = {"close",
                                                     "minimize",
                                                     "start_dragging",
                                                     "toggle_maximize",
                                                     "center",
                                                     "create",
                                                     "destroy",
                                                     "hide",
                                                     "show",
                                                     "maximize",
                                                     "unmaximize",
                                                     "unminimize",
                                                     "request_user_attention",
                                                     "set_always_on_bottom",
                                                     "set_always_on_top",
                                                     "set_background_color",
                                                     "set_badge_count",
                                                     "set_badge_label",
                                                     "set_closable",
                                                     "set_content_protected",
                                                     "set_cursor_grab",
                                                     "set_cursor_icon",
                                                     "set_cursor_position",
                                                     "set_cursor_visible",
                                                     "set_decorations",
                                                     "set_effects",
                                                     "set_enabled",
                                                     "set_focus",
                                                     "set_focusable",
                                                     "set_fullscreen",
                                                     "set_icon",
                                                     "set_ignore_cursor_events",
                                                     "set_max_size",
                                                     "set_maximizable",
                                                     "set_min_size",
                                                     "set_minimizable",
                                                     "set_overlay_icon",
                                                     "set_position",
                                                     "set_progress_bar",
                                                     "set_resizable",
                                                     "set_shadow",
                                                     "set_simple_fullscreen",
                                                     "set_size",
                                                     "set_size_constraints",
                                                     "set_skip_taskbar",
                                                     "set_theme",
                                                     "set_title",
                                                     "set_title_bar_style",
                                                     "set_visible_on_all_workspaces",
                                                     "start_resize_dragging",
                                                     "set_prevent_overflow"};

// `a` is taken by value, so the caller's list is copied and `b` is appended after it. For example,
// {x, y} joined with {z} gives {x, y, z}.
std::vector<std::string_view> joined(std::vector<std::string_view> a,
                                     const std::vector<std::string_view>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every group's commands and default set. Built-in groups first (in manifest order), then the
// plugins; the core group has no commands.
const std::vector<GroupCommands>& group_commands() {
  // A static initialised by a lambda runs once, and C++ makes that first initialisation safe
  // across threads.
  static const std::vector<GroupCommands> groups = [] {
    const std::vector<std::string_view> app_defaults = {"bundle_type",
                                                        "identifier",
                                                        "name",
                                                        "version",
                                                        "shell_version",
                                                        "register_listener",
                                                        "remove_listener",
                                                        "supports_multiple_windows"};
    const std::vector<std::string_view> menu = {"new",
                                                "create_default",
                                                "get",
                                                "append",
                                                "prepend",
                                                "insert",
                                                "remove",
                                                "remove_at",
                                                "items",
                                                "text",
                                                "set_text",
                                                "is_enabled",
                                                "set_enabled",
                                                "is_checked",
                                                "set_checked",
                                                "set_icon",
                                                "set_accelerator",
                                                "popup",
                                                "set_as_app_menu",
                                                "set_as_window_menu",
                                                "set_as_help_menu",
                                                "set_as_window_list_menu"};
    const std::vector<std::string_view> paths = {
        "basename", "dirname",   "extname", "is_absolute",
        "join",     "normalize", "resolve", "resolve_directory"};
    const std::vector<std::string_view> tray = {"new",
                                                "get_by_id",
                                                "remove_by_id",
                                                "set_icon",
                                                "set_icon_as_template",
                                                "set_menu",
                                                "set_title",
                                                "set_tooltip",
                                                "set_visible",
                                                "set_temp_dir_path",
                                                "set_show_menu_on_left_click",
                                                "set_menu_on_left_click"};
    const std::vector<std::string_view> webview_defaults = {
        "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"};
    const std::vector<std::string_view> events = {"emit", "emit_to", "listen", "unlisten"};
    const std::vector<std::string_view> images = {"new", "from_bytes", "from_path", "rgba", "size"};
    // Command names repeat across groups; "new" appears in image, menu and tray. Keys stay
    // distinct because resolve prefixes each command with its group.
    return std::vector<GroupCommands>{
        {"app",
         joined(app_defaults, {"show", "hide", "default_window_icon", "set_app_theme",
                               "fetch_data_store_identifiers", "remove_data_store",
                               "set_dock_visibility", "bundle_path"}),
         app_defaults},
        {"event", events, events},
        {"image", images, images},
        {"menu", menu, menu},
        {"path", paths, paths},
        {"resources", {"close"}, {"close"}},
        {"tray", tray, tray},
        {"webview",
         joined(webview_defaults,
                {"create_webview", "create_webview_window", "set_webview_size",
                 "set_webview_position", "set_webview_focus", "set_webview_zoom",
                 "set_webview_background_color", "webview_hide", "webview_show", "webview_close",
                 "reparent", "clear_all_browsing_data", "set_webview_auto_resize", "print"}),
         webview_defaults},
        {"window", joined(WINDOW_QUERIES, WINDOW_OTHERS), WINDOW_QUERIES},
        {"dialog",
         {"open", "save", "message", "ask", "confirm"},
         {"open", "save", "message", "ask", "confirm"}},
        {"opener",
         {"open_url", "open_path", "reveal_item_in_dir"},
         {"open_url", "reveal_item_in_dir"}},
        {"updater",
         {"check", "download", "install", "download_and_install"},
         {"check", "download", "install", "download_and_install"}},
    };
  }();
  return groups;
}

// The built-in groups whose defaults the core group's default names, in its order.
constexpr std::string_view CORE_DEFAULT_ORDER[] = {"path",  "event",     "window", "webview", "app",
                                                   "image", "resources", "menu",   "tray"};

// An entry with no commands, only URL patterns. resolve reads only the allow lists of entries, so
// it adds no command key.
const std::string DEFAULT_URLS = "allow-default-urls";

// Example for opener: the entries are allow-/deny- for open_url, open_path and reveal_item_in_dir,
// plus allow-default-urls. The default set is [allow-default-urls, allow-open_url,
// allow-reveal_item_in_dir].
PermissionManifest manifest_of(const GroupCommands& group) {
  PermissionManifest manifest{std::string(group.group), {}, {}};
  for (std::string_view command : group.commands) {
    // Every command gets a matching deny entry. Such an entry allows nothing, so resolving it adds
    // no key.
    manifest.entries.push_back({"allow-" + std::string(command), {std::string(command)}, {}, {}});
    manifest.entries.push_back({"deny-" + std::string(command), {}, {std::string(command)}, {}});
  }
  for (std::string_view command : group.defaults)
    manifest.default_set.push_back("allow-" + std::string(command));
  if (group.group == "opener") {
    manifest.entries.push_back(
        {DEFAULT_URLS, {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}});
    // Inserted at the front, so the URL entry leads the opener default set.
    manifest.default_set.insert(manifest.default_set.begin(), DEFAULT_URLS);
  }
  // Sorting by name places all "allow-" entries before all "deny-" entries, with
  // allow-default-urls among the allow entries.
  std::sort(manifest.entries.begin(), manifest.entries.end(),
            [](const PermissionEntry& a, const PermissionEntry& b) { return a.name < b.name; });
  return manifest;
}

// A linear scan by group name. The pointer refers into the static vector of permission_manifests,
// so it stays valid after the call.
const PermissionManifest* find_manifest(std::string_view group) {
  for (const PermissionManifest& manifest : permission_manifests())
    if (manifest.group == group) return &manifest;
  return nullptr;
}

// Adds the commands a permission reference ("<group>:default", "<group>:<entry>") allows.
void resolve(std::string_view reference, const std::function<void(std::string)>& allow) {
  // A reference with no colon, or one naming an unknown group, adds nothing and reports nothing.
  std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos) return;
  const PermissionManifest* manifest = find_manifest(reference.substr(0, colon));
  if (manifest == nullptr) return;
  std::string_view name = reference.substr(colon + 1);
  // Default members without a colon get the manifest's own group as prefix. Core's members, such
  // as "path:default", are already qualified. Example: "core:default" gives "path:default", which
  // gives "path:allow-basename", which calls allow with "path.basename".
  if (name == "default") {
    for (const std::string& member : manifest->default_set) {
      bool qualified = member.find(':') != std::string::npos;
      resolve(qualified ? member : manifest->group + ":" + member, allow);
    }
    return;
  }
  // Any other name must match an entry exactly. For example, "window:allow-close" yields
  // "window.close", while a deny entry or an unknown name yields nothing.
  for (const PermissionEntry& entry : manifest->entries)
    if (entry.name == name)
      for (const std::string& command : entry.allow) allow(manifest->group + "." + command);
}

// What window "main" is given: the core default and the four window actions.
constexpr std::string_view MAIN_WINDOW_PERMISSIONS[] = {
    "core:default", "window:allow-close", "window:allow-minimize", "window:allow-start_dragging",
    "window:allow-toggle_maximize"};

}  // namespace

const std::vector<PermissionManifest>& permission_manifests() {
  static const std::vector<PermissionManifest> manifests = [] {
    std::vector<PermissionManifest> all;
    PermissionManifest core{"core", {}, {}};
    for (std::string_view group : CORE_DEFAULT_ORDER)
      core.default_set.push_back(std::string(group) + ":default");
    all.push_back(std::move(core));
    for (const GroupCommands& group : group_commands()) all.push_back(manifest_of(group));
    return all;
  }();
  return manifests;
}

CommandAccessTable build_access_table() {
  CommandAccessTable table;
  // Every key reached from the main window's references gets a copy of this one grant.
  AccessGrant grant{true, {"main"}, {}};
  for (std::string_view permission : MAIN_WINDOW_PERMISSIONS) {
    resolve(permission, [&](std::string key) {
      std::vector<AccessGrant>& grants = table.allowed[key];
      // A key reached by more than one reference keeps a single grant, so repeated references do
      // not stack copies.
      if (grants.empty()) grants.push_back(grant);
    });
  }
  return table;
}

// A key in `denied` is refused before any grant is looked at. Otherwise the key passes when at
// least one grant lists `window` exactly and either `app_page` is true or the grant is not limited
// to app pages.
bool CommandAccessTable::permits(std::string_view key, std::string_view window,
                                 bool app_page) const {
  // Both maps are searched with a std::string built from `key`.
  if (auto denial = denied.find(std::string(key)); denial != denied.end()) return false;
  auto found = allowed.find(std::string(key));
  if (found == allowed.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [&](const AccessGrant& grant) {
    // Example: a grant limited to app pages refuses a call made with app_page false, even from a
    // window the grant lists.
    bool page_ok = app_page || !grant.app_pages_only;
    bool window_ok =
        std::find(grant.windows.begin(), grant.windows.end(), window) != grant.windows.end();
    return page_ok && window_ok;
  });
}

// Tells whether `key` names a command of a known group by looking for an "allow-<command>" entry.
// Example: "window.close" is true. A key without a dot, one naming an unknown group, or one under
// "core" (whose manifest has no entries) is false.
bool is_shell_command(std::string_view key) {
  // Only the first dot splits the key, so "a.b.c" is read as group "a" with command "b.c".
  std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return false;
  const PermissionManifest* manifest = find_manifest(key.substr(0, dot));
  if (manifest == nullptr) return false;
  std::string allow = "allow-" + std::string(key.substr(dot + 1));
  return std::any_of(manifest->entries.begin(), manifest->entries.end(),
                     [&](const PermissionEntry& entry) { return entry.name == allow; });
}

// The key is filled into the kAccessNotGranted message.
std::string access_refused_text(std::string_view key) { return fill_in(kAccessNotGranted, {key}); }

}  // namespace zelku
