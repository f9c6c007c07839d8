// Waits with a deadline: at the deadline a wait fails, naming what it awaited and what it saw,
// where waiting on would hang the test until ctest's limit and tell nobody anything. Header-only,
// so the low layers' suites, which link only a few support files, can use it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <source_location>
#include <string>
#include <thread>

namespace zelku::test {

// Far beyond any wait on a loaded machine; reaching it fails the test, it is never a pass
// condition.
inline constexpr std::chrono::seconds kPatience{120};

inline void add_wait_failure(const std::source_location& where, const std::string& what,
                             const std::string& seen) {
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "awaited " << what << " for " << kPatience.count() << " s in vain"
      << (seen.empty() ? "" : "; saw " + seen);
}

// Polls `done` until it holds: true then, false (with a failure naming `what` and, from `seen`,
// what there was instead) at the deadline.
inline bool eventually(const std::function<bool()>& done, const std::string& what,
                       const std::function<std::string()>& seen = nullptr,
                       std::source_location where = std::source_location::current()) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      add_wait_failure(where, what, seen ? seen() : "");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// True once `future` is ready; false, with a failure naming `what`, at the deadline. Whatever
// fulfils the future must not refer to the test's stack (share the promise), as it may do so late.
template <typename T>
bool ready(const std::future<T>& future, const std::string& what,
           std::source_location where = std::source_location::current()) {
  if (future.wait_for(kPatience) == std::future_status::ready) return true;
  add_wait_failure(where, what, "");
  return false;
}

// Runs `work` (a destructor, a join) that only a deadlock keeps from ending. Such work cannot be
// abandoned while it refers to the test's objects, so at the deadline the failure is reported and
// the test program ends at once.
inline void ends_in_time(const std::string& what, const std::function<void()>& work,
                         std::source_location where = std::source_location::current()) {
  std::packaged_task<void()> task(work);
  std::future<void> ended = task.get_future();
  std::thread runner(std::move(task));
  if (ended.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "awaited " << what << " for " << kPatience.count()
        << " s in vain; it cannot be abandoned, so the test program ends here";
    std::_Exit(1);
  }
  runner.join();
  ended.get();
}

}  // namespace zelku::test
