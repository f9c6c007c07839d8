/*
 * Builds the pause and stop errors that engine steps return between units of work. The stop check
 * asks the shared pause flag first, so an install that is both paused and stopped reports paused.
 */
#include "engine/pause_check.hpp"

#include <string>

#include "engine/messages.hpp"

namespace zelku::engine {

LauncherError pause_error() { return LauncherError(std::string(kDownloadPaused)); }

Status check_not_paused(const LauncherContext& context) {
  if (context.paused->load()) return pause_error();
  return {};
}

Status check_paused_or_stopped(const LauncherContext& context,
                               const std::atomic<bool>& stop_requested) {
  if (Status go = check_not_paused(context); !go) return go;
  if (stop_requested.load()) return LauncherError(std::string(kDownloadStopped));
  return {};
}

}  // namespace zelku::engine
