/*
 * Helpers that route a background job's outcome to a command reply, either resolving it with the
 * value or rejecting it with rendered error text.
 */
#include "lib/commands/command_job.hpp"

#include "lib/launcher_log.hpp"

namespace zelku {

void answer(CommandReply reply, JobOutcome outcome) {
  if (outcome) {
    std::move(reply).resolve(std::move(*outcome));
  } else {
    std::move(reply).reject(outcome.error().render());
  }
}

std::function<void(JobOutcome)> answer_when_done(CommandReply reply) {
  // The reply is captured through hold and moved out when the job's outcome arrives.
  return [held = hold(std::move(reply))](JobOutcome outcome) {
    answer(std::move(*held), std::move(outcome));
  };
}

void reply_after_job(const CommandServices& services, std::string name, CommandReply reply,
                     std::function<JobOutcome()> job) {
  // The job runs on the blocking pool under `name`. Its outcome answers `reply`.
  services.blocking.run(std::move(name), std::move(job), answer_when_done(std::move(reply)));
}

LauncherError log_failure(const std::filesystem::path& root, const LauncherError& error) {
  return LauncherError(append_log_line(root, error));
}

}  // namespace zelku
