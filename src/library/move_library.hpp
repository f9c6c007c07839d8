// Moving the game library to a folder the user picks: the current version is verified, copied
// file by file into a temporary folder beside the destination (recorded in the data folder while
// it exists, library/move_temp_folder.hpp), verified again, given its own
// state.json and renamed into place; only then is the new folder saved in library-location.json
// and made the launcher's library. The old folder is never changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/launcher_state.hpp"
#include "engine/free_space.hpp"
#include "engine/game_status.hpp"
#include "engine/install_progress.hpp"
#include "util/error.hpp"

namespace zelku {

// Shows the folder picker with the given caption and waits: a folder, nothing when cancelled, or
// the picker's error text.
using FolderPicker =
    std::function<Result<std::optional<std::filesystem::path>>(const std::string& title)>;

// What the move needs of the application.
struct MoveServices {
  FolderPicker pick_folder;
  engine::EventSink events;  // "install-progress" with phase "moving"
  engine::FreeSpaceQuery free_space = engine::query_free_space;
};

// The whole move on a private `context` of `state`. Consumes `guard` (the busy flag), which is
// released on every path before this returns. Gives the new folder's status, nothing when the
// picker was cancelled, or the reply's error text; failures after the picker are written to the
// library's launcher.log as the command's rules say.
Result<std::optional<engine::GameStatus>> move_library(LauncherState& state,
                                                       LauncherContext context,
                                                       const MoveServices& services,
                                                       const std::string& title,
                                                       OperationGuard guard);

}  // namespace zelku
