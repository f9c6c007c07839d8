// get_status through the harness: the GameStatus text byte for byte, escaped paths, and which
// failures are logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/install_state.hpp"
#include "core/launcher_log.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"

namespace zelku {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::rejected;
using test::resolved;

// 64 characters, used as the install directory name recorded in the saved state.
const std::string kDirectory(64, 'a');

// With a server, the release config gets a URL and a 64-character string, and status reports
// configured:true; without one, the sample config reports false.
ReleaseConfig configured(bool with_server) {
  if (!with_server) return test::sample_release_config();
  return test::sample_release_config("https://releases.example/", std::string(64, '0'));
}

std::size_t log_lines(const fs::path& root) {
  // Counts newline characters; a missing log counts as no lines.
  if (!fs::exists(root / LOG_FILE_NAME)) return 0;
  std::string log = test::read_file(root / LOG_FILE_NAME);
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

TEST(StatusCommandTest, NothingInstalledInTheDefaultFolder) {
  test::TempDir dir;
  CommandHarness harness;
  const fs::path root = dir / "data" / "library";
  harness.manage_state(dir / "data", root, configured(false));
  EXPECT_EQ(harness.call("get_status"),
            resolved("{\"installed\":null,\"installPath\":\"" + root.string() +
                     "\",\"configured\":false,\"platform\":\"linux-x86_64\",\"running\":false}"));
  // The status call reports the default folder without creating it.
  EXPECT_FALSE(fs::exists(root)) << "a status call creates nothing";
}

TEST(StatusCommandTest, InstalledVersionAndEscapedPath) {
  test::TempDir dir;
  CommandHarness harness;
  // The path has a quote, a backslash and a control character, so the JSON writer must escape each
  // one; the trailing slash stays in the reply.
  const fs::path root = dir / "say \"hi\"\\ games\x01/";
  fs::create_directories(root);
  ASSERT_TRUE(
      save_install_state(root, InstallState{.current = Installed{kDirectory, "1.2.0 \"beta\"", 4},
                                            .previous = std::nullopt,
                                            .highestSequence = 4}));
  // The platform named here replaces the default platform in the status reply.
  harness.manage_state(dir / "data", root, configured(true), "windows-x86_64");
  std::string escaped_root = dir.path().string() + "/say \\\"hi\\\"\\\\ games\\u0001/";
  EXPECT_EQ(harness.call("get_status"),
            resolved("{\"installed\":\"1.2.0 \\\"beta\\\"\",\"installPath\":\"" + escaped_root +
                     "\",\"configured\":true,\"platform\":\"windows-x86_64\",\"running\":false}"));
}

TEST(StatusCommandTest, DamagedStateIsLoggedOnEveryPoll) {
  test::TempDir dir;
  CommandHarness harness;
  const fs::path root = dir / "games";
  // Truncated JSON makes the saved state unreadable.
  test::write_file(root / STATE_FILE_NAME, "{\"current\":");
  harness.manage_state(dir / "data", root, configured(true));
  const std::string text =
      "Installation state is damaged. Keep your game files and contact support.: EOF while "
      "parsing a value at line 1 column 11";
  EXPECT_EQ(harness.call("get_status"), rejected(text));
  EXPECT_EQ(harness.call("get_status"), rejected(text));
  // Each of the two polls adds one log line.
  EXPECT_EQ(log_lines(root), 2u);
  std::string log = test::read_file(root / LOG_FILE_NAME);
  EXPECT_TRUE(log.starts_with("SystemTime { tv_sec: ")) << log;
  EXPECT_NE(log.find(" } " + text + "\n"), std::string::npos) << log;
}

TEST(StatusCommandTest, UnreachableChosenFolderIsRepliedAndNotLogged) {
  test::TempDir dir;
  CommandHarness harness;
  const fs::path root = dir / "usb" / "games";
  harness.manage_state(dir / "data", root, configured(true));
  // A missing chosen folder is refused with kFolderUnavailable and nothing is logged; once it
  // exists, status succeeds.
  EXPECT_EQ(harness.call("get_status"), rejected(std::string(kFolderUnavailable)));
  fs::create_directories(root);  // reconnected
  EXPECT_TRUE(harness.call("get_status").ok);
  EXPECT_EQ(log_lines(root), 0u);
}

}  // namespace
}  // namespace zelku
