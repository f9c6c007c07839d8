/*
 * Runs tasks on two kinds of thread pool. CommandRuntime starts a fixed set of threads that drain
 * one queue until it is destroyed. BlockingPool starts a thread only when no idle thread can take
 * the new job, lets a thread leave after its idle limit, and gives each job's outcome, or the
 * fault that ended it, to the job's continuation. Threads that leave put their handles aside, and
 * later calls join them.
 */
#include "platform/task_pools.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/messages.hpp"
#include "util/sentence.hpp"

namespace zelku {
namespace {

// The fault of the exception being handled, as text.
std::string current_fault() {
  try {
    // Rethrows the exception in flight, so this works only inside a catch block; a std::exception
    // gives its what() text, and anything else gives a fixed sentence.
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return std::string(kUnknownException);
  }
}

}  // namespace

std::string failed_job_text(std::string_view name, std::string_view fault) {
  return fill_in(kJobEndedAbnormally, {name, fault});
}

// ---- CommandRuntime ----

struct CommandRuntime::Impl {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  bool stopping = false;
  std::vector<std::thread> threads;

  void work() noexcept {
    std::unique_lock lock(mutex);
    while (true) {
      ready.wait(lock, [&] { return stopping || !queue.empty(); });
      // The queue is empty here only while stopping, so queued tasks still run before the threads
      // exit.
      if (queue.empty()) return;
      std::function<void()> task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // The task's reply handle, destroyed below, reports the unanswered call.
      }
      task = nullptr;
      lock.lock();
    }
  }
};

CommandRuntime::CommandRuntime(std::size_t threads) : impl_(std::make_unique<Impl>()) {
  // Zero asks for one thread per hardware thread, with at least two, since hardware_concurrency
  // may report 0.
  if (threads == 0) threads = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  impl_->threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->work(); });
}

CommandRuntime::~CommandRuntime() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->ready.notify_all();
  for (std::thread& thread : impl_->threads) thread.join();
}

void CommandRuntime::spawn(std::string /*name*/, std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back(std::move(task));
  }
  impl_->ready.notify_one();
}

// ---- BlockingPool ----

struct BlockingPool::Impl {
  struct Job {
    std::string name;
    std::function<JobOutcome()> body;
    std::function<void(JobOutcome)> then;
  };

  explicit Impl(std::chrono::milliseconds idle_limit) : idle_limit(idle_limit) {}

  const std::chrono::milliseconds idle_limit;
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable thread_left;
  std::deque<Job> queue;
  std::size_t idle = 0;
  bool stopping = false;
  // Threads in their loop; a thread that leaves moves its handle to `finished` for joining.
  std::list<std::thread> alive;
  std::vector<std::thread> finished;

  static void execute(Job& job) noexcept {
    JobOutcome outcome = std::string();
    try {
      outcome = job.body();
    } catch (...) {
      outcome = LauncherError(failed_job_text(job.name, current_fault()));
    }
    // What the job holds (guards, locks, context copies) goes before the reply is sent.
    job.body = nullptr;
    try {
      job.then(std::move(outcome));
    } catch (...) {
      // The continuation's reply handle reports the unanswered call.
    }
    job.then = nullptr;
  }

  void work(std::list<std::thread>::iterator self) noexcept {
    std::unique_lock lock(mutex);
    while (true) {
      ++idle;
      // wait_for gives false only when the idle limit passes with no job and no stop; while
      // stopping, the thread keeps taking jobs until the queue is empty.
      bool has_job = ready.wait_for(lock, idle_limit, [&] { return stopping || !queue.empty(); });
      --idle;
      if (!has_job || queue.empty()) break;
      Job job = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      execute(job);
      lock.lock();
    }
    // A thread cannot join itself, so under the mutex it moves its own handle to `finished` and
    // erases its list entry; erasing from a std::list leaves the other threads' iterators valid.
    finished.push_back(std::move(*self));
    alive.erase(self);
    thread_left.notify_all();
  }

  std::vector<std::thread> take_finished() {
    std::vector<std::thread> done;
    std::lock_guard lock(mutex);
    done.swap(finished);
    return done;
  }
};

BlockingPool::BlockingPool(std::chrono::milliseconds idle_limit)
    : impl_(std::make_unique<Impl>(idle_limit)) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(impl_->mutex);
  impl_->stopping = true;
  impl_->ready.notify_all();
  // Waits until every thread has left its loop; after that the handles are joined outside the
  // lock.
  impl_->thread_left.wait(lock, [&] { return impl_->alive.empty(); });
  std::vector<std::thread> done;
  done.swap(impl_->finished);
  lock.unlock();
  for (std::thread& thread : done) thread.join();
}

void BlockingPool::run(std::string name, std::function<JobOutcome()> job,
                       std::function<void(JobOutcome)> then) {
  // Joins the threads that left since the last call, so finished threads do not pile up.
  for (std::thread& thread : impl_->take_finished()) thread.join();
  std::unique_lock lock(impl_->mutex);
  impl_->queue.push_back({std::move(name), std::move(job), std::move(then)});
  // Each idle thread can take one queued job, so a thread starts only when the queue outgrows
  // them: with 2 idle threads and 3 queued jobs, a new thread is started.
  if (impl_->queue.size() <= impl_->idle) {
    impl_->ready.notify_one();
    return;
  }
  // The list slot comes first so the thread gets its own iterator; the thread blocks on the mutex
  // held here until run returns, and by then the handle has been stored in the slot.
  auto slot = impl_->alive.emplace(impl_->alive.end());
  try {
    *slot = std::thread([this, slot] { impl_->work(slot); });
  } catch (const std::exception& error) {
    // No thread for the job: it never runs, and its continuation answers with the fault.
    impl_->alive.erase(slot);
    Impl::Job refused = std::move(impl_->queue.back());
    impl_->queue.pop_back();
    lock.unlock();
    refused.body = nullptr;
    refused.then(LauncherError(failed_job_text(refused.name, error.what())));
  }
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->alive.size();
}

}  // namespace zelku
