// Where a worker takes a chunk from before downloading it: an installed file at an offset, or the
// download cache, each only while its bytes still match the chunk's digest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/chunk_worker.hpp"
#include "support/temp_dir.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

Chunk chunk_of(std::string_view content) {
  Chunk chunk;
  chunk.sha256 = sha256_hex(content);
  chunk.size = content.size();
  chunk.downloadSha256 = chunk.sha256;
  chunk.downloadSize = chunk.size;
  return chunk;
}

TEST(ReuseInstalledChunk, ReadsTheChunkAtItsOffsetOnlyWhileItStillMatches) {
  test::TempDir dir;
  const fs::path file = dir / "game" / "data.bin";
  write_file(file, "headerCHUNKtail");
  const Chunk chunk = chunk_of("CHUNK");
  ReuseIndex index{{chunk.sha256, ChunkLocation{file, 6, 5}}};
  EXPECT_EQ(reuse_installed_chunk(chunk, index), "CHUNK");

  EXPECT_FALSE(reuse_installed_chunk(chunk, ReuseIndex{}));
  ReuseIndex wrong_length{{chunk.sha256, ChunkLocation{file, 6, 4}}};
  EXPECT_FALSE(reuse_installed_chunk(chunk, wrong_length));
  write_file(file, "headerCHUNX");
  EXPECT_FALSE(reuse_installed_chunk(chunk, index));
  write_file(file, "headerCHU");
  EXPECT_FALSE(reuse_installed_chunk(chunk, index));

  // A file replaced by a link to identical bytes is not read.
  write_file(dir / "elsewhere.bin", "headerCHUNKtail");
  fs::remove(file);
  fs::create_symlink(dir / "elsewhere.bin", file);
  EXPECT_FALSE(reuse_installed_chunk(chunk, index));
}

TEST(ReuseCachedChunk, ServesAVerifiedEntryAndDeletesOneThatDoesNotVerify) {
  test::TempDir dir;
  const Chunk chunk = chunk_of("cached content");
  const fs::path entry = dir / "downloads" / chunk.sha256;
  fs::create_directories(dir / "downloads");

  Result<std::optional<std::string>> missing = reuse_cached_chunk(dir.path(), chunk);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  write_file(entry, "cached content");
  Result<std::optional<std::string>> found = reuse_cached_chunk(dir.path(), chunk);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->value_or(""), "cached content");

  for (std::string_view damaged : {"cached contenT", "short"}) {
    write_file(entry, damaged);
    Result<std::optional<std::string>> refused = reuse_cached_chunk(dir.path(), chunk);
    ASSERT_TRUE(refused.ok());
    EXPECT_FALSE(refused->has_value());
    EXPECT_FALSE(fs::exists(entry)) << damaged;
  }
}

TEST(ReuseCachedChunk, ACacheFolderThatIsALinkIsRefused) {
  test::TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "downloads");
  Result<std::optional<std::string>> refused = reuse_cached_chunk(dir.path(), chunk_of("x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().render(),
            "Installation path contains a symbolic link. Choose a normal local folder.");
}

}  // namespace
}  // namespace zelku::engine
