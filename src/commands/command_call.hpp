// The shared call types of the page commands: where a command finds its shared values and
// runs its work, and one page call as the bridge hands it over. Every command body takes these;
// the router (dispatch.hpp) is the only file that knows all the commands.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/app_handle.hpp"
#include "commands/command_reply.hpp"
#include "core/app_registry.hpp"
#include "platform/task_pools.hpp"

namespace zelku {

// Where commands find their shared values and run their work.
struct CommandServices {
  AppRegistry& registry;
  CommandRuntime& runtime;
  BlockingPool& blocking;
  // Certificate authorities that the commands' own HTTPS clients (news, launcher update) trust in
  // place of the system's; none in the application (tests pass their server's).
  std::optional<std::string> ca_file = std::nullopt;
};

// One page call as the bridge hands it over.
struct CommandCall {
  std::string name;
  std::string args_json;  // the JSON argument object's text
  std::shared_ptr<AppHandle> app;
  CommandReply reply;
};

}  // namespace zelku
