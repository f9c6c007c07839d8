// LauncherCommands: the launcher's command handler as the shell hands it page calls, with the two
// pools its tasks and jobs run on.
#pragma once

#include "lib/app_registry.hpp"
#include "shell/page_bridge.hpp"

namespace zelku {

class LauncherCommands {
 public:
  explicit LauncherCommands(AppRegistry& registry);
  LauncherCommands(const LauncherCommands&) = delete;
  LauncherCommands& operator=(const LauncherCommands&) = delete;

  // Takes a launcher command; false for any other name.
  LauncherCommandHandler handler();

 private:
  AppRegistry& registry_;
};

}  // namespace zelku
