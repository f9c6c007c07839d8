#include "lib/game_process_check.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_list.hpp"

namespace zelku {
namespace {

std::optional<std::filesystem::path> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

// `folder` is canonical, so a plain prefix ending at a separator means inside ("versions2/..." is
// not inside "versions").
bool lies_inside(std::string_view inner, std::string_view folder) {
  return inner.size() > folder.size() && inner.starts_with(folder) && inner[folder.size()] == '/';
}

}  // namespace

bool is_game_running(const std::filesystem::path& root) {
  std::optional<std::filesystem::path> versions = canonical((root / "versions").native());
  if (!versions) return false;
  const pid_t self = ::getpid();
  for (const ProcessInfo& process : list_processes()) {
    if (process.pid == self || !process.executable) continue;
    // The kernel reports an executable by its canonical path (no links, no "." or ".."), so only
    // the few that lie inside lexically need the full canonical comparison.
    if (!lies_inside(*process.executable, versions->native())) continue;
    std::optional<std::filesystem::path> executable = canonical(*process.executable);
    if (executable && lies_inside(executable->native(), versions->native())) return true;
  }
  return false;
}

}  // namespace zelku
