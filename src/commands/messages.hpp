// The page commands' sentences, byte for byte as the page and the user see them. "{}" marks a
// value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// Decoding a call's inputs: the names in backquotes, the reader's fault last
inline constexpr std::string_view kInvalidArgs = "invalid args `{}` for command `{}`: {}";
// Filled with two values in order, the command and then the key; unlike its neighbours it has no
// backquotes.
inline constexpr std::string_view kCommandMissingKey = "command {} missing required key {}";
// Filled with the value's registered name first, then the command's name.
inline constexpr std::string_view kSharedValueMissing =
    "shared value `{}` of command `{}` is not registered";
inline constexpr std::string_view kCalledWithoutAppHandle =
    "command `{}` was called without the application handle";

// Dispatch and the inline commands
inline constexpr std::string_view kCommandNotFound = "Command {} not found";
// Distinct from kLauncherCheckRunning below, which refuses a second check of the launcher's own
// updates.
inline constexpr std::string_view kUpdateCheckRunning = "Another update check is already running.";
inline constexpr std::string_view kGameLinkNotConfigured = "This game link is not configured.";
inline constexpr std::string_view kGameLinkNotHttps =
    "Game links must use HTTPS without credentials.";

// Game launch
inline constexpr std::string_view kGameAlreadyRunning = "The game is already running.";
inline constexpr std::string_view kInstallGameFirst = "Install the game first.";
inline constexpr std::string_view kUnsupportedPlatform = "Unsupported platform.";
inline constexpr std::string_view kGraphicsOverrideWindowsOnly =
    "Graphics API overrides are only supported on Windows.";
inline constexpr std::string_view kGameStartFailed =
    "Could not start the game. Check security software and required Unity runtime dependencies.";

// News
inline constexpr std::string_view kInvalidNewsUrl = "Invalid news URL.";
inline constexpr std::string_view kNewsNotHttps = "News requires HTTPS without credentials.";
// Given for any HTTP status outside 200 to 299.
inline constexpr std::string_view kNewsUnavailable = "News feed is unavailable.";
// Given both when the declared length exceeds MAX_NEWS_BYTES and when the received body does.
inline constexpr std::string_view kNewsTooLarge = "News feed is too large.";
// Filled with the byte offset where the first invalid sequence starts; unlike its neighbours it is
// lowercase with no final period.
inline constexpr std::string_view kNewsNotUtf8 = "invalid UTF-8 sequence at byte {}";

// Launcher self-update
inline constexpr std::string_view kLauncherCheckRunning =
    "Another launcher update check is already running.";
// The check's refusal when the configuration has no launcherUpdate or the application has no
// self-updater; the install uses the shorter sentence below for the same case.
inline constexpr std::string_view kLauncherUpdatesNotConfiguredInBuild =
    "Launcher updates are not configured in this build.";
inline constexpr std::string_view kLauncherUpdatesNotConfigured =
    "Launcher updates are not configured.";
// Tested before the install starts, and again after the package is downloaded, just before
// installing.
inline constexpr std::string_view kCloseGameBeforeLauncherUpdate =
    "Close the game before updating the launcher.";
inline constexpr std::string_view kInvalidLauncherUpdateEndpoint =
    "Invalid launcher update endpoint.";
// Given when the feed now offers a version other than the one the page asked to install.
inline constexpr std::string_view kLauncherVersionChanged =
    "The available launcher version changed. Check for updates again.";
inline constexpr std::string_view kLauncherUpdateNeedsHttps =
    "Launcher updates require an HTTPS download URL.";

}  // namespace zelku
