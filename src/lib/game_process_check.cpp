#include "lib/game_process_check.hpp"

#include <unistd.h>

#include "platform/canonical_path.hpp"
#include "platform/process_list.hpp"

namespace zelku {
bool is_game_running(const std::filesystem::path& root) {
  Result<std::filesystem::path> versions = canonical_path(root / "versions");
  if (!versions) return false;
  const pid_t self = ::getpid();
  for (const ProcessInfo& process : list_processes()) {
    if (process.pid == self || !process.executable) continue;
    Result<std::filesystem::path> executable = canonical_path(*process.executable);
    if (executable && lies_inside(*executable, *versions)) return true;
  }
  return false;
}

}  // namespace zelku
