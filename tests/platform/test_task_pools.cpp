// The two command pools: every job's continuation runs once, after what the job held is gone; a
// throwing job becomes the failed-job text; the blocking pool grows for waiting jobs and shrinks
// when idle; destruction finishes the queued work.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/task_pools.hpp"

namespace zelku {
namespace {

// A gate the test opens once; jobs wait on it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts arrivals and lets the test wait for a number of them.
class Counter {
 public:
  void arrive() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  void wait_for(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

JobOutcome run_and_wait(BlockingPool& pool, std::function<JobOutcome()> job) {
  std::promise<JobOutcome> done;
  auto outcome = done.get_future();
  pool.run("probe", std::move(job), [&done](JobOutcome result) { done.set_value(result); });
  return outcome.get();
}

TEST(BlockingPoolTest, OutcomeReachesTheContinuation) {
  BlockingPool pool;
  JobOutcome value = run_and_wait(pool, [] { return JobOutcome(std::string("{\"a\":1}")); });
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "{\"a\":1}");

  JobOutcome error = run_and_wait(pool, [] { return JobOutcome(LauncherError("No.")); });
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().render(), "No.");
}

TEST(BlockingPoolTest, ThrowingJobGivesTheFailedJobTextNamingJobAndFault) {
  BlockingPool pool;
  std::promise<JobOutcome> done;
  pool.run(
      "get_status", []() -> JobOutcome { throw std::runtime_error("disk on fire"); },
      [&done](JobOutcome result) { done.set_value(result); });
  JobOutcome outcome = done.get_future().get();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().render(), failed_job_text("get_status", "disk on fire"));
  EXPECT_NE(outcome.error().render().find("get_status"), std::string::npos);
  EXPECT_NE(outcome.error().render().find("disk on fire"), std::string::npos);

  JobOutcome odd = run_and_wait(pool, []() -> JobOutcome { throw 42; });
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().render(), failed_job_text("probe", "unknown exception"));
}

TEST(BlockingPoolTest, WhatTheJobHoldsIsReleasedBeforeTheContinuation) {
  BlockingPool pool;
  for (bool throws : {false, true}) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::promise<bool> released_first;
    pool.run(
        "hold",
        [held = std::move(held), throws]() -> JobOutcome {
          if (throws) throw std::runtime_error("boom");
          return std::string("null");
        },
        [&](JobOutcome) { released_first.set_value(watch.expired()); });
    EXPECT_TRUE(released_first.get_future().get()) << "throws " << throws;
  }
}

TEST(BlockingPoolTest, ThrowingContinuationDoesNotEndThePool) {
  BlockingPool pool;
  pool.run(
      "a", [] { return JobOutcome(std::string("1")); },
      [](JobOutcome) { throw std::runtime_error("continuation"); });
  JobOutcome next = run_and_wait(pool, [] { return JobOutcome(std::string("2")); });
  EXPECT_EQ(*next, "2");
}

TEST(BlockingPoolTest, GrowsForWaitingJobsAndShrinksWhenIdle) {
  BlockingPool pool(std::chrono::milliseconds(20));
  Gate gate;
  Counter started;
  Counter finished;
  constexpr int kJobs = 6;
  for (int i = 0; i < kJobs; ++i) {
    pool.run(
        "wait",
        [&] {
          started.arrive();
          gate.wait();
          return JobOutcome(std::string("null"));
        },
        [&](JobOutcome) { finished.arrive(); });
  }
  // All six wait at once: none of them is queued behind another.
  started.wait_for(kJobs);
  EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(kJobs));
  gate.open();
  finished.wait_for(kJobs);
  while (pool.thread_count() != 0) std::this_thread::yield();

  // Idle threads are reused; after they left, a new one is made.
  EXPECT_EQ(*run_and_wait(pool, [] { return JobOutcome(std::string("again")); }), "again");
}

TEST(BlockingPoolTest, DestructionWaitsForRunningJobs) {
  std::atomic<int> continued{0};
  Gate gate;
  Counter started;
  std::thread opener;
  {
    BlockingPool pool;
    for (int i = 0; i < 3; ++i) {
      pool.run(
          "slow",
          [&] {
            started.arrive();
            gate.wait();
            return JobOutcome(std::string("null"));
          },
          [&](JobOutcome) { ++continued; });
    }
    started.wait_for(3);
    opener = std::thread([&] { gate.open(); });
  }
  EXPECT_EQ(continued.load(), 3);
  opener.join();
}

TEST(CommandRuntimeTest, RunsEveryTaskAndSurvivesThrowingOnes) {
  std::atomic<int> ran{0};
  {
    CommandRuntime runtime(2);
    for (int i = 0; i < 50; ++i) {
      runtime.spawn("task", [&ran, i] {
        ++ran;
        if (i % 5 == 0) throw std::runtime_error("task fault");
      });
    }
  }  // drains the queue
  EXPECT_EQ(ran.load(), 50);
}

TEST(CommandRuntimeTest, TasksRunInParallelOnTheFixedThreads) {
  CommandRuntime runtime(3);
  Gate gate;
  Counter started;
  for (int i = 0; i < 3; ++i) {
    runtime.spawn("wait", [&] {
      started.arrive();
      gate.wait();
    });
  }
  started.wait_for(3);  // three at once, so three threads
  gate.open();
}

TEST(CommandRuntimeTest, TaskHandsItsJobToThePoolWithoutWaitingForIt) {
  BlockingPool pool;
  CommandRuntime runtime(1);
  Gate gate;
  std::promise<void> job_done;
  runtime.spawn("outer", [&] {
    pool.run(
        "slow",
        [&] {
          gate.wait();
          return JobOutcome(std::string("null"));
        },
        [&](JobOutcome) { job_done.set_value(); });
  });
  // The single runtime thread is free while the job waits.
  std::promise<void> second;
  runtime.spawn("inner", [&] { second.set_value(); });
  second.get_future().wait();
  gate.open();
  job_done.get_future().wait();
}

}  // namespace
}  // namespace zelku
