// The sentences the page commands answer with, byte for byte: the page classifies failures by
// their words. Each command family keeps its own section.
#pragma once

#include <string_view>

namespace zelku {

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
inline constexpr std::string_view kInvalidGameLink = "Invalid game link.";
inline constexpr std::string_view kCouldNotFinishMove = "Could not finish copying the game folder.";
inline constexpr std::string_view kMovePreferenceNotSaved =
    "The copy is ready, but the new game folder preference could not be saved. The original "
    "folder is still active.";
inline constexpr std::string_view kPathInvalidUtf8 = "path contains invalid UTF-8 characters";

}  // namespace zelku
