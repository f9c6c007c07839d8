// dispatch_command: the one handler the shell's bridge hands every page call to. It knows the
// eleven command names; three are answered before it returns, the other eight run as tasks on the
// CommandRuntime (their slow work as one job on the BlockingPool) and reply from there.
#pragma once

#include <string>
#include <string_view>

#include "commands/command_call.hpp"

namespace zelku {

// True when `call.name` is one of the eleven names (byte for byte): the command then owns
// `call.reply`. False otherwise, with `call` untouched; the bridge then rejects with
// "Command <name> not found".
bool dispatch_command(const CommandServices& services, CommandCall& call);

// The bridge's rejection of a name dispatch_command does not know: "Command <name> not found".
std::string command_not_found(std::string_view name);

}  // namespace zelku
