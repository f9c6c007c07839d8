// Restarting the launcher after its executable was replaced: the same program file, the same
// arguments, in place of this process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelku {

// The call that replaces this process's program (execv in the launcher; tests pass their own).
using ProgramExec = int (*)(const char* path, char* const argv[]);

// Runs `program` with `argv` in place of this process. If that cannot happen, the process ends
// with a message on standard error and status EXIT_FAILURE: the file on disk is already the new
// launcher, which the next start runs, while this one, its busy flag and library lock held for the
// restart, could do nothing more.
[[noreturn]] void restart_process(const std::filesystem::path& program,
                                  std::vector<std::string> argv, ProgramExec exec);

}  // namespace zelku
