// The saved library folder: library-location.json in the per-user data folder ({"path": "..."}),
// read once at start-up and written by the folder move. Without it the library is "library" in
// the data folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::string_view LOCATION_FILE_NAME = "library-location.json";
inline constexpr std::size_t MAX_LOCATION_BYTES = 16'383;

struct Location {
  std::string path;  // absolute
};

// Reads the document; a member other than `path` is refused.
Result<Location> read_location(std::string_view document);

// {"path":"..."}: the document the folder move writes. A path that is not valid UTF-8 cannot be
// stored and gives "path contains invalid UTF-8 characters".
Result<std::string> serialize_location(const std::filesystem::path& path);

// The library folder for `data_dir`: the saved one when library-location.json exists (kept as
// written, not required to exist), else <data_dir>/library. Nothing is created.
Result<std::filesystem::path> choose_library_folder(const std::filesystem::path& data_dir);

}  // namespace zelku
