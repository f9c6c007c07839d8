#include "shell/process_restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "shell/messages.hpp"
#include "util/error.hpp"
#include "util/sentence.hpp"

namespace zelku {

void restart_process(const std::filesystem::path& program, std::vector<std::string> argv,
                     ProgramExec exec) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  std::fflush(nullptr);
  exec(program.c_str(), args.data());
  const std::string line = fill_in(kRestartFailed, {LauncherError::last_os().render()});
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // Other threads still run: no exit handlers or static destructors may run beside them.
  ::_exit(EXIT_FAILURE);
}

}  // namespace zelku
