/*
 * Routes a page call by exact name through a fixed table of eleven commands. Inline entries run on
 * the calling thread and own the call from then on. The others are spawned on the CommandRuntime,
 * with the call moved into a shared_ptr that the task captures.
 */
#include "commands/dispatch.hpp"

#include <array>
#include <utility>

#include "commands/inline_commands.hpp"
#include "commands/install_commands.hpp"
#include "commands/install_folder_command.hpp"
#include "commands/launch_command.hpp"
#include "commands/launcher_update_commands.hpp"
#include "commands/messages.hpp"
#include "commands/news_command.hpp"
#include "commands/status_command.hpp"
#include "util/sentence.hpp"

namespace zelku {
namespace {

using CommandBody = void (*)(const CommandServices&, CommandCall);

struct Command {
  std::string_view name;
  CommandBody body;
  bool runs_inline;
};

// Names are compared byte for byte and the first matching entry wins; runs_inline decides the
// thread, not the position.
constexpr std::array kCommands = {
    Command{"get_status", get_status_task, false},
    Command{"check_release", check_release_task, false},
    Command{"install_game", install_game_task, false},
    Command{"pause_download", pause_download, true},
    Command{"launch_game", launch_game_task, false},
    Command{"change_install_folder", change_install_folder_task, false},
    Command{"check_launcher_update", check_launcher_update_task, false},
    Command{"install_launcher_update", install_launcher_update_task, false},
    Command{"open_game_link", open_game_link, true},
    Command{"get_news", get_news_task, false},
    Command{"get_system_languages", get_system_languages, true},
};

}  // namespace

bool dispatch_command(const CommandServices& services, CommandCall& call) {
  for (const Command& command : kCommands) {
    if (command.name != call.name) continue;
    if (command.runs_inline) {
      command.body(services, std::move(call));
      return true;
    }
    // The task owns the call from here; nothing keeps a handle to it.
    auto owned = std::make_shared<CommandCall>(std::move(call));
    // services is captured by value, which copies its references, so the registry, runtime and
    // pool it refers to must outlive the spawned task.
    services.runtime.spawn(
        owned->name, [services, owned, body = command.body] { body(services, std::move(*owned)); });
    return true;
  }
  // No match leaves call unmoved, so the bridge still holds its reply for the not-found rejection.
  return false;
}

std::string command_not_found(std::string_view name) { return fill_in(kCommandNotFound, {name}); }

}  // namespace zelku
