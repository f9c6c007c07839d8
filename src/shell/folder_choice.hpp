// The folder picker's answer as the folder move reads it: the chosen folder, nothing when the user
// cancelled, or the picker's error text.
#pragma once

#include <filesystem>
#include <optional>

#include "util/error.hpp"

namespace zelku {

using FolderChoice = Result<std::optional<std::filesystem::path>>;

// `accepted`: the user chose an entry; `local_path`: that entry's local file path, null when it has
// none (a location on another computer or in a virtual file system).
FolderChoice folder_choice(bool accepted, const char* local_path);

}  // namespace zelku
