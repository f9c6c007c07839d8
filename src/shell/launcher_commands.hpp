// LauncherCommands: the launcher's command handler as the shell hands it page calls, with the two
// pools its tasks and jobs run on.
#pragma once

#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "core/app_registry.hpp"
#include "platform/task_pools.hpp"
#include "shell/page_bridge.hpp"

namespace zelku {

class LauncherCommands {
 public:
  // `ca_file`: the certificate authorities the commands' own HTTPS clients trust (none: the
  // system's).
  LauncherCommands(AppRegistry& registry, std::optional<std::string> ca_file);
  LauncherCommands(const LauncherCommands&) = delete;
  LauncherCommands& operator=(const LauncherCommands&) = delete;

  // Takes a launcher command; false for any other name.
  LauncherCommandHandler handler();

 private:
  CommandRuntime runtime_;
  BlockingPool blocking_;
  CommandServices services_;
};

}  // namespace zelku
