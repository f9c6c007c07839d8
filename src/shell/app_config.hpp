// The application's fixed description: identity, the one window, the page's content security
// policy, the self-updater's settings and the packaging metadata. Constant data; nothing here is
// read from disk, the environment or the command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/semantic_version.hpp"

namespace zelku {

// The application's version, defined once by the build; the compiled-in launcher configuration's
// `launcherVersion` is checked against it when the build is configured.
inline constexpr std::string_view APP_VERSION = ZELKU_APP_VERSION;
inline constexpr std::string_view PRODUCT_NAME = "Myrrow Zelku";
inline constexpr std::string_view APP_IDENTIFIER = "games.myrrowzelku.launcher";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The page's own scheme and origin; the page is served only from here.
inline constexpr std::string_view APP_SCHEME = "zelku";
inline constexpr std::string_view APP_ORIGIN = "zelku://localhost";
// The bridge is a script message channel, not a network origin: the page's own origin stands for
// it in connect-src, so no HTTP address is opened to the page.
inline constexpr std::string_view IPC_ORIGIN = APP_ORIGIN;

struct Rgba {
  std::uint8_t red, green, blue, alpha;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The window's background until the page paints: the page's own theme-color, which the build reads
// from the page (cmake/PageAssets.cmake) and passes in as 0xRRGGBB.
static_assert(ZELKU_WINDOW_BACKGROUND >= 0 && ZELKU_WINDOW_BACKGROUND <= 0xffffff);
inline constexpr Rgba WINDOW_BACKGROUND{(ZELKU_WINDOW_BACKGROUND >> 16) & 0xff,
                                        (ZELKU_WINDOW_BACKGROUND >> 8) & 0xff,
                                        ZELKU_WINDOW_BACKGROUND & 0xff, 0xff};

struct LogicalSize {
  int width, height;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct MainWindowConfig {
  std::string label{MAIN_WINDOW_LABEL};
  std::string page = "index.html";
  std::string title{PRODUCT_NAME};
  bool create_at_start = true;
  LogicalSize initial_size{1180, 780};
  LogicalSize minimum_size{780, 640};
  std::optional<LogicalSize> maximum_size;
  bool centred = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool visible = true, focused = true, focusable = true;
  bool decorations = false;
  bool shadow = true;
  bool transparent = false;
  Rgba background = WINDOW_BACKGROUND;
  bool always_on_top = false, always_on_bottom = false, on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool accept_first_click = false;
  bool file_drop = true;
  bool developer_tools = false;
  bool scripts_enabled = true;
  bool link_previews = true;
  bool zoom_shortcuts = false, browser_extensions = false, private_browsing = false;
};

struct PackageIdentity {
  std::string name{PRODUCT_NAME};
  SemanticVersion version;  // APP_VERSION parsed
  std::string authors;
  std::string description;
  std::string package_name = "zelku-launcher";
};

struct BundleSettings {
  std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                    "icons/icon.icns", "icons/icon.ico"};
  std::string macos_minimum_system_version = "10.13";
  LogicalSize disk_image_window{660, 400};
  std::array<int, 2> disk_image_app_position{180, 170};
  std::array<int, 2> disk_image_link_position{480, 170};
};

struct AppConfig {
  std::string product_name{PRODUCT_NAME};
  std::string version{APP_VERSION};
  std::string identifier{APP_IDENTIFIER};
  std::vector<MainWindowConfig> windows;
  std::string security_policy;
  std::string development_address;  // serialised URL; used only by development builds
  BundleSettings bundle;
  // Plugin name -> its settings as compact JSON ("updater" -> UpdaterSettings).
  std::vector<std::pair<std::string, std::string>> plugin_settings;
};

// The policy text: seven directives in their fixed order. `release_origin` (scheme, host and any
// non-default port of the release server) joins img-src when there is one.
std::string content_security_policy(std::optional<std::string_view> release_origin,
                                    std::string_view ipc_origin);

// The policy with extra script sources appended to script-src (the served page's hashes).
std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources);

// UpdaterSettings as compact JSON: {"endpoints":[endpoint],"pubkey":key,
// "windows":{"installMode":"passive"}}.
std::string updater_settings_json(std::string_view endpoint, std::string_view public_key);

// The release server's origin of the launcher configuration document, when it names one.
std::optional<std::string> release_origin_of(std::string_view config_document);

// The application's identity, with APP_VERSION parsed (a constant that must parse).
PackageIdentity build_package_identity();

// The AppConfig of this program for the given launcher configuration document.
AppConfig build_app_config(std::string_view config_document);

}  // namespace zelku
