/*
 * Builds signed test releases. ReleaseBuilder collects files, directories and links, either one by
 * one or from a folder. build() cuts each file into chunks, deduplicates them by SHA-256, may
 * zstd-compress each one, and writes the served bytes under <root>/chunks named by their download
 * hash. It then fills the manifest, lets a hook change it, serializes it to JSON and signs it.
 * publish() also writes the signed document to releases/<channel>/<platform>/latest.json.
 * lay_out_installed_version writes a built release as an installed version folder.
 */
#include "support/release_builder.hpp"

#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "util/json_writer.hpp"
#include "util/sha256.hpp"

namespace zelku::test {
namespace {

namespace fs = std::filesystem;

// Parent folders are created and an existing file is truncated. Any stream failure throws.
void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("release builder could not write " + path.string());
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string compress(std::string_view bytes, int level) {
  // ZSTD_compressBound is the worst-case frame size, so one call always has room. The buffer is
  // then shrunk to what was written.
  std::string frame(ZSTD_compressBound(bytes.size()), '\0');
  std::size_t written =
      ZSTD_compress(frame.data(), frame.size(), bytes.data(), bytes.size(), level);
  if (ZSTD_isError(written)) throw std::runtime_error(ZSTD_getErrorName(written));
  frame.resize(written);
  return frame;
}

void write_chunk(json::Writer& out, const engine::Chunk& chunk) {
  out.begin_object();
  out.key("sha256").string(chunk.sha256);
  out.key("size").u64(chunk.size);
  // Every encoding other than zstd is written as "raw".
  out.key("encoding").string(chunk.encoding == engine::ChunkEncoding::zstd ? "zstd" : "raw");
  out.key("downloadSha256").string(chunk.downloadSha256);
  out.key("downloadSize").u64(chunk.downloadSize);
  out.end_object();
}

}  // namespace

// Writes manifest.json (the signed envelope) and a game/ tree holding the directories, then the
// files with their modes, then the links. create_symlink throws if a link path already exists.
void lay_out_installed_version(const std::filesystem::path& version_dir,
                               const BuiltRelease& release) {
  namespace fs = std::filesystem;
  const fs::path game = version_dir / "game";
  fs::create_directories(game);
  std::ofstream(version_dir / "manifest.json", std::ios::binary)
      << engine::serialize_envelope(release.envelope);
  for (const std::string& folder : release.manifest.directories)
    fs::create_directories(game / folder);
  for (const engine::GameFile& file : release.manifest.files) {
    fs::create_directories((game / file.path).parent_path());
    std::ofstream(game / file.path, std::ios::binary) << release.file_content(file.path);
    // fs::permissions replaces the mode outright, so the result is 0755 or 0644 whatever the
    // umask.
    fs::permissions(game / file.path, file.executable ? fs::perms(0755) : fs::perms(0644));
  }
  for (const engine::Link& link : release.manifest.links)
    fs::create_symlink(link.target, game / link.path);
}

std::string BuiltRelease::file_content(std::string_view path) const {
  // An unknown path reads as empty, just like an empty file.
  auto found = contents.find(std::string(path));
  return found == contents.end() ? std::string() : found->second;
}

ReleaseBuilder::ReleaseBuilder(std::filesystem::path server_root, TestKeys keys)
    : server_root_(std::move(server_root)), keys_(std::move(keys)) {}

ReleaseBuilder& ReleaseBuilder::add_file(std::string path, std::string bytes, bool executable) {
  files_.push_back({std::move(path), std::move(bytes), executable});
  return *this;
}

ReleaseBuilder& ReleaseBuilder::add_executable(std::string bytes) {
  // The executable's path is read from settings_ at call time. Changing settings later does not
  // rename an entry already added.
  return add_file(settings_.executable, std::move(bytes), true);
}

ReleaseBuilder& ReleaseBuilder::add_directory(std::string path) {
  directories_.push_back(std::move(path));
  return *this;
}

ReleaseBuilder& ReleaseBuilder::add_link(std::string path, std::string target) {
  links_.push_back({std::move(path), std::move(target)});
  return *this;
}

// Sorting puts parents before children and fixes the order whatever the iteration order.
// symlink_status keeps links from being followed. Entries that are neither links, directories nor
// regular files are skipped, and only the owner-exec bit makes a file executable.
ReleaseBuilder& ReleaseBuilder::add_folder(const std::filesystem::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    std::string relative = fs::relative(entry, folder).generic_string();
    fs::file_status status = fs::symlink_status(entry);
    if (fs::is_symlink(status)) {
      add_link(relative, fs::read_symlink(entry).generic_string());
    } else if (fs::is_directory(status)) {
      add_directory(relative);
    } else if (fs::is_regular_file(status)) {
      bool executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
      add_file(relative, read_bytes(entry), executable);
    }
  }
  return *this;
}

// Settings and keys are kept; only the collected entries are dropped.
ReleaseBuilder& ReleaseBuilder::clear() {
  files_.clear();
  directories_.clear();
  links_.clear();
  return *this;
}

BuiltRelease ReleaseBuilder::build(const ManifestHook& mutate) const {
  // Chunk size must be between 1 and 2097152 bytes.
  if (settings_.chunk_size == 0 || settings_.chunk_size > 2 * 1024 * 1024) {
    throw std::invalid_argument("chunk size must be 1 byte to 2 MiB");
  }
  BuiltRelease release;
  engine::Manifest& manifest = release.manifest;
  manifest.schema = 2;
  manifest.gameId = settings_.game_id;
  manifest.platform = settings_.platform;
  manifest.channel = settings_.channel;
  manifest.version = settings_.version;
  manifest.sequence = settings_.sequence;
  manifest.notes = settings_.notes;
  manifest.directories = directories_;
  manifest.links = links_;

  // Keyed by content hash across all files, so identical pieces anywhere share one chunk record
  // and one stored object.
  std::map<std::string, engine::Chunk> by_content;
  for (const Entry& entry : files_) {
    engine::GameFile file;
    file.path = entry.path;
    file.size = entry.bytes.size();
    file.sha256 = sha256_hex(entry.bytes);
    file.executable = entry.executable;
    // With a 1 MiB chunk size, a 2.5 MiB file gives pieces at 0, 1 and 2 MiB, the last one 0.5
    // MiB, because substr clamps. An empty file gets no chunks.
    for (std::size_t offset = 0; offset < entry.bytes.size(); offset += settings_.chunk_size) {
      std::string_view piece = std::string_view(entry.bytes).substr(offset, settings_.chunk_size);
      std::string digest = sha256_hex(piece);
      auto known = by_content.find(digest);
      if (known == by_content.end()) {
        // For a raw chunk the download hash and size equal the content ones.
        engine::Chunk chunk{digest, piece.size(), engine::ChunkEncoding::raw, digest, piece.size()};
        std::string served(piece);
        if (settings_.encoding == engine::ChunkEncoding::zstd) {
          std::string frame = compress(piece, settings_.zstd_level);
          // A frame larger than the piece is dropped and the chunk stays raw. A frame of equal
          // size is kept.
          if (frame.size() <= piece.size()) {
            chunk.encoding = engine::ChunkEncoding::zstd;
            chunk.downloadSha256 = sha256_hex(frame);
            chunk.downloadSize = frame.size();
            served = std::move(frame);
          }
        }
        // Chunk objects hit the disk during build(), not only in publish().
        write_bytes(server_root_ / "chunks" / chunk.downloadSha256, served);
        release.served[chunk.downloadSha256] = std::move(served);
        // Later identical pieces reuse this record, encoding choice included.
        known = by_content.emplace(digest, chunk).first;
      }
      file.chunks.push_back(known->second);
    }
    // totalBytes sums uncompressed file sizes, counting shared chunks once per file.
    manifest.totalBytes += file.size;
    // Adding the same path twice yields two manifest entries, while contents keeps the later
    // bytes.
    release.contents[entry.path] = entry.bytes;
    manifest.files.push_back(std::move(file));
  }

  // The hook runs after chunks are written. Its edits reach the payload and signature, but not
  // contents, served or the chunk files.
  if (mutate) mutate(manifest);
  release.payload = manifest_json(manifest);
  release.envelope = sign_payload(release.payload, keys_);
  release.document = engine::serialize_envelope(release.envelope);
  // Only the destination is recorded here; build() does not write the document.
  release.document_path =
      server_root_ / "releases" / settings_.channel / settings_.platform / "latest.json";
  return release;
}

BuiltRelease ReleaseBuilder::publish(const ManifestHook& mutate) const {
  BuiltRelease release = build(mutate);
  write_document(release.document);
  return release;
}

// Lets a test place any document, such as a hand-altered one, where publish() would.
std::filesystem::path ReleaseBuilder::write_document(std::string_view document) const {
  fs::path path =
      server_root_ / "releases" / settings_.channel / settings_.platform / "latest.json";
  write_bytes(path, document);
  return path;
}

ReleaseConfig sample_release_config(std::optional<std::string> base_url,
                                    std::optional<std::string> public_key,
                                    const ReleaseSettings& settings) {
  ReleaseConfig config;
  config.id = settings.game_id;
  config.channel = settings.channel;
  config.releaseBaseUrl = std::move(base_url);
  config.publicKey = std::move(public_key);
  // The single platform entry launches the executable named in the settings.
  config.platforms[settings.platform] = Launch{settings.executable, {}};
  return config;
}

ReleaseConfig ReleaseBuilder::release_config(std::string base_url) const {
  // The config trusts this builder's public key.
  return sample_release_config(std::move(base_url), keys_.public_key_hex(), settings_);
}

// Keys are emitted in a fixed order, and chunks are written through write_chunk.
std::string ReleaseBuilder::manifest_json(const engine::Manifest& manifest) {
  json::Writer out;
  out.begin_object();
  out.key("schema").u64(manifest.schema);
  out.key("gameId").string(manifest.gameId);
  out.key("platform").string(manifest.platform);
  out.key("channel").string(manifest.channel);
  out.key("version").string(manifest.version);
  out.key("sequence").u64(manifest.sequence);
  out.key("notes").string(manifest.notes);
  out.key("totalBytes").u64(manifest.totalBytes);
  out.key("files").begin_array();
  for (const engine::GameFile& file : manifest.files) {
    out.begin_object();
    out.key("path").string(file.path);
    out.key("size").u64(file.size);
    out.key("sha256").string(file.sha256);
    out.key("executable").boolean(file.executable);
    out.key("chunks").begin_array();
    for (const engine::Chunk& chunk : file.chunks) write_chunk(out, chunk);
    out.end_array();
    out.end_object();
  }
  out.end_array();
  out.key("directories").begin_array();
  for (const std::string& directory : manifest.directories) out.string(directory);
  out.end_array();
  out.key("links").begin_array();
  for (const engine::Link& link : manifest.links) {
    out.begin_object();
    out.key("path").string(link.path);
    out.key("target").string(link.target);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return std::move(out).text();
}

}  // namespace zelku::test
