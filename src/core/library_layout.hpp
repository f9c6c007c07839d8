// The folders inside the library folder: finished versions, the install's work folders and the
// download cache. prepare_library creates all three.
#pragma once

#include <array>
#include <string_view>

namespace zelku {

inline constexpr std::string_view VERSIONS_FOLDER = "versions";
inline constexpr std::string_view STAGING_FOLDER = "staging";
inline constexpr std::string_view DOWNLOADS_FOLDER = "downloads";
inline constexpr std::array<std::string_view, 3> LIBRARY_FOLDERS = {VERSIONS_FOLDER, STAGING_FOLDER,
                                                                    DOWNLOADS_FOLDER};

}  // namespace zelku
