/*
 * Deletes leftovers under the library root, and does nothing while a game from that root runs. In
 * the versions folder it removes each entry that is neither the current nor the previous recorded
 * directory and whose name passes is_version_folder_name. When asked, it also removes each cache
 * chunk or partial download in the downloads folder. Entries refused by ensure_no_symlink stay in
 * place. A listing error ends that folder's pass early, and failed removals are ignored.
 */
#include "engine/prune_versions.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

#include "core/game_process_check.hpp"
#include "core/library_layout.hpp"
#include "engine/installed_version.hpp"
#include "platform/path_guard.hpp"
#include "util/hex.hpp"
#include "util/json_writer.hpp"

namespace zelku::engine {
namespace {

// A cache entry (a chunk's sha256) or a partial download (a downloadSha256 and ".part").
bool is_cache_entry_name(std::string_view name) {
  // A 64-character name must be SHA-256 hex. A 69-character name must be such hex followed by
  // ".part". Any other length, a 63-character name for example, is never removed.
  if (name.size() == 64) return is_sha256_hex(name);
  constexpr std::string_view part = ".part";
  return name.size() == 64 + part.size() && name.ends_with(part) &&
         is_sha256_hex(name.substr(0, 64));
}

bool is_recorded(const std::string& name, const InstallState& state) {
  return (state.current && state.current->directory == name) ||
         (state.previous && state.previous->directory == name);
}

void prune_version_folders(const std::filesystem::path& versions, const InstallState& state) {
  std::error_code error;
  std::filesystem::directory_iterator entries(versions, error);
  if (error) return;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const std::string name = json::to_valid_utf8(entries->path().filename().native());
    // The recorded current and previous directories survive whatever their names, and so does
    // anything that does not look like a version folder.
    if (is_recorded(name, state) || !is_version_folder_name(name)) continue;
    if (!ensure_no_symlink(entries->path())) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entries->path(), ignored);
  }
}

void prune_download_cache(const std::filesystem::path& downloads) {
  std::error_code error;
  std::filesystem::directory_iterator entries(downloads, error);
  if (error) return;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return;
    if (!is_cache_entry_name(entries->path().filename().native())) continue;
    if (!ensure_no_symlink(entries->path())) continue;
    ::unlink(entries->path().c_str());
  }
}

}  // namespace

void prune_versions(const std::filesystem::path& root, const InstallState& state,
                    bool remove_download_cache) {
  // The game check comes first and covers both passes, so a running game keeps its cache as well
  // as its version folders.
  if (is_game_running(root)) return;
  prune_version_folders(root / VERSIONS_FOLDER, state);
  if (remove_download_cache) prune_download_cache(root / DOWNLOADS_FOLDER);
}

}  // namespace zelku::engine
