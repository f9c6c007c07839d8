// check_launcher_update and install_launcher_update: the page's two commands for the launcher's
// own updates, driving the application's SelfUpdater. Their start checks run in the task; the
// updater's network work runs on the BlockingPool, so no runtime worker waits for the feed or the
// package. Neither writes to launcher.log.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/app_handle.hpp"
#include "commands/command_call.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::chrono::seconds UPDATE_CHECK_TIMEOUT{30};
inline constexpr std::chrono::seconds UPDATE_INSTALL_TIMEOUT{120};
inline constexpr std::string_view LAUNCHER_UPDATE_PROGRESS_EVENT = "launcher-update-progress";

// The payload of "launcher-update-progress".
struct LauncherUpdateProgress {
  std::uint64_t downloaded = 0;        // package bytes received so far
  bool installing = false;             // true only in the one final event
  std::optional<std::uint64_t> total;  // the declared length; null when none was declared
};

// {"downloaded":N,"installing":B,"total":N|null}: members sorted by name.
std::string serialize_launcher_update_progress(const LauncherUpdateProgress& progress);

// Sends the event to every page; a failed delivery comes back as an error for the caller to ignore.
Status emit_launcher_update_progress(AppHandle& app, const LauncherUpdateProgress& progress);

// "Launcher updates require an HTTPS download URL."
std::string https_download_url_error();

void check_launcher_update_task(const CommandServices& services, CommandCall call);
void install_launcher_update_task(const CommandServices& services, CommandCall call);

}  // namespace zelku
