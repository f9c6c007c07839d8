// The shape every task command shares once its start checks passed: its work runs as one job on
// the BlockingPool, and the job's outcome becomes the one reply.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "commands/command_call.hpp"
#include "commands/command_reply.hpp"
#include "core/launcher_state.hpp"
#include "platform/task_pools.hpp"
#include "util/error.hpp"

namespace zelku {

// Replies a job's outcome: its JSON text as the value, or its error's rendered text.
void answer(CommandReply reply, JobOutcome outcome);

// A continuation that only answers.
std::function<void(JobOutcome)> answer_when_done(CommandReply reply);

// Runs `job` on the blocking pool and answers `reply` with its outcome.
void reply_after_job(const CommandServices& services, std::string name, CommandReply reply,
                     std::function<JobOutcome()> job);

// A failed job of a logging command: the line goes to <root>/launcher.log and the logged text
// (sentence and causes) is the job's error.
LauncherError log_failure(const std::filesystem::path& root, const LauncherError& error);

// What an operation's job owns once its start checks passed: the busy flag and its own copy of the
// context.
struct StartedOperation {
  OperationGuard guard;
  LauncherContext context;
};

// The start checks every operation makes: begin_operation, then a second snapshot_context for the
// job. On a failure nothing stays held (the flag is cleared before the error is returned).
Result<StartedOperation> start_operation(LauncherState& state);

// Jobs are copyable functions; move-only values they own (guards, locks) travel in a holder.
template <class T>
std::shared_ptr<T> hold(T value) {
  return std::make_shared<T>(std::move(value));
}

}  // namespace zelku
