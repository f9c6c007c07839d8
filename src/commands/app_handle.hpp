// AppHandle: what the commands need of the application that hosts them: events to the page, the
// folder picker, the link opener, exit, restart and the self-updater. The GTK shell implements it
// for the real window; tests implement it with recording fakes. Every member may be called from
// any thread; an implementation posts to its user-interface thread as it needs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

class SelfUpdater;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Delivers one event ("install-progress", "launcher-update-progress") with its compact JSON
  // payload to every page, once per event. Failures are the host's to ignore.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Shows the folder picker with `title` as its caption, parented to window "main", and waits for
  // the user: the chosen folder, nothing when cancelled, or the picker's error text (an accepted
  // choice that has no local path is such an error, never a cancel). Called from a blocking-pool
  // job, never from the user-interface thread.
  virtual Result<std::optional<std::filesystem::path>> pick_folder(std::string title) = 0;

  // Opens `url` in the default browser, naming no application; nothing on success, else the
  // opener's error text.
  virtual std::optional<std::string> open_url(std::string url) = 0;

  // Asks the application to end its event loop and exit with `code`.
  virtual void request_exit(int code) = 0;

  // Asks the shell to restart the application (same executable, same arguments).
  virtual void request_restart() = 0;

  // The self-updater plugin; null when it was not added (no launcherUpdate block).
  virtual SelfUpdater* self_updater() = 0;
};

}  // namespace zelku
