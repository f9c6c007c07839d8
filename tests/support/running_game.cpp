/*
 * Starts a copy of sleep at the requested path so that a real process runs that executable, waits
 * until /proc confirms it, and kills and reaps it in the destructor.
 */
#include "support/running_game.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <system_error>

#include "support/waiting.hpp"

extern char** environ;

namespace zelku::test {

RunningGame::RunningGame(const std::filesystem::path& executable) {
  namespace fs = std::filesystem;
  fs::create_directories(executable.parent_path());
  fs::copy_file("/bin/sleep", executable, fs::copy_options::overwrite_existing);
  fs::permissions(executable, static_cast<fs::perms>(0755));
  std::string program = executable.string(), seconds = "600";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  // posix_spawn returns zero on success. argv points into the local strings, which outlive the
  // call.
  started_ = posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) == 0;
  if (!started_) return;
  const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
  std::error_code ignored;
  // The spawn returns before the child has run the program. Until /proc/<pid>/exe names the copy,
  // a running-game check could miss it.
  if (!eventually(
          [&] { return fs::read_symlink(exe, ignored) == executable; },
          "process " + std::to_string(pid_) + " to run " + executable.string(),
          [&] { return exe.string() + " -> " + fs::read_symlink(exe, ignored).string(); })) {
    // Killing and then waiting reaps the child so no zombie remains. Setting started_ to false
    // makes the destructor skip it.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    started_ = false;
  }
}

RunningGame::~RunningGame() {
  if (!started_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace zelku::test
