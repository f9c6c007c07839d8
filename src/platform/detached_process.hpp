// Starting a program that outlives the launcher: its own process group, the three standard
// streams on /dev/null and no other descriptor, default signal dispositions, an empty signal mask
// and the launcher's environment. The caller reaps it (reap_process) on a thread of its own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace zelku {

struct DetachedProcess {
  std::filesystem::path program;    // started directly, not through a shell or a search path
  std::vector<std::string> args;    // after the program name
  std::filesystem::path directory;  // the working folder
};

// The started process's id, or the system's error (a missing program, a missing folder, ...).
Result<pid_t> start_detached_process(const DetachedProcess& process);

// Waits until `pid` ends (again after an interrupting signal) and discards its status.
void reap_process(pid_t pid);

}  // namespace zelku
