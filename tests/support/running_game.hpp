// A real process standing for a running game: a copy of sleep at a path of the test's choosing
// (below a library's versions folder), started and ended on destruction.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace zelku::test {

class RunningGame {
 public:
  // Returns once the process runs `executable` (its /proc entry names it), so a running-game check
  // made afterwards sees it; not started (and a test failure) if that does not happen in time.
  explicit RunningGame(const std::filesystem::path& executable);
  ~RunningGame();
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;
  bool started() const { return started_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
};

}  // namespace zelku::test
