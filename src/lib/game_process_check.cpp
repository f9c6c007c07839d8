#include "lib/game_process_check.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_list.hpp"

namespace zelku {
namespace {

std::optional<std::filesystem::path> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

// Component by component, so "versions2/..." is not inside "versions".
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& folder) {
  auto mismatch = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  return mismatch.first == folder.end();
}

}  // namespace

bool is_game_running(const std::filesystem::path& root) {
  std::optional<std::filesystem::path> versions = canonical((root / "versions").native());
  if (!versions) return false;
  const pid_t self = ::getpid();
  for (const ProcessInfo& process : list_processes()) {
    if (process.pid == self || !process.executable) continue;
    std::optional<std::filesystem::path> executable = canonical(*process.executable);
    if (executable && lies_inside(*executable, *versions)) return true;
  }
  return false;
}

}  // namespace zelku
