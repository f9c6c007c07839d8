/*
 * Builds the two sample game releases with one shared ReleaseBuilder. add_version clears the
 * builder and loads one version's files, and build() produces that release. Because of the clear,
 * v1 must be built before add_version runs for v2. The chunk names of both builds are then
 * compared to find the chunks that v2 adds.
 */
#include "demo/release_service/sample_releases.hpp"

#include <string>

#include "support/files.hpp"

namespace zelku::demo {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Writes two thousand numbered lines. Version 2 and later append one more line, so the text
// differs only at its end.
std::string lore_text(int version) {
  std::string text;
  for (int line = 0; line < 2000; ++line) {
    text += "Lantern keeper " + std::to_string(line) +
            ": the tide remembers every name, and the engines beneath the sea still turn.\n";
  }
  if (version >= 2) text += "Patch 2: the northern reefs are charted.\n";
  return text;
}

// World data whose sixth MiB changes in version 2: one chunk of sixteen.
std::string world_data(int version) {
  std::string data = test::random_bytes(16 * kMiB, 17);
  if (version >= 2) {
    const std::string patch = test::random_bytes(4096, 23);
    // Both versions start from seed 17. v2 overwrites 4096 bytes from 5 MiB + 1000 = 5,243,880 up
    // to 5,247,976, all inside the sixth MiB (5,242,880 to 6,291,456).
    data.replace(5 * kMiB + 1000, patch.size(), patch);
  }
  return data;
}

void add_version(test::ReleaseBuilder& builder, const std::string& game, int version) {
  builder.clear();
  builder.settings().version = std::to_string(version) + ".0.0";
  // The sequence equals the major version, so v2's sequence (2) is above v1's (1).
  builder.settings().sequence = static_cast<std::uint64_t>(version);
  builder.settings().notes = version == 1 ? "The first voyage." : "Charts of the northern reefs.";
  builder.add_executable(game)
      .add_file("version.txt", builder.settings().version + "\n")
      .add_file("Data/world.pak", world_data(version))
      .add_file("Data/music.pak", test::random_bytes(6 * kMiB, 29))
      .add_file("Data/lore.txt", lore_text(version))
      .add_directory("Saves")
      .add_link("Data/current-world.pak", "world.pak");
}

}  // namespace

std::set<std::string> chunk_names(const test::BuiltRelease& release) {
  std::set<std::string> names;
  for (const auto& file : release.manifest.files) {
    for (const auto& chunk : file.chunks) names.insert(chunk.downloadSha256);
  }
  return names;
}

SampleReleases build_sample_releases(test::ReleaseBuilder& builder,
                                     const std::filesystem::path& game_executable) {
  const std::string game = test::read_file(game_executable);
  builder.settings().encoding = engine::ChunkEncoding::zstd;
  SampleReleases releases;
  add_version(builder, game, 1);
  releases.v1 = builder.build();
  add_version(builder, game, 2);
  releases.v2 = builder.build();
  const std::set<std::string> old_chunks = chunk_names(releases.v1);
  // This is a set difference: a chunk name that v1 already has, even in another file, is not
  // counted as new.
  for (const std::string& name : chunk_names(releases.v2)) {
    if (!old_chunks.contains(name)) releases.new_in_v2.insert(name);
  }
  return releases;
}

}  // namespace zelku::demo
