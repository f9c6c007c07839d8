/*
 * Runs change_install_folder. The title argument and the operation start are checked on the
 * calling task. Then move_library runs as one job, with a folder picker and an event emitter that
 * both call back into the application handle. The guard itself is moved into move_library, which
 * then controls when the busy flag ends. A cancelled picker yields an empty optional, which is
 * replied as JSON null.
 */
#include "commands/install_folder_command.hpp"

#include <utility>

#include "commands/command_args.hpp"
#include "commands/command_job.hpp"
#include "core/launcher_state.hpp"
#include "engine/game_status.hpp"
#include "library/move_library.hpp"

namespace zelku {

void change_install_folder_task(const CommandServices& services, CommandCall call) {
  auto app = application_handle(call);
  if (!app) return answer(std::move(call.reply), app.error());
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  // The title is read before start_operation, so a missing or non-text title never sets the busy
  // flag.
  Result<std::string> title = CommandArgs(call.name, call.args_json).required_text("title");
  if (!title) return answer(std::move(call.reply), title.error());
  Result<StartedOperation> started = start_operation(**state);
  if (!started) return answer(std::move(call.reply), started.error());
  MoveServices move_services{
      .pick_folder = [app = *app](const std::string& caption) { return app->pick_folder(caption); },
      .events = [app = *app](std::string_view event,
                             const std::string& payload) { app->emit(event, payload); },
  };
  reply_after_job(services, call.name, std::move(call.reply),
                  [state = *state, context = std::move(started->context),
                   guard = hold(std::move(started->guard)), title = std::move(*title),
                   move_services = std::move(move_services)]() -> JobOutcome {
                    Result<std::optional<engine::GameStatus>> moved =
                        move_library(*state, context, move_services, title, std::move(*guard));
                    if (!moved) return moved.error();
                    if (!*moved) return std::string("null");
                    return engine::serialize_game_status(**moved);
                  });
}

}  // namespace zelku
