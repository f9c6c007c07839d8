#include "core/game_process_check.hpp"

#include <unistd.h>

#include <string_view>

#include "core/library_layout.hpp"
#include "platform/canonical_path.hpp"
#include "platform/process_list.hpp"

namespace zelku {
namespace {

// `folder` is canonical, so a plain prefix ending at a separator means inside ("versions2/..." is
// not inside "versions"); no allocation, for the scan over every process.
bool lexically_inside(std::string_view inner, std::string_view folder) {
  return inner.size() > folder.size() && inner.starts_with(folder) && inner[folder.size()] == '/';
}

}  // namespace

bool is_game_running(const std::filesystem::path& root) {
  Result<std::filesystem::path> versions = canonical_path(root / VERSIONS_FOLDER);
  if (!versions) return false;
  const pid_t self = ::getpid();
  for (const ProcessInfo& process : list_processes()) {
    if (process.pid == self || !process.executable) continue;
    // The kernel reports an executable by its canonical path (no links, no "." or ".."), so only
    // the few that lie inside lexically need the full canonical comparison.
    if (!lexically_inside(*process.executable, versions->native())) continue;
    Result<std::filesystem::path> executable = canonical_path(*process.executable);
    if (executable && lies_inside(*executable, *versions)) return true;
  }
  return false;
}

}  // namespace zelku
