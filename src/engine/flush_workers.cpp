/*
 * A producer and consumer pool around one mutex. submit pushes descriptors onto queue_ and wakes a
 * thread through work_ready_. Each run thread pops one, counts it in in_flight_, then flushes and
 * closes it outside the lock, records the first failure and signals space_or_idle_. That condition
 * variable serves both a submit waiting for room and a finish waiting for an idle pool. When no
 * thread could start, submit flushes in place.
 */
#include "engine/flush_workers.hpp"

#include <pthread.h>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "platform/durable_write.hpp"

namespace zelku::engine {
namespace {

// A flush failure is the one that matters: the descriptor is closed either way.
Status flush_and_close(UniqueFd file) {
  if (Status synced = sync_descriptor(file.get()); !synced) return synced;
  // release() hands the descriptor to close so UniqueFd does not close it a second time; EINTR
  // from close is not counted as a failure.
  if (::close(file.release()) != 0 && errno != EINTR) return LauncherError::last_os();
  return {};
}

}  // namespace

FlushWorkers::FlushWorkers(std::size_t threads, std::size_t max_queued)
    : max_queued_(max_queued == 0 ? 1 : max_queued) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&FlushWorkers::run, this);
    } catch (const std::system_error&) {
      break;  // fewer threads flush the same files; with none, submit flushes in place
    }
  }
}

FlushWorkers::~FlushWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();  // the assembly has failed: what was not flushed yet is closed unflushed
  }
  // Every idle thread wakes, sees stopping_ with an empty queue and returns.
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

Status FlushWorkers::submit(UniqueFd file) {
  // The in-place flush still records its failure under the lock, so finish and later submits
  // report it.
  if (threads_.empty()) {
    Status flushed = flush_and_close(std::move(file));
    std::lock_guard lock(mutex_);
    if (!flushed && !failure_) failure_ = flushed.error();
    if (failure_) return *failure_;
    return {};
  }
  std::unique_lock lock(mutex_);
  // A recorded failure also releases a submit waiting for room, which then returns that failure.
  space_or_idle_.wait(lock, [&] { return queue_.size() < max_queued_ || failure_; });
  if (failure_) return *failure_;
  queue_.push_back(std::move(file));
  lock.unlock();
  work_ready_.notify_one();
  return {};
}

Status FlushWorkers::finish() {
  std::unique_lock lock(mutex_);
  // An empty queue alone is not enough: a popped descriptor may still be flushing, which
  // in_flight_ tracks. With no threads both conditions already hold.
  space_or_idle_.wait(lock, [&] { return queue_.empty() && in_flight_ == 0; });
  if (failure_) return *failure_;
  return {};
}

void FlushWorkers::run() noexcept {
  pthread_setname_np(pthread_self(), "game-flush");
  std::unique_lock lock(mutex_);
  while (true) {
    work_ready_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;  // stopping with nothing left
    UniqueFd file = std::move(queue_.front());
    queue_.pop_front();
    // The flush is counted before the lock is released so that finish never sees the pool idle
    // while it runs.
    ++in_flight_;
    lock.unlock();
    Status flushed;
    try {
      flushed = flush_and_close(std::move(file));
    } catch (const std::exception& error) {
      // The exception becomes a failure so that this noexcept thread does not terminate the
      // process.
      flushed = LauncherError(error.what());
    }
    lock.lock();
    --in_flight_;
    if (!flushed && !failure_) failure_ = flushed.error();
    // notify_all because waiting submits and a waiting finish share this variable.
    space_or_idle_.notify_all();
  }
}

}  // namespace zelku::engine
