// FlushWorkers: flushes finished game files to the device on a few background threads, so the
// assembler writes the next file while the device catches up, and the flushes of many small files
// run side by side and share the file system's journal commits instead of waiting one by one.
// A descriptor handed over is flushed, then closed; finish() returns only when every one of them
// is, with the first failure. At most `max_queued` descriptors wait, so a release of thousands of
// files never holds thousands of them open.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "util/error.hpp"

namespace zelku::engine {

inline constexpr std::size_t FLUSH_THREADS = 4;
inline constexpr std::size_t FLUSH_QUEUE_LIMIT = 64;

class FlushWorkers {
 public:
  explicit FlushWorkers(std::size_t threads = FLUSH_THREADS,
                        std::size_t max_queued = FLUSH_QUEUE_LIMIT);
  // Closes whatever is still queued without flushing it (an assembly that did not finish is thrown
  // away), lets the flushes under way end and joins every thread.
  ~FlushWorkers();
  FlushWorkers(const FlushWorkers&) = delete;
  FlushWorkers& operator=(const FlushWorkers&) = delete;

  // Takes the descriptor over; blocks while the queue is full. The first failure of an earlier
  // flush, if any, is returned (the descriptor is then closed unflushed), so the caller stops
  // early.
  Status submit(UniqueFd file);

  // Waits until every submitted descriptor is flushed and closed; the first failure, if any.
  Status finish();

 private:
  void run() noexcept;

  std::size_t max_queued_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable space_or_idle_;
  std::deque<UniqueFd> queue_;
  std::size_t in_flight_ = 0;
  bool stopping_ = false;
  std::optional<LauncherError> failure_;
  std::vector<std::thread> threads_;
};

}  // namespace zelku::engine
