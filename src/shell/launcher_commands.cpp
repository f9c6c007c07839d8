/*
 * Bundles the registry, the runtime and the blocking pool (declared before it, so built first)
 * into the services each page command is dispatched with.
 */
#include "shell/launcher_commands.hpp"

namespace zelku {

LauncherCommands::LauncherCommands(AppRegistry& registry, std::optional<std::string> ca_file)
    : services_{registry, runtime_, blocking_, std::move(ca_file)} {}

LauncherCommandHandler LauncherCommands::handler() {
  return [this](CommandCall& call) { return dispatch_command(services_, call); };
}

}  // namespace zelku
