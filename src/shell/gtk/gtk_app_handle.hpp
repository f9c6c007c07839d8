// The AppHandle the commands see, carried out with GTK: events into the page, the folder picker
// (parented to window "main"), the default browser, exit and restart. Callable from any thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_handle.hpp"
#include "commands/self_updater.hpp"

namespace zelku {

class ShellWindow;

class GtkAppHandle final : public AppHandle {
 public:
  // `find_window` gives the window "main" or null; `quit` ends the event loop with a code.
  GtkAppHandle(std::function<ShellWindow*()> find_window, std::function<void(int)> quit,
               std::vector<std::string> argv);

  void emit(std::string_view event, std::string payload_json) override;
  Result<std::optional<std::filesystem::path>> pick_folder(std::string title) override;
  std::optional<std::string> open_url(std::string url) override;
  void request_exit(int code) override;
  void request_restart() override;
  SelfUpdater* self_updater() override;

  // Adds the self-updater (the setup hook does so only when launcher updates are configured).
  void set_self_updater(std::unique_ptr<SelfUpdater> updater);

 private:
  std::unique_ptr<SelfUpdater> updater_;
  std::atomic<SelfUpdater*> updater_view_{nullptr};
  std::function<ShellWindow*()> find_window_;
  std::function<void(int)> quit_;
  std::vector<std::string> argv_;
  std::filesystem::path executable_;  // this process's program file, read at start
};

}  // namespace zelku
