// The two pools commands run on. CommandRuntime: a fixed set of threads (one per core, at least
// two) running command tasks. BlockingPool: threads made on demand for slow jobs (a job may wait
// minutes, e.g. on the folder picker) and ended after a while idle. A task hands its job to the
// BlockingPool with a continuation, so no runtime thread waits for a job. No exception leaves a
// pool thread: a task or job that throws is turned into the runtime's text for a failed job.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

// What a job ends with: the reply's JSON text, or the error text.
using JobOutcome = Result<std::string>;

class CommandRuntime {
 public:
  // `threads` 0: one per core, at least two.
  explicit CommandRuntime(std::size_t threads = 0);
  ~CommandRuntime();  // runs the queued tasks to their end, then joins
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;

  // Queues `task`. A task that throws is caught and dropped; tasks guard their replies with
  // CommandReply, whose destruction reports an unanswered call.
  void spawn(std::string name, std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(10));
  ~BlockingPool();  // waits for the running jobs, then joins
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `job` on a pool thread, then `then` with its outcome on the same thread. A job that throws
  // gives failed_job_text(name, what) as its outcome.
  void run(std::string name, std::function<JobOutcome()> job, std::function<void(JobOutcome)> then);

  // Threads alive now (for tests of growing and shrinking).
  std::size_t thread_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The runtime's text for a job or task that ended abnormally: names the job and the fault.
std::string failed_job_text(std::string_view name, std::string_view fault);

}  // namespace zelku
