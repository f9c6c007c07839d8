/*
 * Moves the game library to a user-chosen parent folder by building a complete copy beside the
 * destination and switching to it only at the end. move_library runs the checks that need no lock:
 * game not running, the picker's answer, and the chosen and current folders. copy_and_switch then
 * takes the library lock, checks the destination and free space, copies the current version,
 * writes state.json and renames the temporary folder into place. record_new_library saves the
 * location preference, and move_library swaps the new context into the shared state.
 */
#include "library/move_library.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>

#include "core/game_process_check.hpp"
#include "core/install_state.hpp"
#include "core/launcher_log.hpp"
#include "core/library_layout.hpp"
#include "core/library_location.hpp"
#include "core/messages.hpp"
#include "core/operation_lock.hpp"
#include "engine/installed_version.hpp"
#include "engine/manifest.hpp"
#include "engine/messages.hpp"
#include "engine/release_fetch.hpp"
#include "library/file_copy.hpp"
#include "library/messages.hpp"
#include "library/move_temp_folder.hpp"
#include "platform/canonical_path.hpp"
#include "platform/durable_write.hpp"
#include "platform/path_guard.hpp"
#include "platform/rename_no_replace.hpp"
#include "platform/small_file.hpp"
#include "platform/unique_fd.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;

// Created one by one in this order; the download cache and work folders start empty.
constexpr std::array<std::string_view, 3> NEW_LIBRARY_FOLDERS = {VERSIONS_FOLDER, DOWNLOADS_FOLDER,
                                                                 STAGING_FOLDER};

// Wraps a fixed sentence as an error with no system cause.
LauncherError sentence(std::string_view text) { return LauncherError(std::string(text)); }

// Links followed, as the user's choice may itself be reached through a mount point link.
bool is_existing_folder(const fs::path& path) {
  struct stat info {};
  // Any stat failure, including a denied permission, counts as not an existing folder.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists_following_links(const fs::path& path) {
  struct stat info {};
  // A dangling link gives false here, unlike entry_exists.
  return ::stat(path.c_str(), &info) == 0;
}

// A dangling link counts as an entry too: the rename would have to replace it.
bool entry_exists(const fs::path& path) {
  struct stat info {};
  // lstat does not follow the final link, so the link itself is found.
  return ::lstat(path.c_str(), &info) == 0;
}

HttpClientOptions client_options_of(const LauncherContext& context) {
  // Contexts built for other roots keep the same HTTP settings, or the default options when there
  // is no client.
  return context.http_client ? context.http_client->options() : HttpClientOptions{};
}

Result<LauncherContext> context_for(const LauncherContext& context, fs::path root) {
  // The same configuration and platform as `context`, rooted at `root` instead.
  return build_launcher_context(std::move(root), context.config, context.platform,
                                client_options_of(context));
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  // An overflowing sum clamps instead of wrapping: UINT64_MAX plus 1 gives UINT64_MAX, so the
  // free-space check cannot pass by accident.
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// "install-progress" with phase "moving", after the start and after every copied file.
class MoveProgress {
 public:
  // Only a reference to the sink is kept, so the sink must outlive this object.
  MoveProgress(const engine::EventSink& sink, std::uint64_t total) : sink_(sink), total_(total) {}

  void report() const {
    // The downloaded and reused counts are always zero during a move. Completed counts copied
    // bytes against the version's total.
    engine::report_install_progress(sink_, {.phase = std::string(engine::PHASE_MOVING),
                                            .completed = completed_,
                                            .total = total_,
                                            .downloaded = 0,
                                            .reused = 0,
                                            .message = std::string(kMoveProgressMessage)});
  }
  void file_copied(std::uint64_t size) {
    // For a total of 300 and files of 100 and 200 bytes, the reports after the opening one show
    // 100 and then 300.
    completed_ += size;
    report();
  }

 private:
  const engine::EventSink& sink_;
  std::uint64_t total_;
  std::uint64_t completed_ = 0;
};

Status make_parent_folder(const fs::path& path, std::string_view no_parent) {
  // A path with no parent or no relative part, such as "/", is refused with the caller's sentence.
  if (!path.has_parent_path() || !path.has_relative_path()) return sentence(no_parent);
  return create_dir_tree(path.parent_path());
}

Status copy_game_file(const engine::GameFile& file, const fs::path& old_game,
                      const fs::path& new_game, MoveProgress& progress) {
  const fs::path source_path = old_game / file.path;
  // The source's path is checked for symbolic links, and O_NOFOLLOW below refuses a link in the
  // final part.
  if (Status guarded = ensure_no_symlink(source_path); !guarded) return guarded;
  const fs::path destination_path = new_game / file.path;
  if (Status made = make_parent_folder(destination_path, kInvalidGameFile); !made) return made;

  UniqueFd source(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!source) return LauncherError::last_os();
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return LauncherError::last_os();
  UniqueFd destination(::open(destination_path.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!destination) return LauncherError::last_os();

  // One byte over the size shows a file that grew since it was verified.
  Result<std::uint64_t> copied = copy_file_contents(source.get(), file.size + 1, destination.get());
  if (!copied) return LauncherError(std::string(kCouldNotCopyGameFile), copied.error());
  source.reset();
  // The file must match its manifest size exactly. For a size of 100, reading 101 bytes means it
  // grew, and fewer than 100 means it shrank.
  if (*copied != file.size) return sentence(kGameFileChangedWhileCopying);

  // The permission bits only: a copy never becomes set-user-id, set-group-id or sticky. Set before
  // the flush so that the flush covers the mode too.
  if (::fchmod(destination.get(), info.st_mode & 0777) != 0) return LauncherError::last_os();
  // The flush runs before progress is reported, so a reported file is already on the device.
  if (Status flushed = sync_descriptor(destination.get()); !flushed) return flushed;
  destination.reset();
  progress.file_copied(file.size);
  return {};
}

// The stored manifest is copied as it is, read through the same cap as every stored manifest.
Status copy_stored_manifest(const fs::path& old_game, const fs::path& new_game) {
  // The stored manifest sits beside the game folder, in its parent, not inside it.
  const fs::path source = old_game.parent_path() / MANIFEST_FILE;
  if (Status guarded = ensure_no_symlink(source); !guarded) return guarded;
  Result<std::string> bytes = read_file_capped(source, engine::MAX_RELEASE_RESPONSE);
  if (!bytes) return bytes.error();
  // A result longer than the cap is refused rather than copied.
  if (bytes->size() > engine::MAX_RELEASE_RESPONSE)
    return sentence(engine::kStoredManifestTooLarge);
  return write_file_atomically(new_game.parent_path() / MANIFEST_FILE, *bytes);
}

Status copy_version(const LauncherContext& old_library, const LauncherContext& new_library,
                    const std::string& name, const engine::Manifest& manifest,
                    MoveProgress& progress) {
  Result<fs::path> old_game = engine::resolve_game_dir(old_library.root, name);
  if (!old_game) return old_game.error();
  Result<fs::path> new_game = engine::resolve_game_dir(new_library.root, name);
  if (!new_game) return new_game.error();
  // Manifest directories are created first, so empty ones exist too.
  if (Status made = create_dir_tree(*new_game); !made) return made;
  for (const std::string& directory : manifest.directories)
    if (Status made = create_dir_tree(*new_game / directory); !made) return made;
  for (const engine::GameFile& file : manifest.files)
    if (Status copied = copy_game_file(file, *old_game, *new_game, progress); !copied)
      return copied;
  for (const engine::Link& link : manifest.links) {
    const fs::path place = *new_game / link.path;
    if (Status made = make_parent_folder(place, kInvalidGameLink); !made) return made;
    // The link is recreated from the manifest's target text rather than copied from the old
    // folder.
    if (Status linked = zelku::create_symlink(link.target, place); !linked) return linked;
  }
  if (Status copied = copy_stored_manifest(*old_game, *new_game); !copied) return copied;
  // The finished copy is verified in the new library, so a mismatch fails the move before any
  // rename.
  return engine::verify_installed_version(new_library, name);
}

Status make_library_folders(const fs::path& root) {
  for (std::string_view name : NEW_LIBRARY_FOLDERS)
    if (::mkdir((root / name).c_str(), 0777) != 0) return LauncherError::last_os();
  return {};
}

// Step 20: the new folder becomes the saved preference. The copy stays in place on failure.
Result<LauncherContext> record_new_library(const LauncherState& state,
                                           const LauncherContext& context,
                                           const fs::path& destination) {
  // The status of the new library is built before anything is saved, so a library that cannot
  // report a status is never recorded.
  Result<LauncherContext> moved = context_for(context, destination);
  if (!moved) return moved.error();
  if (Result<engine::GameStatus> status = engine::build_status(*moved); !status)
    return status.error();
  if (Status guarded = ensure_no_symlink(state.data_dir); !guarded) return guarded.error();
  if (Status made = create_dir_tree(state.data_dir); !made) return made.error();
  Result<std::string> document = serialize_location(destination);
  if (!document) return document.error();
  if (Status written = write_file_atomically(state.data_dir / LOCATION_FILE_NAME, *document);
      !written)
    return LauncherError(std::string(kMovePreferenceNotSaved), written.error());
  return moved;
}

// Steps 6 to 20, holding the old library's lock, which is released when this returns.
Result<LauncherContext> copy_and_switch(const LauncherState& state, const LauncherContext& context,
                                        const MoveServices& services, const fs::path& chosen) {
  Result<OperationLock> lock = prepare_library(context.root);
  if (!lock) return lock.error();
  // The game check is repeated under the lock, since move_library's own check ran before it was
  // held.
  if (is_game_running(context.root)) return sentence(kCloseGameBeforeMove);

  Result<fs::path> parent = canonical_path(chosen);
  if (!parent) return parent.error();
  Result<fs::path> current = canonical_path(context.root);
  if (!current) return current.error();
  // The game folder is named by the configuration's id inside the chosen parent, for example
  // "/mnt/games" with id "g" gives "/mnt/games/g".
  const fs::path destination = *parent / context.config.id;
  if (Status guarded = ensure_no_symlink(destination); !guarded) return guarded.error();
  if (exists_following_links(destination)) {
    Result<fs::path> existing = canonical_path(destination);
    if (!existing) return existing.error();
    // Choosing the parent of the current library resolves to the library itself. Nothing is
    // copied, and a copy of the current context is returned.
    if (*existing == *current) return clone_launcher_context(context);
    return sentence(kMoveDestinationExistsChooseAnother);
  }
  // Either containment refuses the move, so neither library can end up nested in the other.
  if (lies_inside(*parent, *current) || lies_inside(*current, destination))
    return sentence(kMoveInsideInstallation);

  Result<InstallState> install_state = load_install_state(context.root);
  if (!install_state) return install_state.error();
  // Only the current version is copied, so the new state.json records no previous version.
  install_state->previous.reset();
  std::optional<engine::Manifest> manifest;
  if (install_state->current) {
    Result<engine::Manifest> stored =
        engine::load_stored_manifest(context, install_state->current->directory);
    if (!stored) return stored.error();
    // The current version is verified in the old library before copying, so a damaged install is
    // never copied.
    if (Status verified =
            engine::verify_installed_version(context, install_state->current->directory);
        !verified)
      return verified.error();
    manifest = std::move(*stored);
  }
  // With nothing installed, nothing is copied: the move creates the empty folders and state.json
  // only.
  const std::uint64_t needed = manifest ? manifest->totalBytes : 0;

  Result<std::uint64_t> available = services.free_space(*parent);
  if (!available) return available.error();
  if (*available < saturating_add(needed, engine::FREE_SPACE_MARGIN))
    return sentence(kMoveNotEnoughSpace);

  // The temporary folder is created in the chosen parent, the same folder as the destination,
  // since the final rename cannot cross filesystems.
  Result<MoveTempFolder> temp = MoveTempFolder::create(*parent, state.data_dir);
  if (!temp) return temp.error();
  // Copies and verification use this context, so every path resolves inside the temporary folder.
  Result<LauncherContext> staged = context_for(context, temp->path());
  if (!staged) return staged.error();
  if (Status made = make_library_folders(temp->path()); !made) return made.error();

  MoveProgress progress(services.events, needed);
  progress.report();
  if (manifest) {
    if (Status copied =
            copy_version(context, *staged, install_state->current->directory, *manifest, progress);
        !copied)
      return copied.error();
  }
  // state.json is written after the version is copied and verified.
  if (Status saved = write_file_atomically(temp->path() / STATE_FILE_NAME,
                                           serialize_install_state(*install_state));
      !saved)
    return saved.error();

  // The checks are repeated right before the rename, because the copy may have taken long.
  if (is_game_running(context.root)) return sentence(kCloseGameBeforeMove);
  if (Status guarded = ensure_no_symlink(*parent); !guarded) return guarded.error();
  if (Status guarded = ensure_no_symlink(destination); !guarded) return guarded.error();
  if (entry_exists(destination)) return sentence(kMoveDestinationExists);
  // No-replace: an entry that appears after the check makes this fail with kCouldNotFinishMove
  // instead of being overwritten.
  if (Status renamed = rename_no_replace(temp->path(), destination); !renamed)
    return LauncherError(std::string(kCouldNotFinishMove), renamed.error());
  temp->renamed();
  // The new name must be on the device before the preference points at it.
  if (Status flushed = sync_directory(*parent); !flushed) return flushed.error();

  return record_new_library(state, context, destination);
}

}  // namespace

Result<std::optional<engine::GameStatus>> move_library(LauncherState& state,
                                                       LauncherContext context,
                                                       const MoveServices& services,
                                                       const std::string& title,
                                                       OperationGuard guard) {
  // The busy flag ends with this call, whichever way it returns.
  const OperationGuard busy = std::move(guard);
  using Reply = Result<std::optional<engine::GameStatus>>;
  // Records the error in the given library's log and returns what append_log_line gives back.
  const auto logged = [&](const fs::path& root, const LauncherError& error) -> Reply {
    return LauncherError(append_log_line(root, error));
  };

  if (is_game_running(context.root)) return sentence(kCloseGameBeforeMove);
  Result<std::optional<fs::path>> picked = services.pick_folder(title);
  if (!picked) return picked.error();
  // A cancelled picker is a success with no status and is not logged.
  if (!*picked) return std::optional<engine::GameStatus>();
  const fs::path& chosen = **picked;

  // The chosen folder must be an absolute path naming an existing folder, links followed.
  if (chosen.empty() || chosen.native().front() != '/' || !is_existing_folder(chosen))
    return logged(context.root, sentence(kChooseExistingFolder));
  if (Status guarded = ensure_no_symlink(chosen); !guarded)
    return logged(context.root, guarded.error());
  // Only the default library inside the data folder may be missing. Any other current root must
  // still exist as a folder.
  if (!same_path(context.root, state.data_dir / DEFAULT_LIBRARY_NAME) &&
      !is_existing_folder(context.root))
    return logged(context.root, sentence(kFolderUnavailable));

  Result<LauncherContext> moved = copy_and_switch(state, context, services, chosen);
  if (!moved) return logged(context.root, moved.error());

  Result<engine::GameStatus> status = engine::build_status(*moved);
  // From here on, failures are logged under the new library's root.
  if (!status) return logged(moved->root, status.error());
  LauncherContext replaced;  // released after the mutex: its client's thread is joined then
  {
    auto shared = state.context.lock();
    // Without the shared context, the move returns an error without logging it, although the
    // preference was already saved.
    if (!shared) return sentence(kStateUnavailable);
    replaced = std::exchange(**shared, std::move(*moved));
  }
  return std::optional<engine::GameStatus>(std::move(*status));
}

}  // namespace zelku
