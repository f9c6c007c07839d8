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
#include "support/waiting.hpp"

namespace zelku {
namespace {

// A gate the test opens once; jobs wait on it. Every test opens its gates before anything that
// may end it early, so no job is left waiting when the pools are destroyed.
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
  // True once `count` have arrived; false, with a failure saying how many did, at the deadline.
  bool wait_for(int count, const std::string& what,
                std::source_location where = std::source_location::current()) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, test::kPatience, [&] { return count_ >= count; })) return true;
    test::add_wait_failure(where, std::to_string(count) + " " + what, std::to_string(count_));
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// The job's outcome, or a failure if the pool never finishes it.
JobOutcome run_and_wait(BlockingPool& pool, std::function<JobOutcome()> job) {
  auto done = std::make_shared<std::promise<JobOutcome>>();
  std::future<JobOutcome> outcome = done->get_future();
  pool.run("probe", std::move(job), [done](JobOutcome result) { done->set_value(result); });
  if (!test::ready(outcome, "the pool to finish a job")) return LauncherError("<never finished>");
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
  auto done = std::make_shared<std::promise<JobOutcome>>();
  std::future<JobOutcome> finished = done->get_future();
  pool.run(
      "get_status", []() -> JobOutcome { throw std::runtime_error("disk on fire"); },
      [done](JobOutcome result) { done->set_value(result); });
  ASSERT_TRUE(test::ready(finished, "the throwing job's continuation"));
  JobOutcome outcome = finished.get();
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
    auto released_first = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = released_first->get_future();
    pool.run(
        "hold",
        [held = std::move(held), throws]() -> JobOutcome {
          if (throws) throw std::runtime_error("boom");
          return std::string("null");
        },
        [watch, released_first](JobOutcome) { released_first->set_value(watch.expired()); });
    ASSERT_TRUE(test::ready(answer, "the continuation")) << "throws " << throws;
    EXPECT_TRUE(answer.get()) << "throws " << throws;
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
  Gate gate;
  Counter started;
  Counter finished;
  BlockingPool pool(std::chrono::milliseconds(20));  // ends first: its jobs use the above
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
  started.wait_for(kJobs, "jobs started at once");
  EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(kJobs));
  gate.open();
  finished.wait_for(kJobs, "continuations");
  test::eventually([&] { return pool.thread_count() == 0; }, "the idle threads to leave",
                   [&] { return std::to_string(pool.thread_count()) + " threads"; });

  // Idle threads are reused; after they left, a new one is made.
  EXPECT_EQ(*run_and_wait(pool, [] { return JobOutcome(std::string("again")); }), "again");
}

TEST(BlockingPoolTest, DestructionWaitsForRunningJobs) {
  std::atomic<int> continued{0};
  Gate gate;
  Counter started;
  std::thread opener;
  auto pool = std::make_unique<BlockingPool>();
  for (int i = 0; i < 3; ++i) {
    pool->run(
        "slow",
        [&] {
          started.arrive();
          gate.wait();
          return JobOutcome(std::string("null"));
        },
        [&](JobOutcome) { ++continued; });
  }
  started.wait_for(3, "jobs started");
  opener = std::thread([&] { gate.open(); });
  test::ends_in_time("the pool's destruction once its jobs may end", [&] { pool.reset(); });
  EXPECT_EQ(continued.load(), 3);
  opener.join();
}

TEST(CommandRuntimeTest, RunsEveryTaskAndSurvivesThrowingOnes) {
  std::atomic<int> ran{0};
  auto runtime = std::make_unique<CommandRuntime>(2);
  for (int i = 0; i < 50; ++i) {
    runtime->spawn("task", [&ran, i] {
      ++ran;
      if (i % 5 == 0) throw std::runtime_error("task fault");
    });
  }
  test::ends_in_time("the runtime's destruction, which drains the queue", [&] { runtime.reset(); });
  EXPECT_EQ(ran.load(), 50);
}

TEST(CommandRuntimeTest, TasksRunInParallelOnTheFixedThreads) {
  Gate gate;
  Counter started;
  CommandRuntime runtime(3);  // ends first: its tasks use the above
  for (int i = 0; i < 3; ++i) {
    runtime.spawn("wait", [&] {
      started.arrive();
      gate.wait();
    });
  }
  started.wait_for(3, "tasks started at once");  // three at once, so three threads
  gate.open();
}

TEST(CommandRuntimeTest, TaskHandsItsJobToThePoolWithoutWaitingForIt) {
  Gate gate;
  BlockingPool pool;
  CommandRuntime runtime(1);
  auto job_done = std::make_shared<std::promise<void>>();
  std::future<void> job_finished = job_done->get_future();
  runtime.spawn("outer", [&pool, &gate, job_done] {
    pool.run(
        "slow",
        [&gate] {
          gate.wait();
          return JobOutcome(std::string("null"));
        },
        [job_done](JobOutcome) { job_done->set_value(); });
  });
  // The single runtime thread is free while the job waits.
  auto second = std::make_shared<std::promise<void>>();
  std::future<void> second_ran = second->get_future();
  runtime.spawn("inner", [second] { second->set_value(); });
  test::ready(second_ran, "a second task while the first one's job waits");
  gate.open();
  test::ready(job_finished, "the job's continuation");
}

}  // namespace
}  // namespace zelku
