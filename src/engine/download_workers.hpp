// Starts the DownloadWorker threads of one install, one ChunkQueue each, and stops and joins them.
// A worker that ends by an unexpected fault does not take the process down: the fault is kept and
// reported once every worker has been joined.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/messages.hpp"
#include "engine/worker_shared.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// What one worker thread runs: chunk_worker, or a stand-in in tests.
using WorkerBody =
    std::function<void(DeliveryQueue::Sender sender, const std::atomic<bool>& stop_requested,
                       WorkerShared& shared, std::size_t first, std::size_t end, std::size_t step)>;

class DownloadWorkers {
 public:
  explicit DownloadWorkers(WorkerShared& shared, WorkerBody body = {});
  ~DownloadWorkers() { (void)stop_and_join(); }
  DownloadWorkers(const DownloadWorkers&) = delete;
  DownloadWorkers& operator=(const DownloadWorkers&) = delete;

  // Starts min(pending count, MAX_DOWNLOAD_WORKERS) threads named "game-download-{w}"; worker w
  // takes the pending indices w, w + W, … . On a failure the workers already started are stopped.
  Status start();

  std::size_t count() const { return receivers_.size(); }
  DeliveryQueue::Receiver& queue(std::size_t worker) { return receivers_[worker]; }

  // Sets stop_requested, drops every receiving end (a blocked send fails at once) and joins every
  // thread. The failure of a worker that ended by a fault, if any.
  Status stop_and_join();

 private:
  void run_worker(DeliveryQueue::Sender sender, std::size_t worker, std::size_t count) noexcept;

  WorkerShared& shared_;
  WorkerBody body_;
  std::atomic<bool> stop_requested_{false};
  std::vector<DeliveryQueue::Receiver> receivers_;
  std::vector<std::thread> threads_;
  std::mutex fault_mutex_;
  std::optional<LauncherError> fault_;
};

}  // namespace zelku::engine
