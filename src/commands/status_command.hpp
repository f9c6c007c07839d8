// get_status: the page's most frequent question (installed version, library folder, release
// server configured, platform, game running), answered from a private copy of the context.
#pragma once

#include "commands/command_call.hpp"
#include "core/launcher_state.hpp"
#include "engine/game_status.hpp"
#include "util/error.hpp"

namespace zelku {

// The job: build_status for the copy; a failure is logged and its logged text is the error.
Result<engine::GameStatus> get_status(const LauncherContext& context);

// The command: takes LauncherState ("state") and a copy of the context, then runs the job.
void get_status_task(const CommandServices& services, CommandCall call);

}  // namespace zelku
