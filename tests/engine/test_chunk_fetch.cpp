/*
 * Tests fetch_chunk against a local HTTPS server that holds chunk files and can script replies,
 * for example cutting a body short, stalling it or sending a Content-Range header. Each test
 * publishes or scripts a reply, then calls fetch through the fixture. It checks the returned
 * bytes, the downloaded_ counter, the .part file left under library/downloads and the requests the
 * server logged. The fixture's stop_ and downloaded_ atomics and context_.paused are shared with
 * fetch_chunk. context_ is rebuilt whenever a test needs no base URL or no time-outs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "engine/chunk_fetch.hpp"
#include "engine/chunk_verify.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using test::HttpsServer;
using test::random_bytes;
using test::read_file;
using test::Reply;
using test::write_file;

constexpr std::size_t MIB = 1'048'576;

// The scheduler state of one of this process's threads ('R' running, 'S' sleeping, ...).
char thread_state(pid_t thread) {
  // Reads the Linux per-thread stat file, so this helper works only where /proc is mounted.
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), {});
  // The thread name sits in parentheses and may itself hold ')' or spaces, so the last ')' is
  // used. In "1234 (worker) S 1 ..." the ')' is at index 12 and the state letter at 14.
  const std::size_t name_end = line.rfind(')');
  // '?' covers a stat file that could not be read (empty line) or ends right after the name.
  return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

Reply body_reply(std::string body, int status = 200) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// For a raw chunk the served form is the stored form, so the content and download digests match,
// and so do the two sizes.
Chunk raw_chunk(const std::string& content) {
  const std::string digest = sha256_hex(content);
  return {digest, content.size(), ChunkEncoding::raw, digest, content.size()};
}

// A release server holding chunks, and a library folder whose context downloads from it.
class ChunkFetch : public ::testing::Test {
 protected:
  // Both trees must exist before the server is rooted at server/ and before chunks or .part files
  // are written.
  void SetUp() override {
    fs::create_directories(dir_ / "server" / "chunks");
    fs::create_directories(dir_ / "library" / "downloads");
    server_ = std::make_unique<HttpsServer>(dir_ / "server");
    context_ = make_context(server_->base_url());
  }

  // Lets go of any reply still held in a stall, so a failed test does not leave the server
  // waiting.
  void TearDown() override { server_->release_stalls(); }

  LauncherContext make_context(std::optional<std::string> base_url) {
    return make_context(std::move(base_url), server_->client_options());
  }

  LauncherContext make_context(std::optional<std::string> base_url, HttpClientOptions options) {
    ReleaseConfig config = test::sample_release_config(std::move(base_url), std::string(64, 'a'));
    Result<LauncherContext> context =
        build_launcher_context(dir_ / "library", config, "linux-x86_64", std::move(options));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
    // function returning a value.
    EXPECT_TRUE(context.ok());
    return std::move(context).value();
  }

  // Publishes `served` as the chunk's bytes on the server.
  void publish(const Chunk& chunk, std::string_view served) {
    // Naming the file by the download digest makes the server serve it at the path chunk_path
    // builds.
    write_file(dir_ / "server" / "chunks" / chunk.downloadSha256, served);
  }

  std::string chunk_path(const Chunk& chunk) const { return "/chunks/" + chunk.downloadSha256; }
  fs::path partial(const Chunk& chunk) const {
    return dir_ / "library" / "downloads" / (chunk.downloadSha256 + ".part");
  }

  Result<std::string> fetch(const Chunk& chunk) {
    // downloaded_ is never reset here, so it adds up across fetches in one test unless the test
    // zeroes it.
    return fetch_chunk(context_, chunk, partial(chunk), stop_, downloaded_);
  }

  std::string fetch_error(const Chunk& chunk) {
    Result<std::string> result = fetch(chunk);
    // The rendered message is compared exactly, so the tests below pin the user-facing wording.
    return result ? std::string("success") : result.error().render();
  }

  test::TempDir dir_;
  std::unique_ptr<HttpsServer> server_;
  LauncherContext context_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> downloaded_{0};
};

TEST_F(ChunkFetch, DownloadsWholeChunkWithIdentityEncodingAndNoRange) {
  const std::string content = random_bytes(MIB, 1);
  const Chunk chunk = raw_chunk(content);
  publish(chunk, content);

  Result<std::string> result = fetch(chunk);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(downloaded_.load(), MIB);
  // Success does not delete the .part file; it still holds the full served bytes.
  EXPECT_EQ(read_file(partial(chunk)), content);  // left for the caller to delete after storing

  const auto requests = server_->requests_for(chunk_path(chunk));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("accept-encoding"), "identity");
  EXPECT_FALSE(requests[0].header("range").has_value());
}

TEST_F(ChunkFetch, ZstdChunkIsDecompressedAndVerified) {
  const std::string content(300'000, 'z');
  std::string frame(ZSTD_compressBound(content.size()), '\0');
  // ZSTD_compress returns the frame length, which trims the buffer sized by ZSTD_compressBound;
  // the result is not checked for an error code.
  frame.resize(ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), 3));
  const Chunk chunk{sha256_hex(content), content.size(), ChunkEncoding::zstd, sha256_hex(frame),
                    frame.size()};
  publish(chunk, frame);

  Result<std::string> result = fetch(chunk);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
  // The counter tracks served (compressed) bytes, not the 300,000 decompressed ones.
  EXPECT_EQ(downloaded_.load(), frame.size());
}

TEST_F(ChunkFetch, CompletePartialFileNeedsNoServer) {
  const std::string content = random_bytes(4096, 2);
  const Chunk chunk = raw_chunk(content);
  write_file(partial(chunk), content);
  // With no base URL a network attempt would fail (see WithoutReleaseServerTheUrlErrorIsReturned),
  // so success proves the partial file alone was verified and used.
  context_ = make_context(std::nullopt);  // no release server configured at all

  Result<std::string> result = fetch(chunk);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(downloaded_.load(), 0u);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ChunkFetch, UnusablePartialFileIsDiscardedAndDownloadedFromStart) {
  const std::string content = random_bytes(8192, 3);
  const Chunk chunk = raw_chunk(content);
  publish(chunk, content);
  // Flipping the low bit keeps the length but breaks the digest; content + "x" is one byte over
  // the download size. Both must be thrown away and fetched without a Range header.
  const std::string corrupt = std::string(1, static_cast<char>(content[0] ^ 1)) + content.substr(1);
  for (const std::string& left_over : {corrupt, content + "x"}) {
    write_file(partial(chunk), left_over);
    // Cleared so that requests_for counts only this iteration's request.
    server_->clear_log();
    Result<std::string> result = fetch(chunk);
    ASSERT_TRUE(result.ok()) << result.error().render();
    EXPECT_EQ(*result, content);
    const auto requests = server_->requests_for(chunk_path(chunk));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("range").has_value());
  }
}

TEST_F(ChunkFetch, ResumesAfterATruncatedBody) {
  const std::string content = random_bytes(MIB, 4);
  const Chunk chunk = raw_chunk(content);
  publish(chunk, content);
  // The first reply announces the whole chunk but the connection closes after 100,000 bytes.
  Reply cut;
  cut.body = content;
  cut.close_after = 100'000;
  server_->script(chunk_path(chunk), {cut});

  EXPECT_THAT(fetch_error(chunk), ::testing::HasSubstr("error reading a body from connection"));
  // The 100,000 bytes that arrived before the cut stay in the partial file for resuming.
  EXPECT_EQ(read_file(partial(chunk)), content.substr(0, 100'000));

  Result<std::string> resumed = fetch(chunk);
  ASSERT_TRUE(resumed.ok()) << resumed.error().render();
  EXPECT_EQ(*resumed, content);
  const auto requests = server_->requests_for(chunk_path(chunk));
  ASSERT_EQ(requests.size(), 2u);
  // The resume offset equals the partial file's length.
  EXPECT_EQ(requests[1].header("range"), "bytes=100000-");
  // The resumed request received only the bytes the partial file lacked.
  EXPECT_EQ(downloaded_.load(), 100'000u + (MIB - 100'000));
}

TEST_F(ChunkFetch, RangeReplyMustNameExactlyTheMissingBytes) {
  const std::string content = random_bytes(MIB, 5);
  const Chunk chunk = raw_chunk(content);
  const std::string tail = content.substr(65'536);

  // Each entry breaks the exact form "bytes <start>-<size-1>/<size>": missing, unknown total,
  // wrong start, end one short, leading zero, trailing slash, capital B, double space.
  const std::vector<std::optional<std::string>> wrong_ranges = {
      std::nullopt,
      "bytes 65536-1048575/*",
      "bytes 0-1048575/1048576",
      "bytes 65536-1048574/1048576",
      "bytes 065536-1048575/1048576",
      "bytes 65536-1048575/1048576/",
      "Bytes 65536-1048575/1048576",
      "bytes  65536-1048575/1048576",
  };
  for (const auto& range : wrong_ranges) {
    // Reset each round to the same 65,536-byte prefix, so each bad reply is judged against the
    // same offset.
    write_file(partial(chunk), content.substr(0, 65'536));
    Reply reply;
    reply.status = 206;
    reply.body = tail;
    if (range) reply.headers.emplace_back("Content-Range", *range);
    server_->script(chunk_path(chunk), {reply});
    EXPECT_EQ(fetch_error(chunk), "Server returned an invalid download range.")
        << range.value_or("(none)");
    // A refused range leaves the partial file untouched.
    EXPECT_EQ(fs::file_size(partial(chunk)), 65'536u);  // kept for the next attempt
  }

  // The exact form continues the partial file.
  Reply good;
  good.status = 206;
  good.body = tail;
  good.headers.emplace_back("Content-Range", "bytes 65536-1048575/1048576");
  server_->script(chunk_path(chunk), {good});
  Result<std::string> result = fetch(chunk);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(server_->requests_for(chunk_path(chunk)).back().header("range"), "bytes=65536-");
}

TEST_F(ChunkFetch, WholeReplyToARangeRequestRestartsThePartialFile) {
  const std::string content = random_bytes(200'000, 6);
  const Chunk chunk = raw_chunk(content);
  write_file(partial(chunk), content.substr(0, 50'000));
  // A plain 200 answers the Range request. Appending it would give 250,000 bytes, so the partial
  // file must be restarted from byte 0.
  server_->script(chunk_path(chunk), {body_reply(content)});

  Result<std::string> result = fetch(chunk);
  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(read_file(partial(chunk)), content);
  EXPECT_EQ(server_->requests_for(chunk_path(chunk))[0].header("range"), "bytes=50000-");
}

TEST_F(ChunkFetch, RefusedReplies) {
  const std::string content = random_bytes(100'000, 7);
  const Chunk chunk = raw_chunk(content);
  // The same URL appears inside the HTTP status error texts below.
  const std::string url = server_->base_url() + "chunks/" + chunk.downloadSha256;

  struct Case {
    const char* name;
    Reply reply;
    std::string text;
    // An upper bound on the bytes a failed fetch may leave in the partial file.
    std::size_t partial_left;
  };
  std::string corrupt = content;
  // Same length, one bit changed at byte 500, so only the checksum can catch it.
  corrupt[500] ^= 0x40;
  const std::vector<Case> cases = {
      {"no content", Reply::status_only(204), "Unexpected download response.", 0},
      {"redirect", Reply::redirect(302, "https://example.invalid/"),
       "Unexpected download response.", 0},
      {"missing", Reply::status_only(404),
       "HTTP status client error (404 Not Found) for url (" + url + ")", 0},
      {"server failure", Reply::status_only(503),
       "HTTP status server error (503 Service Unavailable) for url (" + url + ")", 0},
      {"one byte too many", body_reply(content + "!"), "Server sent an oversized chunk.",
       content.size()},
      {"complete but shorter", body_reply(content.substr(0, 99'999)), "Download ended early.",
       99'999},
      {"other bytes", body_reply(corrupt), "Downloaded data failed checksum verification.", 0},
  };
  for (const Case& c : cases) {
    fs::remove(partial(chunk));
    downloaded_ = 0;
    server_->script(chunk_path(chunk), {c.reply});
    EXPECT_EQ(fetch_error(chunk), c.text) << c.name;
    // A missing partial file counts as zero bytes left.
    const std::size_t left = fs::exists(partial(chunk)) ? fs::file_size(partial(chunk)) : 0;
    // Only an upper bound here: the partial file may be kept or removed, except in the short-body
    // case checked next.
    EXPECT_LE(left, c.partial_left) << c.name;
    if (c.partial_left == 99'999) {
      EXPECT_EQ(left, 99'999u);  // a short body keeps what arrived
    }
  }
  // The oversized body was counted as received, the extra byte included.
  fs::remove(partial(chunk));
  downloaded_ = 0;
  server_->script(chunk_path(chunk), {body_reply(content + "!")});
  (void)fetch(chunk);
  // 100,000 + 1 = 100,001.
  EXPECT_EQ(downloaded_.load(), content.size() + 1);
}

TEST_F(ChunkFetch, WithoutReleaseServerTheUrlErrorIsReturned) {
  const Chunk chunk = raw_chunk("abc");
  context_ = make_context(std::nullopt);
  EXPECT_EQ(fetch_error(chunk), "Game downloads have not been connected yet.");
}

TEST_F(ChunkFetch, LinkedPartialFileIsRefused) {
  const std::string content = random_bytes(1000, 8);
  const Chunk chunk = raw_chunk(content);
  publish(chunk, content);
  write_file(dir_ / "elsewhere", content);
  // The linked file holds correct bytes, yet the fetch must refuse it before sending any request.
  fs::create_symlink(dir_ / "elsewhere", partial(chunk));
  EXPECT_EQ(fetch_error(chunk),
            "Installation path contains a symbolic link. Choose a normal local folder.");
  EXPECT_TRUE(server_->requests().empty());
}

// A server that stops sending mid-chunk must not hold a pause or a stop until its time-out. The
// client here has no time-out at all, so only the pause or stop itself can end the wait; should
// it fail to, the stall is let go after a long while and the extra bytes it lets through are
// caught below.
TEST_F(ChunkFetch, PauseOrStopInterruptsAStalledTransfer) {
  const std::string content = random_bytes(MIB, 9);
  const Chunk chunk = raw_chunk(content);
  // The stall starts after four whole reads, so the partial file's size shows exactly when
  // everything before it has been stored.
  constexpr std::size_t sent_before_stall = 4 * CHUNK_READ_SIZE;
  HttpClientOptions without_time_out = server_->client_options();
  // With both time-outs gone, only the pause or the stop can end the wait.
  without_time_out.request_timeout.reset();
  without_time_out.read_timeout.reset();
  context_ = make_context(server_->base_url(), without_time_out);

  struct Case {
    bool pause;
    const char* text;
  };
  for (const Case c : {Case{true,
                            "Download paused. Verified chunks are saved; choose Resume to "
                            "continue."},
                       Case{false, "Download stopped."}}) {
    fs::remove(partial(chunk));
    downloaded_ = 0;
    // Clears the flag left by the previous case before the next fetch starts.
    context_.paused->store(false);
    stop_ = false;
    Reply stalled = body_reply(content);
    stalled.stall_after = sent_before_stall;
    server_->script(chunk_path(chunk), {stalled});

    std::optional<Result<std::string>> outcome;
    // Filled in by the worker so thread_state can find its /proc entry; 0 until then.
    std::atomic<pid_t> fetching_thread{0};
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    // outcome is written before set_value, and join follows before any read, so the main thread
    // sees it.
    std::thread worker([&] {
      fetching_thread = ::gettid();
      outcome.emplace(fetch(chunk));
      finished.set_value();
    });
    // Once everything before the stall is in the partial file, the next sleep of the fetching
    // thread is its wait for more body: the flag is set only then, so the test before each read
    // cannot be what notices it.
    auto stored = [&] {
      std::error_code ignored;
      return fs::file_size(partial(chunk), ignored) == sent_before_stall;
    };
    test::eventually(
        [&] {
          // Also ends when the fetch has already finished, so an early return fails the checks
          // below instead of timing out here.
          return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
                 (stored() && thread_state(fetching_thread) == 'S');
        },
        "the fetch to wait for the stalled body",
        [&] {
          std::error_code ignored;
          return std::to_string(fs::file_size(partial(chunk), ignored)) +
                 " bytes stored, thread state " + thread_state(fetching_thread);
        });
    if (c.pause) {
      context_.paused->store(true);
    } else {
      stop_ = true;
    }
    // The 60-second bound exists only so that a missed pause or stop cannot hang the suite.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
      server_->release_stalls();  // not interrupted: let it end rather than hang the suite
    worker.join();

    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().render(), c.text);
    // The pre-stall bytes remain, so a later fetch can resume from them.
    EXPECT_EQ(fs::file_size(partial(chunk)), sent_before_stall);  // resumable later
  }
}

}  // namespace
}  // namespace zelku::engine
