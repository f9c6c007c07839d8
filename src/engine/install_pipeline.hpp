// install_release: the one path that installs, updates, resumes and repairs the game. The new
// version is built completely in a work folder in `staging`, verified, moved into `versions` with
// one rename and only then recorded in state.json, so a failure at any step leaves the previous
// installation usable.
#pragma once

#include <string_view>

#include "engine/free_space.hpp"
#include "engine/game_status.hpp"
#include "engine/install_progress.hpp"
#include "engine/version_folder.hpp"
#include "lib/launcher_state.hpp"
#include "util/error.hpp"

namespace zelku::engine {

inline constexpr std::string_view GAME_RUNNING_BEFORE_INSTALL =
    "Close the game before updating or repairing it.";
inline constexpr std::string_view GAME_RUNNING_BEFORE_FINISH =
    "Close the game before finishing installation. Resume to try again.";
inline constexpr std::string_view LIBRARY_NOT_WRITABLE =
    "The game folder is not writable. Check its permissions or your security software.";
inline constexpr std::string_view LINK_OUTSIDE_INSTALLATION =
    "Symbolic link points outside the installation.";

// Runs on the install's blocking job with a private copy of the context. `events` receives the
// "install-progress" events; `free_space` answers the space available on the library's volume.
Result<GameStatus> install_release(const LauncherContext& context, const EventSink& events,
                                   const FreeSpaceQuery& free_space = query_free_space);

}  // namespace zelku::engine
