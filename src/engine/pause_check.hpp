// The pause and stop checks every engine step makes between units of work. Pause is reported
// first: the page turns that text into its paused state.
#pragma once

#include <atomic>

#include "core/launcher_state.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// "Download paused. ..." as an error.
LauncherError pause_error();

// The pause error when the shared pause flag of `context` is set.
Status check_not_paused(const LauncherContext& context);

// The pause error, else "Download stopped." when the install stopped its workers.
Status check_paused_or_stopped(const LauncherContext& context,
                               const std::atomic<bool>& stop_requested);

}  // namespace zelku::engine
