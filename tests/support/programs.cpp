#include "support/programs.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace zelku::test {

Result<int> run_program(std::vector<std::string> arguments) {
  if (arguments.empty()) return LauncherError("No program to run.");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int failed = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ)) {
    return LauncherError::os(failed).wrap("Could not start " + arguments[0] + ".");
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return LauncherError::last_os().wrap("Could not wait for " + arguments[0] + ".");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zelku::test
