/*
 * Turns a job's outcome into the call's one reply and performs the start checks shared by
 * operations; reply_after_job wires a job to the blocking pool with answer as its continuation.
 */
#include "commands/command_job.hpp"

#include "core/launcher_log.hpp"

namespace zelku {

void answer(CommandReply reply, JobOutcome outcome) {
  if (outcome) {
    std::move(reply).resolve(std::move(*outcome));
  } else {
    std::move(reply).reject(outcome.error().render());
  }
}

std::function<void(JobOutcome)> answer_when_done(CommandReply reply) {
  // The move-only reply rides in a shared holder so the std::function can capture it; the
  // continuation moves it out when it runs.
  return [held = hold(std::move(reply))](JobOutcome outcome) {
    answer(std::move(*held), std::move(outcome));
  };
}

void reply_after_job(const CommandServices& services, std::string name, CommandReply reply,
                     std::function<JobOutcome()> job) {
  services.blocking.run(std::move(name), std::move(job), answer_when_done(std::move(reply)));
}

Result<StartedOperation> start_operation(LauncherState& state) {
  Result<OperationGuard> guard = begin_operation(state);
  if (!guard) return guard.error();
  Result<LauncherContext> context = snapshot_context(state);
  if (!context) {
    // The guard was taken but the context failed, so the flag is cleared here before returning;
    // otherwise no later operation could start.
    guard->release();
    return context.error();
  }
  return StartedOperation{std::move(*guard), std::move(*context)};
}

LauncherError log_failure(const std::filesystem::path& root, const LauncherError& error) {
  return LauncherError(append_log_line(root, error));
}

}  // namespace zelku
