/*
 * Each download thread runs through run_worker, which names it, runs the worker body and turns any
 * escaped exception into a kept fault instead of ending the process. start makes one queue per
 * worker, keeps the receiving end in receivers_ and gives the sending end to the thread.
 * stop_and_join raises the shared stop flag, closes every receiver, joins, and then reports the
 * first kept fault.
 */
#include "engine/download_workers.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>

#include "engine/chunk_worker.hpp"

namespace zelku::engine {

DownloadWorkers::DownloadWorkers(WorkerShared& shared, WorkerBody body)
    : shared_(shared), body_(body ? std::move(body) : WorkerBody(chunk_worker)) {}

Status DownloadWorkers::start() {
  // With no pending chunks no thread starts and start succeeds with count() at 0; with 3 pending,
  // 3 workers start.
  const std::size_t count = std::min(shared_.pending.size(), MAX_DOWNLOAD_WORKERS);
  receivers_.reserve(count);
  threads_.reserve(count);
  for (std::size_t worker = 0; worker < count; ++worker) {
    auto [sender, receiver] = DeliveryQueue::make();
    receivers_.push_back(std::move(receiver));
    try {
      // The receiver is pushed before the thread starts, so receivers_ and threads_ stay the same
      // length and queue(w) always matches worker w.
      threads_.emplace_back(&DownloadWorkers::run_worker, this, std::move(sender), worker, count);
    } catch (const std::system_error& failure) {
      receivers_.pop_back();
      // A fault from an already started worker is returned in place of the start failure.
      Status joined = stop_and_join();
      if (!joined) return joined;
      return LauncherError(std::string(kWorkerStartFailed),
                           LauncherError::os(failure.code().value()));
    }
  }
  return {};
}

void DownloadWorkers::run_worker(DeliveryQueue::Sender sender, std::size_t worker,
                                 std::size_t count) noexcept {
  const std::string name = "game-download-" + std::to_string(worker);
  pthread_setname_np(pthread_self(), name.c_str());
  std::optional<LauncherError> fault;
  try {
    // With count 3, worker 1 gets first 1, end pending.size() and step 3, so it handles 1, 4, 7,
    // ….
    body_(std::move(sender), stop_requested_, shared_, worker, shared_.pending.size(), count);
  } catch (const std::exception& error) {
    fault = LauncherError(std::string(kWorkerStoppedUnexpectedly), LauncherError(error.what()));
  } catch (...) {
    fault = LauncherError(std::string(kWorkerStoppedUnexpectedly));
  }
  if (!fault) return;
  std::lock_guard lock(fault_mutex_);
  // Only the first fault is kept.
  if (!fault_) fault_ = std::move(fault);
}

Status DownloadWorkers::stop_and_join() {
  stop_requested_.store(true);
  // Receivers are closed before joining so that a worker blocked on a full queue returns and its
  // join cannot hang.
  for (DeliveryQueue::Receiver& receiver : receivers_) receiver.close();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  // Clearing threads_ lets the destructor's second call join nothing; receivers_ stay, so count()
  // keeps its value.
  threads_.clear();
  std::lock_guard lock(fault_mutex_);
  if (fault_) return *fault_;
  return {};
}

}  // namespace zelku::engine
