// install_game and check_release against the HTTPS test server with real signed releases: the
// replies byte for byte, the "install-progress" events, the busy flags on every path and logging.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/install_commands.hpp"
#include "core/install_state.hpp"
#include "core/launcher_log.hpp"
#include "support/command_harness.hpp"
#include "support/command_suite.hpp"
#include "support/files.hpp"
#include "support/https_server.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"
#include "util/json_reader.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::random_bytes;
using test::rejected;
using test::resolved;

// The rejection text of an install that stops because of a pause.
constexpr std::string_view kPaused =
    "Download paused. Verified chunks are saved; choose Resume to continue.";

// Counts newline-terminated lines; a missing log counts as zero.
std::size_t log_lines(const fs::path& root) {
  if (!fs::exists(root / LOG_FILE_NAME)) return 0;
  std::string log = test::read_file(root / LOG_FILE_NAME);
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// For example, installed('a', 4) gives a directory of 64 'a' characters, version "v4" and sequence
// 4.
Installed installed(char digit, std::uint64_t sequence) {
  return Installed{std::string(64, digit), "v" + std::to_string(sequence), sequence};
}

class InstallCommands : public test::CommandSuite {
 protected:
  void SetUp() override {
    // 4096-byte chunks make the test files span several chunks.
    builder.settings().chunk_size = 4096;
    manage();
  }

  // The first chunk of the release stalls after `bytes` until the server lets it go.
  void stall_first_chunk(const test::BuiltRelease& release, std::size_t bytes) {
    // Takes the first served entry (chunk hash and bytes) and serves it on every request, stalling
    // after `bytes` bytes until release_stalls is called.
    const auto& [sha, served] = *release.served.begin();
    test::Reply reply;
    reply.body = served;
    reply.stall_after = bytes;
    server.always("/chunks/" + sha, reply);
  }
};

// The files hold 9,000 + 20,000 = 29,000 bytes, which matches the final event's completed and
// total. The first install reuses nothing, so downloaded is also 29,000.
TEST_F(InstallCommands, InstallEndToEndRepliesTheNewStatusAfterItsProgressEvents) {
  builder.add_executable(random_bytes(9'000, 1)).add_file("data/a.bin", random_bytes(20'000, 2));
  const test::BuiltRelease release = builder.publish();

  EXPECT_EQ(harness.call("install_game"), resolved(status_json("1.0.0")));
  EXPECT_FALSE(state->operation_running->load());

  const auto events = harness.app->events();
  ASSERT_GE(events.size(), 2u);
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "install-progress");
    EXPECT_TRUE(json::parse(payload).ok()) << payload;
  }
  EXPECT_TRUE(events.front().second.starts_with("{\"phase\":\"checking\""))
      << events.front().second;
  EXPECT_EQ(events.back().second,
            "{\"phase\":\"complete\",\"completed\":29000,\"total\":29000,\"downloaded\":29000,"
            "\"reused\":0,\"message\":\"Verified and ready to play.\"}");
  // A successful install writes no log.
  EXPECT_EQ(log_lines(root), 0u);

  // Installing the same release again repairs in place and replies the same status.
  EXPECT_EQ(harness.call("install_game"), resolved(status_json("1.0.0")));
}

// The first chunk stalls after 100 bytes, so the first install stays running until the stall is
// released. The first progress event shows that its job is under way with the operation flag set.
TEST_F(InstallCommands, OneOperationAtATimeAndNoCheckDuringIt) {
  builder.add_executable(random_bytes(9'000, 3));
  const test::BuiltRelease release = builder.publish();
  stall_first_chunk(release, 100);

  auto first = harness.send("install_game");
  harness.app->wait_for_events(1);  // the install's job runs with its flag set
  EXPECT_EQ(harness.call("install_game"), rejected(std::string(kOperationRunning)));
  EXPECT_EQ(harness.call("check_release"), rejected(std::string(kOperationRunning)));
  // The refused check leaves its own flag clear.
  EXPECT_FALSE(state->release_check_running->load()) << "the refused check holds nothing";

  server.release_stalls();
  EXPECT_EQ(first->wait(), resolved(status_json("1.0.0")));
  EXPECT_FALSE(state->operation_running->load());
  EXPECT_EQ(log_lines(root), 0u) << "refusals at the start are not logged";
  // Once the install is done, a check is accepted again.
  EXPECT_TRUE(harness.call("check_release").ok);
}

// The pause sets the flag while nothing runs; the install's begin_operation clears it, so the
// install completes.
TEST_F(InstallCommands, PauseBeforeAnInstallDoesNotStopIt) {
  builder.add_executable(random_bytes(5'000, 4));
  builder.publish();
  EXPECT_EQ(harness.call("pause_download"), resolved("null"));
  EXPECT_EQ(harness.call("install_game"), resolved(status_json("1.0.0")));
}

// The pause arrives while the first chunk is stalled. The install ends with kPaused, which is
// logged as one line ending with that text.
TEST_F(InstallCommands, PausedInstallRepliesThePauseTextLogsItAndClearsTheFlag) {
  builder.add_executable(random_bytes(9'000, 5));
  const test::BuiltRelease release = builder.publish();
  stall_first_chunk(release, 100);

  auto install = harness.send("install_game");
  harness.app->wait_for_events(1);
  EXPECT_EQ(harness.call("pause_download"), resolved("null"));
  EXPECT_EQ(install->wait(), rejected(std::string(kPaused)));
  EXPECT_FALSE(state->operation_running->load());
  EXPECT_EQ(log_lines(root), 1u);
  EXPECT_NE(test::read_file(root / LOG_FILE_NAME).find(std::string(kPaused) + "\n"),
            std::string::npos);
}

// The reply carries the HTTP error together with the URL, and the single log line ends with
// exactly that reply.
TEST_F(InstallCommands, FailedInstallIsLoggedWithItsCauses) {
  // Nothing published: the release document is 404.
  const test::Answer reply = harness.call("install_game");
  ASSERT_FALSE(reply.ok);
  EXPECT_NE(reply.text.find("HTTP status client error (404 Not Found) for url ("),
            std::string::npos)
      << reply.text;
  EXPECT_EQ(log_lines(root), 1u);
  EXPECT_NE(test::read_file(root / LOG_FILE_NAME).find(" } " + reply.text + "\n"),
            std::string::npos);
  EXPECT_FALSE(state->operation_running->load());
}

// a.bin is shared + unique + shared (12,288 bytes), b.bin is shared again (4,096) and the
// executable is empty, so totalBytes is 16,384. Only two distinct 4096-byte chunks exist, so
// downloadBytes is 8,192. The notes exercise escaping of quotes, newline, tab and backslash.
TEST_F(InstallCommands, ReleaseCheckCountsEachDownloadOnceAndEscapesItsTexts) {
  const std::string shared = random_bytes(4096, 6);
  builder.settings().notes = "Line \"one\"\n\ttwo \\ three";
  builder.add_file("a.bin", shared + random_bytes(4096, 7) + shared)
      .add_file("b.bin", shared)
      .add_executable(std::string());
  builder.publish();
  EXPECT_EQ(harness.call("check_release"),
            resolved("{\"version\":\"1.0.0\",\"sequence\":1,\"notes\":\"Line \\\"one\\\"\\n\\ttwo "
                     "\\\\ three\",\"totalBytes\":16384,\"downloadBytes\":8192,"
                     "\"updateAvailable\":true}"));
  EXPECT_FALSE(state->release_check_running->load());
  // The library root is never created by a check.
  EXPECT_FALSE(fs::exists(root)) << "a check changes nothing on disk";
}

// The published release has sequence 5. Current 4 gives an update. Current 5 gives none, despite a
// previous at 4. Current 9 with highest 3 gives none, because only the current sequence is
// compared. No current but a previous at 5 still gives an update.
TEST_F(InstallCommands, UpdateAvailableComparesOnlyTheCurrentSequence) {
  builder.settings().sequence = 5;
  builder.add_executable();
  builder.publish();
  struct Case {
    const char* what;
    InstallState recorded;
    bool update;
  };
  const Case cases[] = {
      {"current lower", {installed('a', 4), std::nullopt, 4}, true},
      {"current equal", {installed('a', 5), installed('b', 4), 5}, false},
      {"current higher, highest lower (edited file)", {installed('a', 9), std::nullopt, 3}, false},
      {"only a previous version", {std::nullopt, installed('b', 5), 5}, true},
  };
  fs::create_directories(root);
  for (const Case& c : cases) {
    // Each case overwrites the state file before the next check.
    ASSERT_TRUE(save_install_state(root, c.recorded));
    test::Answer reply = harness.call("check_release");
    ASSERT_TRUE(reply.ok) << c.what << ": " << reply.text;
    EXPECT_TRUE(
        reply.text.ends_with(c.update ? "\"updateAvailable\":true}" : "\"updateAvailable\":false}"))
        << c.what << ": " << reply.text;
  }
}

// The release is published at sequence 2. The damaged state is only reported after the release
// document was fetched once. A recorded sequence of 3 makes the offer of 2 older, so it is
// refused. Both refusals are logged, giving two lines.
TEST_F(InstallCommands, ReleaseCheckFailuresAreLoggedAfterTheReleaseWasVerified) {
  builder.settings().sequence = 2;
  builder.add_executable();
  builder.publish();

  test::write_file(root / STATE_FILE_NAME, "[");
  const test::Answer damaged = harness.call("check_release");
  EXPECT_EQ(damaged, rejected("Installation state is damaged. Keep your game files and contact "
                              "support.: EOF while parsing a value at line 1 column 1"));
  EXPECT_EQ(server.count("/releases/stable/linux-x86_64/latest.json"), 1u);

  ASSERT_TRUE(save_install_state(root, {installed('a', 3), std::nullopt, 3}));
  const test::Answer older = harness.call("check_release");
  EXPECT_EQ(older, rejected("The server offered an older release. Update refused; your installed "
                            "game is unchanged."));
  EXPECT_EQ(log_lines(root), 2u);
  EXPECT_FALSE(state->release_check_running->load());
}

// The release document stalls after 10 bytes, keeping the first check running. eventually waits
// until its flag is visible.
TEST_F(InstallCommands, SecondCheckWhileOneRunsIsRefused) {
  builder.add_executable();
  const test::BuiltRelease release = builder.publish();
  test::Reply stalled;
  stalled.body = release.document;
  stalled.stall_after = 10;
  server.script("/releases/stable/linux-x86_64/latest.json", {stalled});

  auto first = harness.send("check_release");
  test::eventually([&] { return state->release_check_running->load(); },
                   "the release check's flag to be set");
  // The check flag is separate from the operation flag, so pause still succeeds while a check
  // runs.
  EXPECT_EQ(harness.call("check_release"), rejected("Another update check is already running."));
  // An operation may begin meanwhile; the check still finishes.
  EXPECT_EQ(harness.call("pause_download"), resolved("null"));
  server.release_stalls();
  EXPECT_TRUE(first->wait().ok);
  EXPECT_FALSE(state->release_check_running->load());
}

// The chosen folder does not exist. The second check gets the same folder error rather than the
// running-check text, so the first failed snapshot released the check flag. install_game fails the
// same way and leaves the operation flag clear.
TEST(ReleaseCheckSnapshot, FailedSnapshotReleasesTheCheckFlag) {
  test::TempDir dir;
  CommandHarness harness;
  const fs::path chosen = dir / "usb" / "games";
  auto state = harness.manage_state(dir / "data", chosen, ReleaseConfig{});
  EXPECT_EQ(harness.call("check_release"), rejected(std::string(kFolderUnavailable)));
  EXPECT_EQ(harness.call("check_release"), rejected(std::string(kFolderUnavailable)))
      << "not refused as a running check";
  EXPECT_FALSE(state->release_check_running->load());
  EXPECT_EQ(harness.call("install_game"), rejected(std::string(kFolderUnavailable)));
  EXPECT_FALSE(state->operation_running->load());
}

}  // namespace
}  // namespace zelku
