#include "shell/launcher_commands.hpp"

namespace zelku {

LauncherCommands::LauncherCommands(AppRegistry& registry) : registry_(registry) {}

LauncherCommandHandler LauncherCommands::handler() {
  return [](CommandCall&) { return false; };
}

}  // namespace zelku
