// The download worker threads: how many start, their names and index sets, stopping them while
// they are blocked, and a worker that fails by an exception.
#include <gtest/gtest.h>
#include <pthread.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/launcher_state.hpp"
#include "engine/download_workers.hpp"

namespace zelku::engine {
namespace {

// Builds a WorkerShared over N blank chunks and supplies worker bodies that record instead of
// downloading. The context points at a library that does not exist, which the recording bodies
// never touch.
class DownloadWorkerThreads : public ::testing::Test {
 protected:
  // pending_ is rebuilt after chunks_ is reassigned, because the reassignment may move the chunks
  // and leave old pointers dangling. shared_ is then rebuilt over the new lists.
  WorkerShared& shared_for(std::size_t pending_count) {
    chunks_.assign(pending_count, Chunk{});
    pending_.clear();
    for (const Chunk& chunk : chunks_) pending_.push_back(&chunk);
    shared_ = std::make_unique<WorkerShared>(context_, pending_, index_);
    return *shared_;
  }

  // Records the thread's name and the indices it was given, sending nothing.
  WorkerBody recorder() {
    return [this](DeliveryQueue::Sender, const std::atomic<bool>&, WorkerShared&, std::size_t first,
                  std::size_t end, std::size_t step) {
      // Linux limits thread names to 16 bytes including the terminator. "game-download-7" needs 15
      // characters, so 32 bytes is enough.
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      // Workers run at once and share seen_, so each one records under the lock.
      std::lock_guard lock(mutex_);
      for (std::size_t index = first; index < end; index += step) seen_[name].push_back(index);
      // operator[] inserts an empty list, so a worker handed no indices is still counted.
      if (first >= end) seen_[name];
    };
  }

  LauncherContext context_ =
      std::move(build_launcher_context("/nonexistent-library", ReleaseConfig{}, "linux-x86_64"))
          .value();
  std::vector<Chunk> chunks_;
  PendingList pending_;
  ReuseIndex index_;
  std::unique_ptr<WorkerShared> shared_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::size_t>> seen_;
};

TEST_F(DownloadWorkerThreads, OneNamedWorkerPerPendingChunkUpToEight) {
  // Pairs of pending count and expected workers. With 20 pending and 8 workers, worker w takes w,
  // w+8 and w+16 while below 20: workers 0 to 3 get three indices and 4 to 7 get two, 20 in all.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 0}, {3, 3}, {8, 8}, {20, 8}};
  for (const auto& [pending, expected_workers] : cases) {
    seen_.clear();
    // The previous iteration's workers were joined before shared_for replaces the shared state.
    DownloadWorkers workers(shared_for(pending), recorder());
    ASSERT_TRUE(workers.start().ok());
    EXPECT_EQ(workers.count(), expected_workers);
    ASSERT_TRUE(workers.stop_and_join().ok());
    ASSERT_EQ(seen_.size(), expected_workers) << pending;
    std::size_t covered = 0;
    for (std::size_t w = 0; w < expected_workers; ++w) {
      const std::vector<std::size_t>& indices = seen_["game-download-" + std::to_string(w)];
      for (std::size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], w + i * expected_workers);
      covered += indices.size();
    }
    // Strided sets that start at different workers never overlap, so a count equal to pending
    // means every index was given exactly once.
    EXPECT_EQ(covered, pending);
  }
}

TEST_F(DownloadWorkerThreads, StoppingReleasesAWorkerBlockedOnAFullQueue) {
  std::atomic<int> failed_sends{0};
  DownloadWorkers workers(shared_for(1), [&](DeliveryQueue::Sender sender, const std::atomic<bool>&,
                                             WorkerShared&, std::size_t, std::size_t, std::size_t) {
    // Nobody reads: the second send blocks on the full queue until the receiving end is dropped.
    for (const char* text : {"first", "second"})
      if (!sender.send(ChunkDelivery{std::string(text), false})) ++failed_sends;
  });
  ASSERT_TRUE(workers.start().ok());
  EXPECT_TRUE(workers.stop_and_join().ok());
  // The expectation is at least one failed send, not two. The first send may fill the queue, or it
  // may also fail if the receiving end was dropped before it.
  EXPECT_GE(failed_sends.load(), 1);
}

TEST_F(DownloadWorkerThreads, AWorkerThatThrowsFailsTheInstallInsteadOfTheProcess) {
  DownloadWorkers workers(shared_for(2),
                          [](DeliveryQueue::Sender, const std::atomic<bool>&, WorkerShared&,
                             std::size_t first, std::size_t, std::size_t) {
                            // With two pending chunks there are two workers, and worker 1 is the
                            // one whose first index is 1.
                            if (first == 1) throw std::runtime_error("worker fault");
                          });
  ASSERT_TRUE(workers.start().ok());
  // The assembler sees the queue of the failed worker end without a delivery.
  std::optional<ChunkDelivery> delivery;
  // The hour-long deadline is never reached: the exception ends the worker and its sender, so the
  // receive reports disconnection.
  EXPECT_EQ(workers.queue(1).receive_until(std::chrono::steady_clock::now() + std::chrono::hours(1),
                                           delivery),
            DeliveryQueue::Wait::disconnected);
  Status joined = workers.stop_and_join();
  ASSERT_FALSE(joined.ok());
  // The error joins the fixed sentence and the exception's message with ": ".
  EXPECT_EQ(joined.error().render(), "A game download worker stopped unexpectedly.: worker fault");
}

TEST(ChunkQueueChannel, DeliveryWaitingInTheSlotOutlivesItsSender) {
  auto [sender, receiver] = DeliveryQueue::make();
  {
    // The moved sender is destroyed at the end of this scope, right after its one send.
    DeliveryQueue::Sender moved = std::move(sender);
    ASSERT_TRUE(moved.send(ChunkDelivery{std::string("last"), true}));
  }
  std::optional<ChunkDelivery> delivery;
  const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  ASSERT_EQ(receiver.receive_until(soon, delivery), DeliveryQueue::Wait::delivered);
  // reused is true only in this delivery, which shows it is the one that was sent.
  EXPECT_TRUE(delivery->reused);
  // With the slot emptied and every sender gone, the next receive reports disconnection instead of
  // waiting for the deadline.
  EXPECT_EQ(receiver.receive_until(soon, delivery), DeliveryQueue::Wait::disconnected);
}

}  // namespace
}  // namespace zelku::engine
