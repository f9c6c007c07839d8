/*
 * Applies every structural rule to a decoded release manifest, and the first failing check
 * supplies the error. validate_release runs the checks in a fixed order: identity, metadata,
 * limits, a lowercase path table for collisions, ancestry through that table, chunk and size
 * consistency, link containment, and the configured launch executable. The path rules
 * (validate_game_path) and chunk rules (validate_chunk_metadata) are also public, so other engine
 * code can apply them to single values. The lookup tables built here are local to one validation
 * and hold no state between calls.
 */
#include "engine/release_validation.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/launcher_config.hpp"
#include "engine/messages.hpp"
#include "util/checked_add.hpp"
#include "util/hex.hpp"
#include "util/sentence.hpp"
#include "util/unicode.hpp"

namespace zelku::engine {
namespace {

enum class PathKind { file, dir, link };

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Splits on every "/", keeping empty pieces. "a//b" gives "a", "", "b" and "a/" gives "a", "", so
// doubled and trailing slashes reach validate_component as empty components.
std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    components.push_back(text.substr(start, slash - start));
    if (slash == std::string_view::npos) return components;
    start = slash + 1;
  }
}

bool is_forbidden_ascii(unsigned char byte) {
  // Every ASCII control byte and DEL is forbidden, along with the eight characters that Windows
  // file names cannot contain.
  if (byte < 0x20 || byte == 0x7f) return true;
  switch (byte) {
    case '\\':
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// Control characters U+0000-U+001F and U+007F-U+009F, and the characters Windows file systems
// refuse. The text is valid UTF-8 here (it passed the NFC check), so U+0080-U+009F are exactly
// the byte pairs C2 80 to C2 9F.
bool has_forbidden_character(std::string_view component) {
  for (std::size_t i = 0; i < component.size(); ++i) {
    const auto byte = static_cast<unsigned char>(component[i]);
    if (is_forbidden_ascii(byte)) return true;
    // Only a C2 lead byte can start U+0080 to U+009F. For example, C2 85 is refused, while C2 A0
    // (U+00A0) passes.
    if (byte == 0xc2 && i + 1 < component.size()) {
      const auto next = static_cast<unsigned char>(component[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// con, prn, aux, nul, and com0-com9 / lpt0-lpt9, as the stem before the first ".".
bool is_reserved_device_name(std::string_view component) {
  // With no "." the whole component is the stem. For example, "CON.txt" has stem "con" and is
  // reserved, "com1.log" is reserved, and "console" is not.
  const std::string_view stem = component.substr(0, component.find('.'));
  std::string lower;
  for (const char c : stem) lower.push_back(ascii_lower(c));
  if (lower.size() == 3)
    return lower == "con" || lower == "prn" || lower == "aux" || lower == "nul";
  if (lower.size() == 4) {
    const std::string_view prefix = std::string_view(lower).substr(0, 3);
    return (prefix == "com" || prefix == "lpt") && lower[3] >= '0' && lower[3] <= '9';
  }
  return false;
}

Status validate_component(std::string_view component, std::string_view path) {
  // An empty component comes from a leading, trailing or doubled slash. "." and ".." could move
  // the path outside its place in the game folder.
  if (component.empty() || component == "." || component == "..") {
    return LauncherError(fill_in(kUnsafeGamePath, {path}));
  }
  // A trailing dot or space would be stripped by Windows, letting two manifest names land on one
  // file.
  if (component.back() == '.' || component.back() == ' ' || has_forbidden_character(component)) {
    return LauncherError(fill_in(kUnsafeGameName, {path}));
  }
  if (is_reserved_device_name(component)) return LauncherError(fill_in(kReservedGameName, {path}));
  return {};
}

bool same_description(const Chunk& a, const Chunk& b) { return a == b; }

Status check_identity(const Manifest& manifest, const ReleaseConfig& config,
                      std::string_view platform) {
  // Every identity field must match exactly. A release signed for another game, platform or
  // channel is refused even with a valid signature.
  if (manifest.schema != MANIFEST_SCHEMA || manifest.gameId != config.id ||
      manifest.platform != platform || manifest.channel != config.channel) {
    return LauncherError(std::string(kReleaseMismatch));
  }
  return {};
}

Status check_metadata(const Manifest& manifest) {
  // The sequence starts at 1. The version must be 1 to 80 bytes and the notes at most 100,000
  // bytes, all counted in bytes, not characters.
  if (manifest.sequence < 1 || manifest.version.empty() ||
      manifest.version.size() > MAX_VERSION_BYTES || manifest.notes.size() > MAX_NOTES_BYTES) {
    return LauncherError(std::string(kInvalidReleaseMetadata));
  }
  return {};
}

Status check_limits(const Manifest& manifest) {
  // The entry count adds files, directories and links together. The declared totalBytes is capped
  // here, and check_files later confirms it equals the real chunk sum.
  const std::size_t entries =
      manifest.files.size() + manifest.directories.size() + manifest.links.size();
  if (entries > MAX_RELEASE_ENTRIES) return LauncherError(std::string(kTooManyReleaseEntries));
  if (manifest.totalBytes > MAX_RELEASE_BYTES) {
    return LauncherError(std::string(kReleaseOverSizeLimit));
  }
  return {};
}

using PathTable = std::unordered_map<std::string, PathKind>;

// Paths are keyed by their lowercase form so that names that would share one entry on a
// case-insensitive file system are refused.
Status enter_path(PathTable& table, const std::string& path, PathKind kind) {
  if (auto valid = validate_game_path(path); !valid) return valid;
  // Keys are stored in their to_lowercase form. For example, "Data/A.pak" and "data/a.pak"
  // collide, as does the same path listed twice or once as a file and once as a directory.
  if (!table.emplace(to_lowercase(path), kind).second) {
    return LauncherError(fill_in(kCollidingNames, {path}));
  }
  return {};
}

Result<PathTable> build_path_table(const Manifest& manifest) {
  PathTable table;
  table.reserve(manifest.files.size() + manifest.directories.size() + manifest.links.size());
  for (const GameFile& file : manifest.files) {
    if (auto entered = enter_path(table, file.path, PathKind::file); !entered) {
      return entered.error();
    }
  }
  for (const std::string& directory : manifest.directories) {
    if (auto entered = enter_path(table, directory, PathKind::dir); !entered) {
      return entered.error();
    }
  }
  for (const Link& link : manifest.links) {
    if (auto entered = enter_path(table, link.path, PathKind::link); !entered) {
      return entered.error();
    }
  }
  // Files, directories and links share one table, so a name can have only one kind.
  return table;
}

// Nothing may lie below a file or a link.
Status check_ancestors(const PathTable& table) {
  std::string ancestor;
  for (const auto& [key, kind] : table) {
    // For the key "a/b/c" the loop visits "a/b" and then "a", then stops when no slash remains
    // before position 0. An ancestor missing from the table is allowed; only a file or link
    // ancestor is refused.
    for (std::size_t slash = key.rfind('/'); slash != std::string::npos && slash > 0;
         slash = key.rfind('/', slash - 1)) {
      ancestor.assign(key, 0, slash);
      const auto found = table.find(ancestor);
      if (found != table.end() && found->second != PathKind::dir) {
        return LauncherError(std::string(kPathTraversesFile));
      }
    }
  }
  return {};
}

// One description per chunk digest and per download digest, so every chunk is fetched once and
// means one thing.
class ChunkTables {
 public:
  Status enter(const Chunk& chunk) {
    if (auto valid = validate_chunk_metadata(chunk); !valid) return valid;
    // The keys view strings inside the manifest's chunks, so the tables are valid only while that
    // manifest lives, as it does throughout check_files. emplace keeps the first chunk seen, so a
    // first entry compares with itself and always passes.
    const auto stored = by_sha256_.emplace(chunk.sha256, &chunk).first;
    if (!same_description(*stored->second, chunk)) {
      return LauncherError(std::string(kConflictingChunk));
    }
    // A download digest shared by two chunks must also describe the same whole chunk. One
    // downloaded object can therefore never expand into two different stored chunks.
    const auto served = by_download_sha256_.emplace(chunk.downloadSha256, &chunk).first;
    if (!same_description(*served->second, chunk)) {
      return LauncherError(std::string(kConflictingDownload));
    }
    return {};
  }

 private:
  // Each map is keyed by a digest and points at the first chunk that used it.
  std::unordered_map<std::string_view, const Chunk*> by_sha256_;
  std::unordered_map<std::string_view, const Chunk*> by_download_sha256_;
};

Status check_files(const Manifest& manifest) {
  ChunkTables chunks;
  std::uint64_t release_total = 0;
  for (const GameFile& file : manifest.files) {
    // The whole-file digest is only checked for form here; the chunk digests are checked inside
    // ChunkTables::enter.
    if (!is_sha256_hex(file.sha256)) return LauncherError(std::string(kInvalidFileChecksum));
    std::uint64_t file_sum = 0;
    for (const Chunk& chunk : file.chunks) {
      if (auto entered = chunks.enter(chunk); !entered) return entered;
      // A false result from add_checked means the sum would not fit in 64 bits, and that is
      // refused before any size comparison.
      if (!add_checked(file_sum, chunk.size)) return LauncherError(std::string(kFileSizeOverflow));
    }
    // A file's chunk sizes must add up exactly to its size. For example, chunks of 1000 and 500
    // bytes require a size of 1500.
    if (file_sum != file.size) return LauncherError(std::string(kFileSizeMismatch));
    if (!add_checked(release_total, file_sum))
      return LauncherError(std::string(kReleaseSizeOverflow));
  }
  // With no files the total is 0, so the manifest must then declare totalBytes as 0.
  if (release_total != manifest.totalBytes)
    return LauncherError(std::string(kReleaseSizeInconsistent));
  return {};
}

// Resolves the target from the folder that holds the link; it must stay inside the game folder.
Status check_link(const Link& link) {
  if (auto valid = validate_game_path(link.path); !valid) return valid;
  const std::string_view target = link.target;
  // An absolute target, a drive or stream colon, and a backslash separator are all refused before
  // resolution, since the component walk knows only "/".
  if (target.empty() || target.front() == '/' || target.find(':') != std::string_view::npos ||
      target.find('\\') != std::string_view::npos) {
    return LauncherError(std::string(kUnsafeLink));
  }
  std::vector<std::string_view> held = split_components(link.path);
  // Removing the link's own name leaves the folder that holds it, the base from which the target
  // is resolved.
  held.pop_back();
  for (const std::string_view component : split_components(target)) {
    if (component == ".") continue;
    if (component == "..") {
      // For example, a link "a/b/l" with target "../c" resolves to "a/c", but target "../../../x"
      // empties the held list at the third ".." and is refused.
      if (held.empty()) return LauncherError(std::string(kLinkEscapes));
      held.pop_back();
      continue;
    }
    // Each named component gets the same rules as a game path. An empty component from "//" or a
    // trailing "/" is therefore refused.
    if (auto valid = validate_game_path(component); !valid) return valid;
    held.push_back(component);
  }
  return {};
}

Status check_links(const Manifest& manifest, std::string_view platform) {
  // Platform keys are matched by prefix. Any platform starting with "windows" may not have a
  // single link.
  if (starts_with(platform, "windows") && !manifest.links.empty()) {
    return LauncherError(std::string(kWindowsLinks));
  }
  for (const Link& link : manifest.links) {
    if (auto valid = check_link(link); !valid) return valid;
  }
  return {};
}

Status check_launch_entry(const Manifest& manifest, const ReleaseConfig& config,
                          std::string_view platform) {
  // A platform without a launch entry in the configuration is refused outright, whatever the
  // manifest holds.
  const auto launch = config.platforms.find(std::string(platform));
  if (launch == config.platforms.end()) {
    return LauncherError(std::string(kPlatformNotSupported));
  }
  const std::string& executable = launch->second.executable;
  if (auto valid = validate_game_path(executable); !valid) return valid;
  const GameFile* game = nullptr;
  for (const GameFile& file : manifest.files) {
    // This is an exact, case-sensitive comparison, unlike the lowercase collision table. The
    // executable must appear among the files byte for byte.
    if (file.path == executable) {
      game = &file;
      break;
    }
  }
  if (game == nullptr) return LauncherError(std::string(kExecutableMissing));
  // Only platforms starting with "macos" or "linux" require the executable flag; any other
  // platform accepts the file as it is.
  if (starts_with(platform, "macos") && !game->executable) {
    return LauncherError(std::string(kMacGameNotExecutable));
  }
  if (starts_with(platform, "linux") && !game->executable) {
    return LauncherError(std::string(kLinuxGameNotExecutable));
  }
  return {};
}

}  // namespace

Status validate_game_path(std::string_view path) {
  // The length limit counts bytes. NFC is checked on the whole path before splitting, which also
  // ensures valid UTF-8 for has_forbidden_character.
  if (path.empty() || path.size() > MAX_GAME_PATH_BYTES || !is_nfc(path)) {
    return LauncherError(std::string(kInvalidGamePath));
  }
  for (const std::string_view component : split_components(path)) {
    if (auto valid = validate_component(component, path); !valid) return valid;
  }
  return {};
}

Status validate_chunk_metadata(const Chunk& chunk) {
  // The downloaded form may be smaller than the stored chunk but never larger. Both sizes must be
  // at least 1, and the stored size at most 2 MiB.
  if (!is_sha256_hex(chunk.sha256) || !is_sha256_hex(chunk.downloadSha256) || chunk.size < 1 ||
      chunk.size > MAX_CHUNK_SIZE || chunk.downloadSize < 1 || chunk.downloadSize > chunk.size) {
    return LauncherError(std::string(kInvalidChunkMetadata));
  }
  // A raw chunk is served exactly as stored. For example, size 1000 with downloadSize 400 is
  // allowed only for an encoded chunk; a raw one needs 1000 and 1000 and matching digests.
  if (chunk.encoding == ChunkEncoding::raw &&
      (chunk.downloadSha256 != chunk.sha256 || chunk.downloadSize != chunk.size)) {
    return LauncherError(std::string(kInvalidRawChunk));
  }
  return {};
}

Status validate_release(const Manifest& manifest, const ReleaseConfig& config,
                        std::string_view platform) {
  if (auto status = check_identity(manifest, config, platform); !status) return status;
  if (auto status = check_metadata(manifest); !status) return status;
  if (auto status = check_limits(manifest); !status) return status;
  // The path table must exist before the ancestry check can look up each path's parents.
  auto paths = build_path_table(manifest);
  if (!paths) return paths.error();
  if (auto status = check_ancestors(*paths); !status) return status;
  if (auto status = check_files(manifest); !status) return status;
  if (auto status = check_links(manifest, platform); !status) return status;
  return check_launch_entry(manifest, config, platform);
}

}  // namespace zelku::engine
