// Where a worker takes a chunk from before downloading it: an installed file at an offset, or the
// download cache, each only while its bytes still match the chunk's digest; and what a download
// leaves in the cache.
#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/chunk_worker.hpp"
#include "support/https_server.hpp"
#include "support/temp_dir.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and truncates, so rewriting a file with shorter bytes drops its
// old tail, as the shrinking rewrites of data.bin below rely on.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Describes content stored as is: the download digest and size equal the content's, so no decoding
// step sits between what is fetched and what is checked.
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
  // The index maps a content digest to a file, offset and length. In "headerCHUNKtail", offset 6
  // and length 5 select exactly "CHUNK".
  ReuseIndex index{{chunk.sha256, ChunkLocation{file, 6, 5}}};
  EXPECT_EQ(reuse_installed_chunk(chunk, index), "CHUNK");

  // With no entry for the digest, there is nothing to read.
  EXPECT_FALSE(reuse_installed_chunk(chunk, ReuseIndex{}));
  // Length 4 reads "CHUN", whose digest is not the chunk's.
  ReuseIndex wrong_length{{chunk.sha256, ChunkLocation{file, 6, 4}}};
  EXPECT_FALSE(reuse_installed_chunk(chunk, wrong_length));
  // Same length at the same offset but one byte different, so only the digest check can refuse it.
  write_file(file, "headerCHUNX");
  EXPECT_FALSE(reuse_installed_chunk(chunk, index));
  // The file now ends at byte 9, three bytes into the five the location asks for, so the read
  // comes up short.
  write_file(file, "headerCHU");
  EXPECT_FALSE(reuse_installed_chunk(chunk, index));

  // A file replaced by a link to identical bytes is not read.
  write_file(dir / "elsewhere.bin", "headerCHUNKtail");
  // create_symlink fails on an existing path, so the regular file is removed first.
  fs::remove(file);
  fs::create_symlink(dir / "elsewhere.bin", file);
  EXPECT_FALSE(reuse_installed_chunk(chunk, index));
}

// Cache entries live under <library>/downloads, each named by the chunk's content digest.
TEST(ReuseCachedChunk, ServesAVerifiedEntryAndDeletesOneThatDoesNotVerify) {
  test::TempDir dir;
  const Chunk chunk = chunk_of("cached content");
  const fs::path entry = dir / "downloads" / chunk.sha256;
  fs::create_directories(dir / "downloads");

  // A missing entry is not an error: the result is ok and holds no bytes.
  Result<std::optional<std::string>> missing = reuse_cached_chunk(dir.path(), chunk);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  write_file(entry, "cached content");
  Result<std::optional<std::string>> found = reuse_cached_chunk(dir.path(), chunk);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->value_or(""), "cached content");

  // One damage keeps the length and changes the last byte, the other is shorter. Either way the
  // result is ok but empty, and the entry is deleted so the next attempt downloads again.
  for (std::string_view damaged : {"cached contenT", "short"}) {
    write_file(entry, damaged);
    Result<std::optional<std::string>> refused = reuse_cached_chunk(dir.path(), chunk);
    ASSERT_TRUE(refused.ok());
    EXPECT_FALSE(refused->has_value());
    EXPECT_FALSE(fs::exists(entry)) << damaged;
  }
}

// A cache folder that is itself a directory link fails the call with an error instead of being
// treated as empty.
TEST(ReuseCachedChunk, ACacheFolderThatIsALinkIsRefused) {
  test::TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "downloads");
  Result<std::optional<std::string>> refused = reuse_cached_chunk(dir.path(), chunk_of("x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().render(),
            "Installation path contains a symbolic link. Choose a normal local folder.");
}

// A chunk as the release server holds it: `served` under chunks/<downloadSha256>.
Chunk served_chunk(const fs::path& server_root, std::string_view content, bool compress) {
  Chunk chunk = chunk_of(content);
  std::string served(content);
  if (compress) {
    // The buffer grows to ZSTD_compressBound, the largest output any input of this size can need.
    // It then shrinks to the size ZSTD_compress reports.
    served.resize(ZSTD_compressBound(content.size()));
    served.resize(ZSTD_compress(served.data(), served.size(), content.data(), content.size(), 3));
    chunk.encoding = ChunkEncoding::zstd;
    // For a compressed chunk, the download digest and size describe the zstd bytes, while sha256
    // and size still describe the content. The server path below uses the download digest.
    chunk.downloadSha256 = sha256_hex(served);
    chunk.downloadSize = served.size();
  }
  write_file(server_root / "chunks" / chunk.downloadSha256, served);
  return chunk;
}

TEST(ChunkWorkerDownload, EachDownloadedChunkBecomesAPrivateCacheEntryAndNoPartialFileStays) {
  test::TempDir dir;
  test::HttpsServer server(dir / "server");
  const fs::path library = dir / "library";
  fs::create_directories(library / "downloads");
  ReleaseConfig config;
  config.releaseBaseUrl = server.base_url();
  LauncherContext context =
      std::move(build_launcher_context(library, config, "linux-x86_64", server.client_options()))
          .value();

  // A plain chunk of 70,000 identical bytes, served without compression.
  const std::string raw_content(70000, 'r');
  // 5,000 lines cycle through 7 different texts and are served zstd-compressed, so the bytes
  // fetched differ from the content.
  const std::string packed_content = [] {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "level " + std::to_string(i % 7) + "\n";
    return text;
  }();
  const std::vector<Chunk> chunks = {served_chunk(dir / "server", raw_content, false),
                                     served_chunk(dir / "server", packed_content, true)};
  const PendingList pending = {&chunks[0], &chunks[1]};
  // With an empty index, neither chunk can come from installed files, so both must be downloaded.
  const ReuseIndex no_installed_version;
  WorkerShared shared{context, pending, no_installed_version};
  std::atomic<bool> stop_requested{false};

  auto [sender, receiver] = DeliveryQueue::make();
  // first 0, end pending.size() and step 1 give this one worker every pending index. The loop
  // below expects the deliveries in pending order.
  std::thread worker(chunk_worker, std::move(sender), std::cref(stop_requested), std::ref(shared),
                     0, pending.size(), 1);
  struct Joiner {  // also when an assertion ends the test early
    std::thread& thread;
    DeliveryQueue::Receiver& queue;
    // Closing the receiver first releases a worker blocked on a send. Joining before that could
    // wait forever, and destroying a still-joinable std::thread ends the program.
    ~Joiner() {
      queue.close();
      thread.join();
    }
  } joiner{worker, receiver};
  // One deadline covers both receives, so the two deliveries together get 30 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (const std::string* expected : {&raw_content, &packed_content}) {
    std::optional<ChunkDelivery> delivery;
    ASSERT_EQ(receiver.receive_until(deadline, delivery), DeliveryQueue::Wait::delivered);
    ASSERT_TRUE(delivery->content.ok()) << delivery->content.error().render();
    EXPECT_EQ(*delivery->content, *expected);
    EXPECT_FALSE(delivery->reused);
  }

  // There must be exactly one entry per chunk, named by content digest even for the compressed
  // chunk, so nothing partial or temporary is left behind.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(library / "downloads"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{chunks[0].sha256, chunks[1].sha256}));
  for (const Chunk& chunk : chunks) {
    const fs::path entry = library / "downloads" / chunk.sha256;
    // Only the owner may read and write each entry: mode 0600 once the type bits are masked off.
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Each entry must pass the same check a later install uses to reuse it.
    Result<std::optional<std::string>> cached = reuse_cached_chunk(library, chunk);
    ASSERT_TRUE(cached.ok());
    EXPECT_TRUE(cached->has_value()) << "cache entry of " << chunk.sha256 << " does not verify";
  }
  // One request per download digest means neither chunk was retried or fetched twice.
  EXPECT_EQ(server.count("/chunks/" + chunks[0].downloadSha256), 1u);
  EXPECT_EQ(server.count("/chunks/" + chunks[1].downloadSha256), 1u);
}

}  // namespace
}  // namespace zelku::engine
