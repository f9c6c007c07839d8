// The folders inside the library folder: finished versions, the install's work folders and the
// download cache (prepare_library creates all three), and the two entries of one version folder.
#pragma once

#include <array>
#include <string_view>

namespace zelku {

inline constexpr std::string_view VERSIONS_FOLDER = "versions";
inline constexpr std::string_view STAGING_FOLDER = "staging";
inline constexpr std::string_view DOWNLOADS_FOLDER = "downloads";
inline constexpr std::array<std::string_view, 3> LIBRARY_FOLDERS = {VERSIONS_FOLDER, STAGING_FOLDER,
                                                                    DOWNLOADS_FOLDER};

// Inside versions/<version folder>: the game's files and the signed manifest they were built from.
inline constexpr std::string_view GAME_FOLDER = "game";
inline constexpr std::string_view MANIFEST_FILE = "manifest.json";

}  // namespace zelku
