/*
 * Spawns a program directly from an argument vector with no shell, points its stdin and stdout at
 * /dev/null, and waits for it to exit. Spawn and wait failures come back as errors.
 */
#include "support/programs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace zelku::test {

Result<int> run_program(std::vector<std::string> arguments) {
  if (arguments.empty()) return LauncherError("No program to run.");
  std::vector<char*> argv;
  // The argv pointers refer to the by-value `arguments`, which outlives the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Only descriptors 0 and 1 are redirected, so standard error stays inherited.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    return LauncherError::os(failed).wrap("Could not start " + arguments[0] + ".");
  }
  int status = 0;
  // A signal interrupting the wait is retried and does not fail the call.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return LauncherError::last_os().wrap("Could not wait for " + arguments[0] + ".");
  }
  // For example, SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zelku::test
