/*
 * Answers get_status by taking a snapshot of the launcher context in the task, then building and
 * serializing the game status from that snapshot on a job, so the job never reads the shared
 * state. A build failure is logged under the snapshot's root, and the logged error becomes the
 * reply.
 */
#include "commands/status_command.hpp"

#include "commands/command_args.hpp"
#include "commands/command_job.hpp"

namespace zelku {

Result<engine::GameStatus> get_status(const LauncherContext& context) {
  Result<engine::GameStatus> status = engine::build_status(context);
  if (!status) return log_failure(context.root, status.error());
  return status;
}

void get_status_task(const CommandServices& services, CommandCall call) {
  auto state = shared_value<LauncherState>(services.registry, call.name, "state");
  if (!state) return answer(std::move(call.reply), state.error());
  Result<LauncherContext> context = snapshot_context(**state);
  if (!context) return answer(std::move(call.reply), context.error());
  reply_after_job(services, call.name, std::move(call.reply),
                  [context = std::move(*context)]() -> JobOutcome {
                    Result<engine::GameStatus> status = get_status(context);
                    if (!status) return status.error();
                    return engine::serialize_game_status(*status);
                  });
}

}  // namespace zelku
