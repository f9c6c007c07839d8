// install_release: the one path that installs, updates, resumes and repairs the game. The new
// version is built completely in a work folder in `staging`, verified, moved into `versions` with
// one rename and only then recorded in state.json, so a failure at any step leaves the previous
// installation usable.
#pragma once

#include <string_view>

#include "core/launcher_state.hpp"
#include "engine/free_space.hpp"
#include "engine/game_status.hpp"
#include "engine/install_progress.hpp"
#include "engine/messages.hpp"
#include "engine/version_folder.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// Runs on the install's blocking job with a private copy of the context. `events` receives the
// "install-progress" events; `free_space` answers the space available on the library's volume.
Result<GameStatus> install_release(const LauncherContext& context, const EventSink& events,
                                   const FreeSpaceQuery& free_space = query_free_space);

}  // namespace zelku::engine
