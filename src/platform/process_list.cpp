#include "platform/process_list.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zelku {
namespace {

constexpr std::string_view DELETED_SUFFIX = " (deleted)";

bool is_pid_name(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

std::optional<std::string> executable_of(const std::string& proc_entry) {
  // The status poll reads this for every process; a buffer on the stack keeps it free of
  // allocations for the many processes (kernel threads, other users') that have no readable link.
  const std::string link = proc_entry + "/exe";
  char target[PATH_MAX];
  ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  std::string_view path(target, static_cast<std::size_t>(length));
  // The kernel marks an unlinked executable by a suffix; a file really named that way still has
  // links, so only the link count tells the two apart.
  if (path.ends_with(DELETED_SUFFIX)) {
    struct stat info {};
    if (::stat(link.c_str(), &info) != 0 || info.st_nlink == 0) return std::nullopt;
  }
  return std::string(path);
}

}  // namespace

std::vector<ProcessInfo> list_processes() {
  std::vector<ProcessInfo> processes;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return processes;
  while (const dirent* entry = ::readdir(proc.get())) {
    if (!is_pid_name(entry->d_name)) continue;
    ProcessInfo info;
    info.pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    info.executable = executable_of(std::string("/proc/") + entry->d_name);
    processes.push_back(std::move(info));
  }
  return processes;
}

}  // namespace zelku
