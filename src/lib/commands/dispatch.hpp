// dispatch_command: the one handler the shell's bridge hands every page call to. It knows the
// eleven command names; three are answered before it returns, the other eight run as tasks on the
// CommandRuntime (their slow work as one job on the BlockingPool) and reply from there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app_registry.hpp"
#include "lib/commands/app_handle.hpp"
#include "lib/commands/command_reply.hpp"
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

// True when `call.name` is one of the eleven names (byte for byte): the command then owns
// `call.reply`. False otherwise, with `call` untouched; the bridge then rejects with
// "Command <name> not found".
bool dispatch_command(const CommandServices& services, CommandCall& call);

// The bridge's rejection of a name dispatch_command does not know: "Command <name> not found".
std::string command_not_found(std::string_view name);

}  // namespace zelku
