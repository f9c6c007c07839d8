// ReleaseBuilder: makes a real, signed release tree for tests, as the release server holds it:
//   <server_root>/chunks/<downloadSha256>                       the served chunk bytes
//   <server_root>/releases/<channel>/<platform>/latest.json      the signed Envelope
// Files are cut into chunks of settings().chunk_size bytes (identical chunks are stored once);
// with ChunkEncoding::zstd each chunk is compressed where that makes it smaller, else kept raw.
//
//   ReleaseBuilder builder(dir / "server");
//   builder.add_executable().add_file("data/a.bin", bytes).add_link("latest", "data/a.bin");
//   BuiltRelease release = builder.publish();                  // writes chunks and latest.json
//   ReleaseConfig config = builder.release_config(server.base_url());
//   builder.publish([](Manifest& m) { m.sequence = 0; });      // a bad manifest, still signed
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher_config.hpp"
#include "engine/manifest.hpp"
#include "support/test_keys.hpp"

namespace zelku::test {

struct ReleaseSettings {
  std::string game_id = "myrrowzelku";
  std::string channel = "stable";
  std::string platform = "linux-x86_64";
  std::string version = "1.0.0";
  std::uint64_t sequence = 1;
  std::string notes = "Test release.";
  // The launch entry of release_config() and the path add_executable() adds.
  std::string executable = "Myrrow Zelku.x86_64";
  std::size_t chunk_size = 1024 * 1024;  // at most 2 MiB
  engine::ChunkEncoding encoding = engine::ChunkEncoding::raw;
  int zstd_level = 3;
};

// The launcher settings of the test game: the default settings' id, channel and launch entry,
// with the release server and key given (either may be absent, as in an unconfigured build).
ReleaseConfig sample_release_config(std::optional<std::string> base_url = std::nullopt,
                                    std::optional<std::string> public_key = std::nullopt,
                                    const ReleaseSettings& settings = {});

struct BuiltRelease {
  engine::Manifest manifest;            // as signed (after the hook)
  std::string payload;                  // the manifest's JSON bytes
  engine::Envelope envelope;            // base64 payload and signature
  std::string document;                 // the latest.json text
  std::filesystem::path document_path;  // where publish() wrote it
  // downloadSha256 -> the bytes as served, for every distinct chunk.
  std::map<std::string, std::string> served;

  std::map<std::string, std::string> contents;  // file path -> its bytes

  // The bytes of the file at `path` ("" when absent).
  std::string file_content(std::string_view path) const;
};

// Lays out `release` in <version_dir> as the install pipeline leaves it: manifest.json beside the
// game folder, every folder, file (0755 when executable, else 0644) and link.
void lay_out_installed_version(const std::filesystem::path& version_dir,
                               const BuiltRelease& release);

class ReleaseBuilder {
 public:
  using ManifestHook = std::function<void(engine::Manifest&)>;

  explicit ReleaseBuilder(std::filesystem::path server_root, TestKeys keys = TestKeys::generate());

  ReleaseSettings& settings() { return settings_; }
  const TestKeys& keys() const { return keys_; }
  std::string public_key_hex() const { return keys_.public_key_hex(); }

  ReleaseBuilder& add_file(std::string path, std::string bytes, bool executable = false);
  // The settings' executable, marked executable.
  ReleaseBuilder& add_executable(std::string bytes = "#!/bin/sh\nexit 0\n");
  ReleaseBuilder& add_directory(std::string path);
  ReleaseBuilder& add_link(std::string path, std::string target);
  // Every entry below `folder`, by relative path in sorted order: regular files (executable when
  // the owner may execute), folders and symbolic links.
  ReleaseBuilder& add_folder(const std::filesystem::path& folder);
  // Forgets the files, folders and links added so far (the keys and settings stay).
  ReleaseBuilder& clear();

  // Writes the chunks and signs the manifest (after `mutate`), without writing latest.json.
  BuiltRelease build(const ManifestHook& mutate = {}) const;
  // build() and then writes releases/<channel>/<platform>/latest.json.
  BuiltRelease publish(const ManifestHook& mutate = {}) const;
  // Writes `document` as the release document of the settings' channel and platform.
  std::filesystem::path write_document(std::string_view document) const;

  // The launcher settings that trust this builder's key and download from `base_url`.
  ReleaseConfig release_config(std::string base_url) const;

  // The manifest's JSON text in object form, fields in declaration order.
  static std::string manifest_json(const engine::Manifest& manifest);

 private:
  struct Entry {
    std::string path;
    std::string bytes;
    bool executable = false;
  };

  std::filesystem::path server_root_;
  TestKeys keys_;
  ReleaseSettings settings_;
  std::vector<Entry> files_;
  std::vector<std::string> directories_;
  std::vector<engine::Link> links_;
};

}  // namespace zelku::test
