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
inline constexpr std::string_view kPathInvalidUtf8 = "path contains invalid UTF-8 characters";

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

}  // namespace zelku
