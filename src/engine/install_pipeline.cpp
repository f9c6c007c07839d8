/*
 * Runs one install from start to end. Under the operation lock it fetches the verified release,
 * prunes versions, clears stale work folders, and checks space and writability. It then builds the
 * new version in a work folder under staging, renames that into versions and records it in
 * state.json, prunes again, reports completion and returns a fresh status. build_version holds the
 * work folder as a TempFolder, so any early return before the rename removes it. Pause and
 * running-game checks are repeated before each step that cannot be undone.
 */
#include "engine/install_pipeline.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <unordered_set>

#include "core/game_process_check.hpp"
#include "core/install_state.hpp"
#include "core/library_layout.hpp"
#include "core/operation_lock.hpp"
#include "engine/chunk_fetch.hpp"
#include "engine/file_assembly.hpp"
#include "engine/messages.hpp"
#include "engine/pause_check.hpp"
#include "engine/prune_versions.hpp"
#include "engine/release_fetch.hpp"
#include "engine/reuse_index.hpp"
#include "engine/version_folder.hpp"
#include "engine/worker_shared.hpp"
#include "platform/canonical_path.hpp"
#include "platform/durable_write.hpp"
#include "platform/path_guard.hpp"
#include "platform/temp_entry.hpp"
#include "util/json_writer.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view WORK_FOLDER_PREFIX = "install-";

// Work folders left behind by an install that crashed or was killed.
void clean_staging(const fs::path& staging) {
  // Any error while listing staging ends the cleanup quietly; it never fails the install.
  std::error_code error;
  fs::directory_iterator entries(staging, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return;
    // The name is made valid UTF-8 so that a non-UTF-8 name can still be compared with the prefix.
    const std::string name = json::to_valid_utf8(entries->path().filename().native());
    if (!name.starts_with(WORK_FOLDER_PREFIX)) continue;
    // Entries that fail ensure_no_symlink are left in place rather than removed.
    if (!ensure_no_symlink(entries->path())) continue;
    std::error_code ignored;
    fs::remove_all(entries->path(), ignored);
  }
}

Status probe_writable(const fs::path& root) {
  Result<TempFile> probe = TempFile::create(root, TEMP_FILE_PREFIX, 0600);
  // A create failure is wrapped as kLibraryNotWritable with the OS cause kept inside.
  if (!probe) return LauncherError(std::string(kLibraryNotWritable), probe.error());
  return {};
}

Status create_game_folders(const fs::path& game_dir, const Manifest& manifest) {
  // A plain mkdir, not a tree, so a game folder that already exists in the work folder fails the
  // install.
  if (::mkdir(game_dir.c_str(), 0777) != 0) return LauncherError::last_os();
  for (const std::string& directory : manifest.directories) {
    if (Status made = create_dir_tree(game_dir / directory); !made) return made;
  }
  return {};
}

Status create_links(const fs::path& game_dir, const Manifest& manifest) {
  for (const Link& link : manifest.links) {
    const fs::path at = game_dir / link.path;
    if (Status made = create_dir_tree(at.parent_path()); !made) return made;
    // Links are made only after every file has been assembled and flushed, and their parent
    // folders are created as needed.
    if (Status linked = zelku::create_symlink(link.target, at); !linked) return linked;
  }
  return {};
}

Status check_links_contained(const fs::path& game_dir, const Manifest& manifest) {
  Result<fs::path> game = canonical_path(game_dir);
  if (!game) return game.error();
  for (const Link& link : manifest.links) {
    // Each link is resolved through canonical_path and must still lie inside the canonical game
    // folder, or the install is refused.
    Result<fs::path> resolved = canonical_path(game_dir / link.path);
    if (!resolved) return resolved.error();
    if (!lies_inside(*resolved, *game)) return LauncherError(std::string(kLinkOutsideInstallation));
  }
  return {};
}

// Every file was flushed as it was finished; their folder entries are flushed here, so a version
// recorded in state.json cannot lose files to a power cut.
Status sync_folder_tree(const fs::path& top) {
  if (Status synced = sync_directory(top); !synced) return synced;
  std::error_code error;
  fs::recursive_directory_iterator entries(top, error);
  if (error) return LauncherError::os(error.value());
  for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
    if (error) return LauncherError::os(error.value());
    // Links are never followed (the iterator does not descend into them either).
    const bool is_folder = entries->symlink_status(error).type() == fs::file_type::directory;
    if (error) return LauncherError::os(error.value());
    if (!is_folder) continue;
    if (Status synced = sync_directory(entries->path()); !synced) return synced;
  }
  // Catches an error from the last increment, which ends the loop without entering its body.
  if (error) return LauncherError::os(error.value());
  return {};
}

InstallState recorded_state(const InstallState& old_state, const fs::path& version_folder,
                            const Manifest& manifest) {
  InstallState state;
  // The folder name stored here is what later runs use to find the version under versions.
  state.current =
      Installed{version_folder.filename().string(), manifest.version, manifest.sequence};
  // highestSequence never goes down, even when the release's sequence is lower.
  state.highestSequence = std::max(old_state.highestSequence, manifest.sequence);
  return state;
}

struct BuiltVersion {
  fs::path folder;  // in versions
  std::uint64_t completed = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t reused = 0;
};

// Steps from the work folder to the rename; the work folder is removed on every exit before it.
Result<BuiltVersion> build_version(const LauncherContext& context, const EventSink& events,
                                   const VerifiedRelease& release, const ReuseIndex& reuse_index) {
  const Manifest& manifest = release.manifest;
  Result<TempFolder> work = TempFolder::create(context.root / STAGING_FOLDER, WORK_FOLDER_PREFIX);
  if (!work) return work.error();
  const fs::path game_dir = work->path() / GAME_FOLDER;
  if (Status made = create_game_folders(game_dir, manifest); !made) return made.error();

  // collect_pending_chunks gets its own set. The assembler starts with an empty seen, so its first
  // meeting with each digest takes the next pending delivery, in the same order.
  std::unordered_set<std::string> pending_seen;
  const PendingList pending = collect_pending_chunks(manifest.files, pending_seen);
  WorkerShared shared{context, pending, reuse_index};
  AssemblyContext assembly{.total = manifest.totalBytes,
                           .files = manifest.files,
                           .context = context,
                           .game_dir = game_dir,
                           .seen = {},
                           .last_event = std::chrono::steady_clock::now(),
                           .events = events,
                           .downloaded = shared.downloaded,
                           .reuse_index = reuse_index};
  if (Status assembled = assemble_game_files(shared, assembly); !assembled)
    return assembled.error();

  if (Status linked = create_links(game_dir, manifest); !linked) return linked.error();
  if (Status contained = check_links_contained(game_dir, manifest); !contained)
    return contained.error();
  if (Status go = check_not_paused(context); !go) return go.error();
  // The game is checked again because it may have started while the files were being downloaded.
  if (is_game_running(context.root)) return LauncherError(std::string(kGameRunningBeforeFinish));

  // The verified envelope is stored beside the game folder, so the version keeps its manifest.
  if (Status stored =
          write_file_atomically(work->path() / MANIFEST_FILE, serialize_envelope(release.envelope));
      !stored)
    return stored.error();
  // The tree is synced after the manifest is written, so the manifest's folder entry is flushed
  // too.
  if (Status synced = sync_folder_tree(work->path()); !synced) return synced.error();

  Result<std::uint64_t> now = unix_time_nanoseconds();
  if (!now) return now.error();
  const fs::path versions = context.root / VERSIONS_FOLDER;
  // The folder name is derived from the payload and the current time in nanoseconds.
  const fs::path target = versions / version_folder_name(release.envelope.payload, *now);
  if (Status moved = move_into_versions(work->path(), target); !moved) return moved.error();
  // After the move the work path no longer exists, so the TempFolder must not clean it up.
  work->keep();
  // The new name must be on the device before state.json refers to it.
  if (Status synced = sync_directory(versions); !synced) return synced.error();
  // The counters are read here, after all workers have been joined.
  return BuiltVersion{target, assembly.completed, assembly.downloaded.load(), assembly.reused};
}

}  // namespace

Result<GameStatus> install_release(const LauncherContext& context, const EventSink& events,
                                   const FreeSpaceQuery& free_space) {
  // The operation lock is held in lock until install_release returns.
  Result<OperationLock> lock = prepare_library(context.root);
  if (!lock) return lock.error();
  if (is_game_running(context.root)) return LauncherError(std::string(kGameRunningBeforeInstall));
  if (Status go = check_not_paused(context); !go) return go.error();
  remove_leftover_temp_files(context.root);

  (void)emit_install_progress(events, InstallProgress{std::string(PHASE_CHECKING), 0, 0, 0, 0,
                                                      std::string(kCheckingMessage)});
  Result<VerifiedRelease> release = fetch_release(context);
  if (!release) return release.error();
  const Manifest& manifest = release->manifest;
  Result<InstallState> old_state = load_install_state(context.root);
  if (!old_state) return old_state.error();

  // Versions are pruned with the flag false against the old state, before any space is measured.
  prune_versions(context.root, *old_state, false);
  clean_staging(context.root / STAGING_FOLDER);
  if (Status space = check_free_space(context.root, manifest, free_space); !space)
    return space.error();
  if (Status writable = probe_writable(context.root); !writable) return writable.error();

  // The reuse index comes from the old state, so chunks of versions that are still installed can
  // be read back instead of downloaded.
  const ReuseIndex reuse_index = build_reuse_index(context, *old_state);
  Result<BuiltVersion> built = build_version(context, events, *release, reuse_index);
  if (!built) return built.error();

  // This is the last pause check; once state.json is saved the new version is the current one.
  if (Status go = check_not_paused(context); !go) return go.error();
  const InstallState new_state = recorded_state(*old_state, built->folder, manifest);
  if (Status saved = save_install_state(context.root, new_state); !saved) return saved.error();
  prune_versions(context.root, new_state, true);

  report_install_progress(
      events, InstallProgress{std::string(PHASE_COMPLETE), built->completed, manifest.totalBytes,
                              built->downloaded, built->reused, std::string(kCompleteMessage)});
  // The returned status is rebuilt from the state.json just saved.
  return build_status(context);
}

}  // namespace zelku::engine
