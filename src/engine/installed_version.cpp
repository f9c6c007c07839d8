/*
 * Proves, by reading only, that an installed version folder matches its signed manifest.
 * load_stored_manifest resolves versions/<name> from the library root and the checked name, opens
 * manifest.json without following links and caps its size. It then checks the envelope as if it
 * had just been downloaded. verify_installed_version then hashes each listed file through one
 * shared buffer and checks each link's stored text and where it resolves. The first failure ends
 * the check and is returned unchanged.
 */
#include "engine/installed_version.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/install_state.hpp"
#include "core/library_layout.hpp"
#include "engine/chunk_fetch.hpp"
#include "engine/messages.hpp"
#include "engine/pause_check.hpp"
#include "engine/release_fetch.hpp"
#include "engine/release_signature.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_guard.hpp"
#include "platform/read_all.hpp"
#include "platform/unique_fd.hpp"
#include "util/json_writer.hpp"
#include "util/sentence.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

Result<std::string> read_link_text(const std::filesystem::path& path) {
  std::string text(PATH_MAX, '\0');
  while (true) {
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return LauncherError::last_os();
    // readlink adds no terminating null and returns at most the buffer size, so a length equal to
    // the size may be a cut-off target. For example, with PATH_MAX 4096, a 4096-byte result is
    // retried with 8192 bytes.
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // the target may have been cut off; ask again with more room
  }
}

Result<std::string> file_digest(const std::filesystem::path& path, std::vector<char>& buffer) {
  // O_NOFOLLOW closes the gap between the link check and the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return LauncherError::last_os();
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha256 hash;
  while (true) {
    Result<std::size_t> got = read_fully(fd.get(), buffer);
    if (!got) return got.error();
    hash.update(std::string_view(buffer.data(), *got));
    // A count below the buffer size is taken as the end. A file whose length is an exact multiple
    // of the buffer therefore ends with one more read that returns zero bytes and adds nothing to
    // the hash.
    if (*got < buffer.size()) break;
  }
  return hash.finish_hex();
}

Status verify_game_files(const LauncherContext& context, const Manifest& manifest,
                         const std::filesystem::path& game_dir) {
  std::vector<char> buffer(VERIFY_READ_SIZE);
  for (const GameFile& file : manifest.files) {
    // The pause flag is checked before each file, so a pause takes effect between files, never
    // while one is being hashed.
    if (Status go = check_not_paused(context); !go) return go;
    const std::filesystem::path path = game_dir / file.path;
    if (Status guarded = ensure_no_symlink(path); !guarded) return guarded;
    Result<std::string> digest = file_digest(path, buffer);
    if (!digest) return digest.error();
    // Exact string comparison, so the manifest's digest must be spelled the way finish_hex spells
    // it.
    if (*digest != file.sha256) return LauncherError(fill_in(kGameFileDamaged, {file.path}));
  }
  return {};
}

Status verify_links(const Manifest& manifest, const std::filesystem::path& game_dir) {
  // Canonicalized once, so each link's resolved target is tested for containment against the same
  // absolute path.
  Result<std::filesystem::path> canonical_game = canonical_path(game_dir);
  if (!canonical_game) return canonical_game.error();
  for (const Link& link : manifest.links) {
    const std::filesystem::path path = game_dir / link.path;
    Result<std::string> stored = read_link_text(path);
    if (!stored) return stored.error();
    // The raw link bytes are made valid UTF-8 before comparing, because Link::target was read from
    // JSON text. Both sides are then UTF-8 strings.
    if (json::to_valid_utf8(*stored) != link.target)
      return LauncherError(std::string(kLinkDamaged));
    // Containment is judged on the resolved path, not on the stored text the previous check
    // already matched.
    Result<std::filesystem::path> resolved = canonical_path(path);
    if (!resolved) return resolved.error();
    if (!lies_inside(*resolved, *canonical_game)) return LauncherError(std::string(kLinkDamaged));
  }
  return {};
}

}  // namespace

bool is_version_folder_name(std::string_view name) { return is_valid_version_directory(name); }

Result<std::filesystem::path> resolve_game_dir(const std::filesystem::path& library,
                                               std::string_view name) {
  if (!is_version_folder_name(name))
    return LauncherError(std::string(kInvalidInstallationDirectory));
  // The name was checked first, so it cannot add separators or ".." to this path.
  std::filesystem::path game_dir = library / VERSIONS_FOLDER / std::string(name) / GAME_FOLDER;
  if (Status guarded = ensure_no_symlink(game_dir); !guarded) return guarded.error();
  return game_dir;
}

Result<Manifest> load_stored_manifest(const LauncherContext& context, std::string_view name) {
  Result<std::filesystem::path> game_dir = resolve_game_dir(context.root, name);
  if (!game_dir) return game_dir.error();
  // manifest.json sits in versions/<name>, beside the game folder, so it is found as the parent of
  // the resolved game path.
  const std::filesystem::path path = game_dir->parent_path() / MANIFEST_FILE;
  if (Status guarded = ensure_no_symlink(path); !guarded) return guarded.error();

  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return LauncherError::last_os();
  struct stat info {};
  // fstat runs on the open descriptor, so the size judged belongs to the same file that is then
  // read, not to whatever the path names later.
  if (::fstat(fd.get(), &info) != 0) return LauncherError::last_os();
  // Judged on the metadata, before a byte is read.
  if (static_cast<std::uint64_t>(info.st_size) > MAX_RELEASE_RESPONSE)
    return LauncherError(std::string(kStoredManifestTooLarge));
  Result<std::string> document =
      read_to_end(fd.get(), MAX_RELEASE_RESPONSE, static_cast<std::size_t>(info.st_size));
  if (!document) return document.error();
  // The file may have grown after the size was judged.
  if (document->size() > MAX_RELEASE_RESPONSE)
    return LauncherError(std::string(kStoredManifestTooLarge));

  Result<Envelope> envelope = parse_envelope(*document);
  if (!envelope) return envelope.error();
  // A manifest.json changed by one byte, or signed for another platform or channel, is refused
  // here, before any game file is hashed.
  return verify_signed_release(*envelope, context.config, context.platform);
}

Status verify_installed_version(const LauncherContext& context, std::string_view name) {
  Result<Manifest> manifest = load_stored_manifest(context, name);
  if (!manifest) return manifest.error();
  // Resolved a second time because load_stored_manifest returns only the manifest. The name and
  // link checks repeat on the same path.
  Result<std::filesystem::path> game_dir = resolve_game_dir(context.root, name);
  if (!game_dir) return game_dir.error();
  if (Status files = verify_game_files(context, *manifest, *game_dir); !files) return files;
  return verify_links(*manifest, *game_dir);
}

}  // namespace zelku::engine
