/*
 * Starts a program with posix_spawn, cut off from the launcher's process group, signal state and
 * open descriptors. Two small owners destroy the spawn attribute and file-action objects on every
 * return, two helpers fill those objects, and a check turns away text holding a NUL byte. The
 * caller passes the returned pid to reap_process so that the finished child is collected.
 */
#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace zelku {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct SpawnFileActions {
  posix_spawn_file_actions_t value;
  SpawnFileActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&value); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
};

int configure_attributes(posix_spawnattr_t& attributes) {
  sigset_t all_signals;
  sigfillset(&all_signals);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  // SETPGROUP with group 0 gives the child a new group named after its own pid, so signals sent to
  // the launcher's group miss it; the full default set and the empty mask undo whatever the
  // launcher ignored or blocked.
  const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (int failed = posix_spawnattr_setflags(&attributes, flags)) return failed;
  if (int failed = posix_spawnattr_setpgroup(&attributes, 0)) return failed;
  if (int failed = posix_spawnattr_setsigdefault(&attributes, &all_signals)) return failed;
  return posix_spawnattr_setsigmask(&attributes, &no_signals);
}

int configure_file_actions(posix_spawn_file_actions_t& actions,
                           const std::filesystem::path& directory) {
  // Indexed by descriptor number: 0 is read-only, and 1 and 2 are write-only.
  const int modes[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (int failed = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", modes[fd], 0))
      return failed;
  }
  // Every descriptor the launcher opens is close-on-exec; this also covers any a library opened
  // without it.
  if (int failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) return failed;
  return posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
}

// A NUL byte would silently cut a text short where the system reads it.
bool holds_nul(const DetachedProcess& process) {
  auto has_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (has_nul(process.program.native()) || has_nul(process.directory.native())) return true;
  for (const std::string& arg : process.args) {
    if (has_nul(arg)) return true;
  }
  return false;
}

}  // namespace

Result<pid_t> start_detached_process(const DetachedProcess& process) {
  if (holds_nul(process)) return LauncherError::os(EINVAL);
  SpawnAttributes attributes;
  SpawnFileActions actions;
  if (int failed = configure_attributes(attributes.value)) return LauncherError::os(failed);
  if (int failed = configure_file_actions(actions.value, process.directory))
    return LauncherError::os(failed);

  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers, so the program path and the arguments are copied
  // into local strings that live until the spawn returns; argv[0] is the program path and the list
  // ends with a null pointer.
  std::string program = process.program.native();
  argv.push_back(program.data());
  std::vector<std::string> args = process.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, and the child gets the launcher's
  // environment.
  if (int failed = posix_spawn(&pid, program.c_str(), &actions.value, &attributes.value,
                               argv.data(), environ)) {
    return LauncherError::os(failed);
  }
  return pid;
}

void reap_process(pid_t pid) {
  // Only EINTR repeats the wait; any other failure, ECHILD for example, ends it quietly.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zelku
