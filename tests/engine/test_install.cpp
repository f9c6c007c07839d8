// install_release end to end against a real HTTPS server and real signed releases: fresh install,
// update, repair, resume, the refusals and the clean-up of the library folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/install_state.hpp"
#include "core/launcher_state.hpp"
#include "core/operation_lock.hpp"
#include "engine/install_pipeline.hpp"
#include "engine/install_progress.hpp"
#include "engine/installed_version.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/running_game.hpp"
#include "support/temp_dir.hpp"
#include "util/json_reader.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using test::HttpsServer;
using test::random_bytes;
using test::read_file;
using test::ReleaseBuilder;
using test::RunningGame;
using test::write_file;

// The text of a paused install's error, which several tests compare against.
constexpr std::string_view PAUSED_TEXT =
    "Download paused. Verified chunks are saved; choose Resume to continue.";

// Copies each known member's text and ignores unknown keys. Numbers go through stoull, and absent
// members keep their defaults.
InstallProgress parse_progress(const std::string& payload) {
  Result<json::Value> document = json::parse(payload);
  EXPECT_TRUE(document.ok()) << payload;
  InstallProgress progress;
  for (const json::Member& member : document->members) {
    if (member.key == "phase") progress.phase = member.value.text;
    if (member.key == "message") progress.message = member.value.text;
    if (member.key == "completed") progress.completed = std::stoull(member.value.text);
    if (member.key == "total") progress.total = std::stoull(member.value.text);
    if (member.key == "downloaded") progress.downloaded = std::stoull(member.value.text);
    if (member.key == "reused") progress.reused = std::stoull(member.value.text);
  }
  return progress;
}

// The error_code overload turns a missing folder into an empty list instead of an exception. Names
// are sorted so that lists compare directly.
std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Answers every free-space query with UINT64_MAX, so the space check never refuses.
Result<std::uint64_t> plenty_of_space(const fs::path&) { return UINT64_MAX; }

// A name of the form the installer gives version folders, for a folder it did not record.
std::string unrecorded_version_name(char digit) {
  // 64 characters, a dash and 16 more: 81 in all, the same length as the directories install
  // records.
  return std::string(64, digit) + "-17f0c3a1b2c3d4e5";
}

// Members are built in declaration order, so the server and builder exist before make_context uses
// them to fill context_.
class InstallRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "server");
    // Files are cut into 4,096-byte chunks, which the chunk counts and offsets in the tests below
    // assume.
    builder_.settings().chunk_size = 4096;
  }
  // Lets stalled replies finish, so the server is not left waiting on them when the fixture is
  // torn down.
  void TearDown() override { server_.release_stalls(); }

  fs::path library() const { return dir_ / "library"; }

  LauncherContext make_context() {
    Result<LauncherContext> context =
        build_launcher_context(library(), builder_.release_config(server_.base_url()),
                               "linux-x86_64", server_.client_options());
    EXPECT_TRUE(context.ok());
    return std::move(context).value();
  }

  // Runs one install on a fresh context copy; `on_event` sees each progress event as it is sent.
  Result<GameStatus> install(const FreeSpaceQuery& free_space = plenty_of_space,
                             std::function<void(const InstallProgress&)> on_event = {}) {
    // Cleared for each install, so last_event always refers to this install.
    events_.clear();
    // Every event must be install-progress. on_event runs after the event is stored, so it may
    // inspect events_ or set the pause flag.
    EventSink sink = [&](std::string_view name, const std::string& payload) {
      EXPECT_EQ(name, "install-progress");
      events_.push_back(parse_progress(payload));
      if (on_event) on_event(events_.back());
    };
    return install_release(context_, sink, free_space);
  }

  std::string install_error(const FreeSpaceQuery& free_space = plenty_of_space,
                            std::function<void(const InstallProgress&)> on_event = {}) {
    Result<GameStatus> status = install(free_space, std::move(on_event));
    // Success and every failure become one string, so each test compares a single value.
    return status ? std::string("success") : status.error().render();
  }

  InstallState state() {
    Result<InstallState> loaded = load_install_state(library());
    EXPECT_TRUE(loaded.ok());
    // A state that fails to load fails the test and yields an empty state, so callers see no
    // current version.
    return loaded.ok() ? *loaded : InstallState{};
  }

  fs::path current_game_dir() {
    const InstallState loaded = state();
    // Returns an empty path when nothing is current.
    if (!loaded.current) return {};
    return library() / "versions" / loaded.current->directory / "game";
  }

  std::size_t chunk_requests() {
    std::size_t count = 0;
    for (const auto& request : server_.requests())
      if (request.path.starts_with("/chunks/")) ++count;
    return count;
  }

  const InstallProgress& last_event() const { return events_.back(); }

  test::TempDir dir_;
  HttpsServer server_{dir_ / "server"};
  ReleaseBuilder builder_{dir_ / "server"};
  LauncherContext context_ = make_context();
  std::vector<InstallProgress> events_;
};

TEST_F(InstallRelease, FreshInstallWritesVerifiedVersionAndReportsOrderedProgress) {
  // The 50,000-byte file spans 13 chunks of 4,096 bytes: 12 full ones and one of 848. An empty
  // file, a non-ASCII name, an empty folder and a relative link cover the other entry kinds.
  builder_.add_executable(random_bytes(10'000, 1))
      .add_file("data/big.bin", random_bytes(50'000, 2))
      .add_file("data/empty.bin", "")
      .add_file("docs/ünïcode name.txt", "hello")
      .add_directory("saves")
      .add_link("current", "data/big.bin");
  const test::BuiltRelease release = builder_.publish();

  Result<GameStatus> status = install();
  ASSERT_TRUE(status.ok()) << status.error().render();
  EXPECT_EQ(status->installed, "1.0.0");
  EXPECT_FALSE(status->running);

  const InstallState recorded = state();
  ASSERT_TRUE(recorded.current);
  EXPECT_EQ(recorded.current->sequence, 1u);
  EXPECT_EQ(recorded.highestSequence, 1u);
  // 64 characters, a dash and 16 more make 81.
  EXPECT_EQ(recorded.current->directory.size(), 81u);
  EXPECT_TRUE(verify_installed_version(context_, recorded.current->directory).ok());

  const fs::path game = current_game_dir();
  for (const auto& [path, bytes] : release.contents) EXPECT_EQ(read_file(game / path), bytes);
  // The executable gets mode 0755 and data files get 0644, once the file type bits are masked off.
  EXPECT_EQ(fs::status(game / "Myrrow Zelku.x86_64").permissions() & fs::perms::all,
            static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(game / "data/big.bin").permissions() & fs::perms::all,
            static_cast<fs::perms>(0644));
  EXPECT_TRUE(fs::is_directory(game / "saves"));
  EXPECT_EQ(fs::read_symlink(game / "current"), "data/big.bin");
  // The version folder keeps the signed envelope exactly as serialized.
  EXPECT_EQ(read_file(library() / "versions" / recorded.current->directory / "manifest.json"),
            serialize_envelope(release.envelope));
  // After success nothing is left in staging, and the download cache is emptied.
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  EXPECT_TRUE(entry_names(library() / "downloads").empty());

  // checking, then installing events with counters that never go down, then complete.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front().phase, "checking");
  EXPECT_EQ(events_.front().message, "Checking the signed release\u2026");
  EXPECT_EQ(last_event().phase, "complete");
  EXPECT_EQ(last_event().message, "Verified and ready to play.");
  std::uint64_t distinct_download = 0;
  // Each served body counted once, keyed by download digest, is what a fresh install fetches.
  for (const auto& [sha, bytes] : release.served) distinct_download += bytes.size();
  EXPECT_EQ(last_event().completed, release.manifest.totalBytes);
  EXPECT_EQ(last_event().total, release.manifest.totalBytes);
  EXPECT_EQ(last_event().downloaded, distinct_download);
  EXPECT_EQ(last_event().reused, 0u);
  // Every event between the first and the last is an installing event.
  for (std::size_t i = 1; i + 1 < events_.size(); ++i) {
    EXPECT_EQ(events_[i].phase, "installing");
    EXPECT_TRUE(events_[i].message.starts_with("Preparing ")) << events_[i].message;
    EXPECT_GE(events_[i].completed, events_[i - 1].completed);
    EXPECT_GE(events_[i].downloaded, events_[i - 1].downloaded);
    EXPECT_GE(events_[i].reused, events_[i - 1].reused);
  }
  // The chunk that completes the total always produces an event.
  EXPECT_EQ(events_[events_.size() - 2].completed, release.manifest.totalBytes);
}

TEST_F(InstallRelease, UpdateDownloadsOnlyTheNewChunk) {
  // Each file is under 4,096 bytes, so each is one chunk.
  const std::string a = random_bytes(3000, 10), b = random_bytes(3500, 11),
                    c = random_bytes(2000, 12), d = random_bytes(2500, 13);
  builder_.add_executable(a).add_file("b.bin", b).add_file("c.bin", c);
  builder_.publish();
  ASSERT_TRUE(install().ok());
  const std::string first_version = state().current->directory;

  builder_.clear();
  builder_.settings().version = "2.0.0";
  builder_.settings().sequence = 2;
  // a and b keep their bytes, c is dropped and d is new, so only d's chunk is missing from the
  // installed version.
  builder_.add_executable(a).add_file("b.bin", b).add_file("d.bin", d);
  const test::BuiltRelease second = builder_.publish();
  server_.clear_log();

  Result<GameStatus> status = install();
  ASSERT_TRUE(status.ok()) << status.error().render();
  EXPECT_EQ(status->installed, "2.0.0");
  // d.bin is added last, so its single chunk is the last file's first.
  const engine::Chunk& d_chunk = second.manifest.files.back().chunks.front();
  ASSERT_EQ(chunk_requests(), 1u);
  EXPECT_EQ(server_.count("/chunks/" + d_chunk.downloadSha256), 1u);
  // a and b are read from the installed files and counted as reused bytes.
  EXPECT_EQ(last_event().reused, a.size() + b.size());
  EXPECT_EQ(last_event().downloaded, d_chunk.downloadSize);
  EXPECT_EQ(read_file(current_game_dir() / "d.bin"), d);

  const InstallState recorded = state();
  // The replaced version is not kept as previous. Its folder is removed, leaving only the new one.
  EXPECT_FALSE(recorded.previous);
  EXPECT_EQ(recorded.highestSequence, 2u);
  EXPECT_EQ(entry_names(library() / "versions"),
            std::vector<std::string>{recorded.current->directory});
  EXPECT_NE(recorded.current->directory, first_version);
}

TEST_F(InstallRelease, RepairFetchesOnlyTheDamagedChunk) {
  // Exactly three full chunks, covering bytes 0–4095, 4096–8191 and 8192–12287.
  const std::string data = random_bytes(4096 * 3, 20);
  const test::BuiltRelease release = builder_.add_executable().add_file("data.bin", data).publish();
  ASSERT_TRUE(install().ok());

  // One byte inside the second chunk of data.bin.
  const fs::path damaged = current_game_dir() / "data.bin";
  std::string bytes = read_file(damaged);
  // Offset 4,113 lies in the second chunk, and XOR with a nonzero value always changes the byte.
  bytes[4096 + 17] ^= 0x5a;
  write_file(damaged, bytes);
  EXPECT_FALSE(verify_installed_version(context_, state().current->directory).ok());
  server_.clear_log();

  // Chunks one and three are still read from the installed file, so only the second is fetched.
  ASSERT_TRUE(install().ok());
  const engine::Chunk& second_chunk = release.manifest.files.back().chunks.at(1);
  ASSERT_EQ(release.manifest.files.back().path, "data.bin");
  EXPECT_EQ(chunk_requests(), 1u);
  EXPECT_EQ(server_.count("/chunks/" + second_chunk.downloadSha256), 1u);
  EXPECT_EQ(last_event().downloaded, second_chunk.downloadSize);
  EXPECT_EQ(read_file(current_game_dir() / "data.bin"), data);
  EXPECT_TRUE(verify_installed_version(context_, state().current->directory).ok());
}

TEST_F(InstallRelease, RepairOfIntactInstallDownloadsNothingAndReplacesTheVersionFolder) {
  const test::BuiltRelease release =
      builder_.add_executable().add_file("data.bin", random_bytes(20'000, 30)).publish();
  ASSERT_TRUE(install().ok());
  const std::string first = state().current->directory;
  server_.clear_log();

  // A second install of the same release finds every chunk in the installed files.
  ASSERT_TRUE(install().ok());
  EXPECT_EQ(chunk_requests(), 0u);
  EXPECT_EQ(last_event().downloaded, 0u);
  EXPECT_EQ(last_event().reused, release.manifest.totalBytes);
  const std::string second = state().current->directory;
  EXPECT_NE(second, first);
  EXPECT_EQ(second.substr(0, 65), first.substr(0, 65));  // same payload digest, new time
  EXPECT_EQ(entry_names(library() / "versions"), std::vector<std::string>{second});
}

TEST_F(InstallRelease, ChunkRepeatedInOneFileIsDownloadedOnceAndCountsAsReused) {
  // Two identical 4,096-byte blocks make two chunks with the same digest.
  const std::string block = random_bytes(4096, 40);
  const test::BuiltRelease release =
      builder_.add_executable().add_file("twice.bin", block + block).publish();
  ASSERT_EQ(release.manifest.files.back().chunks.size(), 2u);

  ASSERT_TRUE(install().ok());
  const engine::Chunk& chunk = release.manifest.files.back().chunks.front();
  EXPECT_EQ(server_.count("/chunks/" + chunk.downloadSha256), 1u);
  // The second copy of the block counts as reused, even though nothing was installed before.
  EXPECT_EQ(last_event().reused, block.size());
  EXPECT_EQ(read_file(current_game_dir() / "twice.bin"), block + block);
}

TEST_F(InstallRelease, ResumeAfterPauseReusesTheVerifiedChunks) {
  std::string data;
  // 24 blocks from different seeds make 24 chunks, none repeated.
  for (unsigned i = 0; i < 24; ++i) data += random_bytes(4096, 100 + i);
  const test::BuiltRelease release = builder_.add_executable().add_file("data.bin", data).publish();

  // Pause as soon as the first chunk has been written (it came through the cache). An earlier
  // "installing" event, sent while a slow first chunk is awaited, would pause before any chunk
  // was saved.
  const std::string paused = install_error(plenty_of_space, [&](const InstallProgress& event) {
    if (event.phase == "installing" && event.completed > 0) context_.paused->store(true);
  });
  EXPECT_EQ(paused, PAUSED_TEXT);
  EXPECT_FALSE(state().current);
  EXPECT_TRUE(entry_names(library() / "staging").empty());

  std::set<std::string> cached;
  for (const std::string& name : entry_names(library() / "downloads"))
    if (name.size() == 64) cached.insert(name);
  ASSERT_FALSE(cached.empty());
  std::uint64_t cached_bytes = 0;
  std::set<std::string> cached_downloads;
  // The bytes expected to be reused: each cached chunk counted once per download digest.
  for (const engine::GameFile& file : release.manifest.files)
    for (const engine::Chunk& chunk : file.chunks)
      if (cached.count(chunk.sha256) && cached_downloads.insert(chunk.downloadSha256).second)
        cached_bytes += chunk.size;

  // A transfer abandoned at the pause may still have its request sent, or read by the server, after
  // the paused install has returned: it would be counted as the resumed install's. Ending the
  // client closes its connections, and once the server has seen each of them end it has logged
  // every request made on it.
  Result<std::shared_ptr<HttpClient>> client = HttpClient::create(server_.client_options());
  ASSERT_TRUE(client.ok());
  context_.http_client = std::move(*client);
  ASSERT_TRUE(server_.wait_until_no_connections());
  // The flag must be cleared, or the next install would stop before its first request.
  context_.paused->store(false);
  server_.clear_log();
  ASSERT_TRUE(install().ok());
  for (const std::string& download : cached_downloads)
    EXPECT_EQ(server_.count("/chunks/" + download), 0u);
  // Complete partial files are verified without a request, so this is an upper bound.
  EXPECT_LE(chunk_requests(), release.served.size() - cached_downloads.size());
  // The cached chunks must at least be reused; complete partial files may add to that.
  EXPECT_GE(last_event().reused, cached_bytes);
  EXPECT_EQ(read_file(current_game_dir() / "data.bin"), data);
}

TEST_F(InstallRelease, PauseInterruptsATransferInFlight) {
  const test::BuiltRelease release =
      builder_.add_executable().add_file("data.bin", random_bytes(4096, 50)).publish();
  // Every chunk body stalls after 10 bytes. Only a transfer that ignores the pause is still waiting
  // when the watchdog lets the bodies go on; it then receives more than those 10 bytes.
  constexpr std::size_t stall_after = 10;
  // Every served body, the executable's chunk included, stalls after 10 bytes.
  for (const auto& [download_sha, bytes] : release.served) {
    test::Reply stalled;
    stalled.body = bytes;
    stalled.stall_after = stall_after;
    server_.always("/chunks/" + download_sha, stalled);
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // If the install has not returned within 20 seconds, the watchdog releases the stalls so the
  // test can end.
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // wait_for with a predicate returns false only when time ran out with done still false.
    if (!finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
      server_.release_stalls();
  });
  // Pause once a stalled body has reached its partial file; the progress sent while transfers wait
  // keeps arriving until then.
  const auto some_bytes_received = [&] {
    for (const std::string& name : entry_names(library() / "downloads"))
      if (name.ends_with(".part") && fs::file_size(library() / "downloads" / name) > 0) return true;
    return false;
  };
  const std::string error = install_error(plenty_of_space, [&](const InstallProgress& event) {
    if (event.phase == "installing" && some_bytes_received()) context_.paused->store(true);
  });
  {
    // done is set under the lock, so the watchdog cannot miss it between its check and its wait.
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();

  EXPECT_EQ(error, PAUSED_TEXT);
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  // The bytes received so far stay for the next attempt, and nothing arrived after the pause.
  std::size_t partial_files = 0;
  for (const std::string& name : entry_names(library() / "downloads")) {
    if (!name.ends_with(".part")) continue;
    ++partial_files;
    // A partial file holding more than 10 bytes would mean its transfer ran on after the pause.
    EXPECT_LE(fs::file_size(library() / "downloads" / name), stall_after) << name;
  }
  // At least one body reached its partial file before the pause, so the size bound above was
  // checked on real data.
  EXPECT_GT(partial_files, 0u);
}

TEST_F(InstallRelease, ThreeFailedDownloadsOfOneChunkFailTheInstallOverTheLastError) {
  const test::BuiltRelease release =
      builder_.add_executable().add_file("data.bin", random_bytes(3000, 55)).publish();
  const engine::Chunk& chunk = release.manifest.files.back().chunks.front();
  // Every request for the chunk is answered with 503.
  server_.always("/chunks/" + chunk.downloadSha256, test::Reply::status_only(503));
  const std::string error = install_error();
  // The fixed sentence is followed by ": " and the last transfer error, which names the status and
  // the chunk's URL.
  EXPECT_EQ(error,
            "Could not download a verified game chunk after three attempts. Check your "
            "connection, disk space, or security software and resume.: HTTP status server error "
            "(503 Service Unavailable) for url (" +
                server_.base_url() + "chunks/" + chunk.downloadSha256 + ")");
  // Exactly three attempts are made before the install gives up.
  EXPECT_EQ(server_.count("/chunks/" + chunk.downloadSha256), 3u);
  EXPECT_FALSE(state().current);
}

TEST_F(InstallRelease, LinkChainThatEscapesOnDiskIsRefusedAndNothingIsRecorded) {
  // Each link stays inside lexically; together "esc" -> "d/up/.." -> "game/.." leaves the game.
  builder_.add_executable().add_directory("d").add_link("d/up", "..").add_link("esc", "d/up/..");
  builder_.publish();
  // Nothing is recorded, and both staging and versions are left empty.
  EXPECT_EQ(install_error(), "Symbolic link points outside the installation.");
  EXPECT_FALSE(state().current);
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  EXPECT_TRUE(entry_names(library() / "versions").empty());
}

TEST_F(InstallRelease, LinkToAMissingFileFailsWithTheSystemsErrorAndNothingIsRecorded) {
  builder_.add_executable().add_link("latest", "missing.bin");
  builder_.publish();
  // The operating system's own message for a missing file is passed through unchanged.
  EXPECT_EQ(install_error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(state().current);
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  EXPECT_TRUE(entry_names(library() / "versions").empty());
}

TEST_F(InstallRelease, FileWhoseContentDiffersFromItsDigestFailsVerification) {
  builder_.add_executable().add_file("data.bin", random_bytes(5000, 60));
  // The callback overwrites the whole-file digest after the chunks are made, so every chunk
  // verifies but the assembled file does not.
  builder_.publish([](Manifest& manifest) { manifest.files.back().sha256 = std::string(64, 'a'); });
  EXPECT_EQ(install_error(), "File verification failed: data.bin");
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  EXPECT_TRUE(entry_names(library() / "versions").empty());
}

TEST_F(InstallRelease, RefusesWhileTheGameRunsFromVersionsBeforeAnyRequest) {
  builder_.add_executable().publish();
  std::string error;
  {
    // A program running from any folder under versions blocks the install. Leaving this scope
    // stops it.
    RunningGame game(library() / "versions" / "running" / "game-binary");
    ASSERT_TRUE(game.started());
    error = install_error();
  }
  EXPECT_EQ(error, "Close the game before updating or repairing it.");
  // The install is refused before any request to the server and before any progress event.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(events_.empty());
}

TEST_F(InstallRelease, GameStartedDuringTheInstallStopsItAfterAllFilesAreWritten) {
  const test::BuiltRelease release =
      builder_.add_executable().add_file("data.bin", random_bytes(12'000, 80)).publish();
  std::optional<RunningGame> game;
  const std::string error = install_error(plenty_of_space, [&](const InstallProgress& event) {
    // The game starts on the first installing event and keeps running until the install has
    // returned.
    if (event.phase == "installing" && !game)
      game.emplace(library() / "versions" / "running" / "game-binary");
  });
  // The game must have started; it is then stopped before the checks on what the install left
  // behind.
  ASSERT_TRUE(game && game->started());
  game.reset();
  EXPECT_EQ(error, "Close the game before finishing installation. Resume to try again.");
  // All files were written before the check refused to finish.
  EXPECT_EQ(last_event().completed, release.manifest.totalBytes);
  EXPECT_FALSE(state().current);
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  // The staged version was not moved in, so the game's own folder is the only entry.
  EXPECT_EQ(entry_names(library() / "versions"), std::vector<std::string>{"running"});
}

TEST_F(InstallRelease, PauseSetBeforeTheWorkBeginsIsAnsweredBeforeAnyRequest) {
  builder_.add_executable().publish();
  // The pause flag is set before install_release begins.
  context_.paused->store(true);
  EXPECT_EQ(install_error(), PAUSED_TEXT);
  EXPECT_TRUE(server_.requests().empty());
  // No progress event was sent either.
  EXPECT_TRUE(events_.empty());
  // The library lock went with the failed install.
  EXPECT_TRUE(prepare_library(library()).ok());
}

TEST_F(InstallRelease, PauseAfterTheLastChunkIsNoticedBeforeTheVersionIsMoved) {
  const test::BuiltRelease release =
      builder_.add_executable().add_file("data.bin", random_bytes(9000, 87)).publish();
  const std::string error = install_error(plenty_of_space, [&](const InstallProgress& event) {
    // Pauses on the event that reports the last chunk.
    if (event.phase == "installing" && event.completed == event.total) context_.paused->store(true);
  });
  EXPECT_EQ(error, PAUSED_TEXT);
  EXPECT_EQ(last_event().completed, release.manifest.totalBytes);
  EXPECT_FALSE(state().current);
  EXPECT_TRUE(entry_names(library() / "staging").empty());
  // The version folder was never created, and nothing is recorded.
  EXPECT_TRUE(entry_names(library() / "versions").empty());
  // The verified chunks stay in the cache for the resumed install.
  EXPECT_EQ(entry_names(library() / "downloads").size(), release.served.size());
}

TEST_F(InstallRelease, HoldsTheLibraryLockFromTheStartToTheEnd) {
  builder_.add_executable().add_file("data.bin", random_bytes(9000, 85)).publish();
  std::set<std::string> refusals;
  // Each event tries to take a second lock while the install runs. A set keeps only distinct
  // outcomes, so a single member means every try was refused the same way.
  ASSERT_TRUE(install(plenty_of_space, [&](const InstallProgress&) {
                Result<OperationLock> second = prepare_library(library());
                refusals.insert(second ? "acquired" : second.error().render());
              }).ok());
  EXPECT_EQ(refusals, std::set<std::string>{"Another launcher operation is already running.: "
                                            "Resource temporarily unavailable (os error 11)"});
  // The lock can be taken again once the install has returned.
  EXPECT_TRUE(prepare_library(library()).ok());
}

TEST_F(InstallRelease, OlderReleaseThanTheHighestInstalledIsRefusedAndChangesNothing) {
  builder_.settings().version = "2.0.0";
  builder_.settings().sequence = 2;
  builder_.add_executable().publish();
  ASSERT_TRUE(install().ok());
  const std::vector<std::string> versions_before = entry_names(library() / "versions");

  builder_.settings().version = "1.9.0";
  builder_.settings().sequence = 1;
  // Sequence 1 is below the recorded highest sequence, 2.
  builder_.clear().add_executable("#!/bin/sh\nexit 1\n").publish();
  server_.clear_log();
  EXPECT_EQ(install_error(),
            "The server offered an older release. Update refused; your installed game is "
            "unchanged.");
  // The refusal comes before any chunk is fetched.
  EXPECT_EQ(chunk_requests(), 0u);
  const InstallState after = state();
  ASSERT_TRUE(after.current);
  EXPECT_EQ(after.current->version, "2.0.0");
  EXPECT_EQ(after.highestSequence, 2u);
  EXPECT_EQ(entry_names(library() / "versions"), versions_before);
}

TEST_F(InstallRelease, PrunesUnrecordedVersionsFirstAndTheOldVersionAndCacheOnlyAfterSuccess) {
  builder_.add_executable().add_file("a.bin", random_bytes(5000, 90)).publish();
  ASSERT_TRUE(install().ok());
  const std::string old_version = state().current->directory;
  const std::string unrecorded = unrecorded_version_name('d');
  // The same shape as unrecorded but in upper case, which pruning leaves alone.
  const std::string capitals = std::string(64, 'E') + "-17F0C3A1B2C3D4E5";
  for (const std::string& name : {unrecorded, capitals})
    fs::create_directories(library() / "versions" / name / "game");
  // A complete cache entry, its partial file, and two names of other forms.
  const std::string stale_chunk = std::string(64, 'c');
  for (const std::string& name : {stale_chunk, std::string(64, 'c') + ".part",
                                  std::string(".tmpAbC123"), std::string("notes.txt")})
    write_file(library() / "downloads" / name, "x");

  builder_.settings().version = "2.0.0";
  builder_.settings().sequence = 2;
  builder_.clear().add_executable().add_file("a.bin", random_bytes(5000, 91)).publish();
  std::vector<std::string> versions_while_installing;
  bool cache_kept_while_installing = false;
  ASSERT_TRUE(install(plenty_of_space, [&](const InstallProgress& event) {
                // Only the first installing event is looked at.
                if (event.phase != "installing" || !versions_while_installing.empty()) return;
                versions_while_installing = entry_names(library() / "versions");
                cache_kept_while_installing = fs::exists(library() / "downloads" / stale_chunk);
              }).ok());

  std::vector<std::string> expected_while = {old_version, capitals};
  std::sort(expected_while.begin(), expected_while.end());
  // By the first installing event the unrecorded lower-case folder is gone, while the old version
  // and the upper-case one remain.
  EXPECT_EQ(versions_while_installing, expected_while);
  // The cache is still untouched at that point.
  EXPECT_TRUE(cache_kept_while_installing);

  std::vector<std::string> expected_after = {state().current->directory, capitals};
  std::sort(expected_after.begin(), expected_after.end());
  // After success the old version is gone as well, and the upper-case folder still stays.
  EXPECT_EQ(entry_names(library() / "versions"), expected_after);
  // The complete and partial cache entries are removed along with the chunks this install used,
  // and the other names stay.
  EXPECT_EQ(entry_names(library() / "downloads"),
            (std::vector<std::string>{".tmpAbC123", "notes.txt"}));
}

TEST_F(InstallRelease, FreeSpaceEqualToTheNeedIsEnoughAndOneByteLessIsNot) {
  // 9,017 bytes of files; the repeated block is cached once: 17 + 4,096 + 808 distinct chunk
  // bytes; then the 128 MiB margin.
  const std::string block = random_bytes(4096, 70);
  const test::BuiltRelease release =
      builder_.add_executable()
          .add_file("data.bin", block + block + random_bytes(808, 71))
          .publish();
  ASSERT_EQ(release.manifest.totalBytes, 9017u);
  // 134,231,666 bytes in all, which format_gigabytes shows as 0.1 GB.
  constexpr std::uint64_t need = 9017u + 4921u + 134'217'728u;
  std::vector<fs::path> asked;
  // Builds a query that reports exactly bytes free and records each folder it is asked about.
  auto exactly = [&](std::uint64_t bytes) {
    return [&asked, bytes](const fs::path& folder) -> Result<std::uint64_t> {
      asked.push_back(folder);
      return bytes;
    };
  };

  // One byte short is refused before any chunk request.
  const std::string refused = install_error(exactly(need - 1));
  EXPECT_EQ(refused,
            "Not enough free disk space. At least 0.1 GB is needed to safely stage and verify "
            "this update.");
  EXPECT_EQ(chunk_requests(), 0u);
  // The refusal leaves no current version.
  EXPECT_FALSE(state().current);

  EXPECT_EQ(install_error(exactly(need)), "success");
  // One query per install, the first one about the library folder.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], library());
}

TEST_F(InstallRelease, StagingLeftoversAreRemovedAndUnrelatedEntriesStay) {
  builder_.add_executable().publish();
  // A leftover install- folder with nested content, beside a file of another name.
  fs::create_directories(library() / "staging" / "install-Ab12Cd" / "game" / "deep");
  write_file(library() / "staging" / "install-Ab12Cd" / "game" / "deep" / "f", "x");
  write_file(library() / "staging" / "unrelated.txt", "keep");
  ASSERT_TRUE(install().ok());
  // Only the install- leftover is removed, with its contents, and the unrelated file stays.
  EXPECT_EQ(entry_names(library() / "staging"), std::vector<std::string>{"unrelated.txt"});
}

}  // namespace
}  // namespace zelku::engine
