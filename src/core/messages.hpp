// The launcher core's sentences, byte for byte as the page and the user see them. "{}" marks a
// value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// Plugins of the application
inline constexpr std::string_view kPluginAlreadyInitialized = "plugin {} is already initialized";

// Launcher state and context
inline constexpr std::string_view kStateUnavailable = "Installation state is unavailable.";
inline constexpr std::string_view kFolderUnavailable =
    "The selected game folder is unavailable. Reconnect its drive and try again.";
inline constexpr std::string_view kOperationRunning = "Another operation is already running.";

// Library folder preference
inline constexpr std::string_view kInvalidPreference = "Invalid game folder preference.";

// Install state file
inline constexpr std::string_view kStateInvalid = "Installation state is invalid.";
inline constexpr std::string_view kStateDamaged =
    "Installation state is damaged. Keep your game files and contact support.";
inline constexpr std::string_view kInvalidStateDirectory =
    "Invalid installation directory in saved state.";

// Library lock
inline constexpr std::string_view kLockHeld = "Another launcher operation is already running.";
inline constexpr std::string_view kCannotCreateLibrary =
    "Cannot create the game folder in your user account. Check folder permissions and free disk "
    "space.";

// ---- page commands ----

inline constexpr std::string_view kCommandNotFound = "Command {} not found";
inline constexpr std::string_view kUpdateCheckRunning = "Another update check is already running.";
inline constexpr std::string_view kGameLinkNotConfigured = "This game link is not configured.";
inline constexpr std::string_view kInvalidGameLink = "Invalid game link.";
inline constexpr std::string_view kGameLinkNotHttps =
    "Game links must use HTTPS without credentials.";
inline constexpr std::string_view kGameAlreadyRunning = "The game is already running.";
inline constexpr std::string_view kInstallGameFirst = "Install the game first.";
inline constexpr std::string_view kUnsupportedPlatform = "Unsupported platform.";
inline constexpr std::string_view kGraphicsOverrideWindowsOnly =
    "Graphics API overrides are only supported on Windows.";
inline constexpr std::string_view kGameStartFailed =
    "Could not start the game. Check security software and required Unity runtime dependencies.";
inline constexpr std::string_view kInvalidNewsUrl = "Invalid news URL.";
inline constexpr std::string_view kNewsNotHttps = "News requires HTTPS without credentials.";
inline constexpr std::string_view kNewsUnavailable = "News feed is unavailable.";
inline constexpr std::string_view kNewsTooLarge = "News feed is too large.";
inline constexpr std::string_view kNewsNotUtf8 = "invalid UTF-8 sequence at byte {}";

// Launcher self-update.
inline constexpr std::string_view kLauncherCheckRunning =
    "Another launcher update check is already running.";
inline constexpr std::string_view kLauncherUpdatesNotConfiguredInBuild =
    "Launcher updates are not configured in this build.";
inline constexpr std::string_view kLauncherUpdatesNotConfigured =
    "Launcher updates are not configured.";
inline constexpr std::string_view kCloseGameBeforeLauncherUpdate =
    "Close the game before updating the launcher.";
inline constexpr std::string_view kInvalidLauncherUpdateEndpoint =
    "Invalid launcher update endpoint.";
inline constexpr std::string_view kLauncherVersionChanged =
    "The available launcher version changed. Check for updates again.";
inline constexpr std::string_view kLauncherUpdateNeedsHttps =
    "Launcher updates require an HTTPS download URL.";

// Library folder move.
inline constexpr std::string_view kCloseGameBeforeMove =
    "Close the game before changing its folder.";
inline constexpr std::string_view kChooseExistingFolder = "Choose an existing local folder.";
inline constexpr std::string_view kChosenFolderNotLocal =
    "The chosen folder is not a local folder. Choose a folder on this computer.";
inline constexpr std::string_view kMoveDestinationExistsChooseAnother =
    "The destination game folder already exists. Choose another parent folder.";
inline constexpr std::string_view kMoveDestinationExists =
    "The destination game folder already exists.";
inline constexpr std::string_view kMoveInsideInstallation =
    "The new game folder must be outside the current installation.";
inline constexpr std::string_view kMoveNotEnoughSpace =
    "Not enough free disk space to copy the game.";
inline constexpr std::string_view kMoveDestinationNotWritable =
    "The destination folder is not writable.";
inline constexpr std::string_view kInvalidGameFile = "Invalid game file.";
inline constexpr std::string_view kCouldNotCopyGameFile = "Could not copy a game file.";
inline constexpr std::string_view kGameFileChangedWhileCopying =
    "A game file changed while copying. Try again.";
inline constexpr std::string_view kCouldNotFinishMove = "Could not finish copying the game folder.";
inline constexpr std::string_view kMovePreferenceNotSaved =
    "The copy is ready, but the new game folder preference could not be saved. The original "
    "folder is still active.";
inline constexpr std::string_view kPathInvalidUtf8 = "path contains invalid UTF-8 characters";

}  // namespace zelku
