// A snapshot of the running processes with the executable each one runs, from /proc.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zelku {

struct ProcessInfo {
  pid_t pid = 0;
  // The executable as the kernel reports it; none when it cannot be read (another user's process,
  // a kernel thread) or when the file was deleted after the process started.
  std::optional<std::string> executable;
};

std::vector<ProcessInfo> list_processes();

}  // namespace zelku
