// The library move's sentences, byte for byte as the page and the user see them. "{}" marks a
// value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// Progress
inline constexpr std::string_view kMoveProgressMessage = "Copying game files";

// Choosing and checking the destination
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

// Copying the game (a symbolic link's place is checked as a game file's is)
inline constexpr std::string_view kInvalidGameFile = "Invalid game file.";
inline constexpr std::string_view kCouldNotCopyGameFile = "Could not copy a game file.";
inline constexpr std::string_view kInvalidGameLink = "Invalid game link.";
inline constexpr std::string_view kGameFileChangedWhileCopying =
    "A game file changed while copying. Try again.";
inline constexpr std::string_view kCouldNotFinishMove = "Could not finish copying the game folder.";
inline constexpr std::string_view kMovePreferenceNotSaved =
    "The copy is ready, but the new game folder preference could not be saved. The original "
    "folder is still active.";

}  // namespace zelku
