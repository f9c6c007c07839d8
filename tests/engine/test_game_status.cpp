/*
 * Checks build_status and serialize_game_status. build_status reads a library folder and reports
 * the installed version, the library path as text, whether both a release address and a key are
 * set, the platform, and whether a game runs from the library. serialize_game_status writes those
 * five fields as compact JSON in that order. Each test builds its context with
 * build_launcher_context from a sample release configuration.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/game_status.hpp"
#include "support/files.hpp"
#include "support/release_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// 64 characters, a dash and 16 more make 81, the length the install tests expect of a recorded
// version folder name.
const std::string DIRECTORY = std::string(64, 'c') + "-17f0a1b2c3d4e5f6";

// Either setting may be left absent, so the tests can check how configured is judged.
LauncherContext context_for(const fs::path& root, std::optional<std::string> base_url,
                            std::optional<std::string> key) {
  Result<LauncherContext> context = build_launcher_context(
      root, test::sample_release_config(std::move(base_url), std::move(key)), "linux-x86_64");
  EXPECT_TRUE(context.ok());
  return std::move(context).value();
}

LauncherContext configured_context(const fs::path& root) {
  return context_for(root, "https://releases.example/game/", std::string(64, 'a'));
}

class GameStatusTest : public ::testing::Test {
 protected:
  fs::path library() const { return dir_ / "library"; }
  void write_state(std::string_view document) {
    fs::create_directories(library());
    write_file(library() / "state.json", document);
  }

  test::TempDir dir_;
};

TEST_F(GameStatusTest, NothingInstalledInAFolderThatDoesNotExistYet) {
  Result<GameStatus> status = build_status(configured_context(library()));
  ASSERT_TRUE(status.ok()) << status.error().render();
  // Fields in order are installed, installPath, configured, platform and running. A library folder
  // that does not exist yet is not an error.
  EXPECT_EQ(*status, (GameStatus{std::nullopt, library().string(), true, "linux-x86_64", false}));
}

TEST_F(GameStatusTest, InstalledIsTheCurrentVersionOnly) {
  const std::string installed =
      R"({"directory":")" + DIRECTORY + R"(","version":"2.1.0","sequence":5})";
  // The state names the current install record and the highest sequence seen.
  write_state(R"({"current":)" + installed + R"(,"highestSequence":5})");
  Result<GameStatus> status = build_status(configured_context(library()));
  ASSERT_TRUE(status.ok()) << status.error().render();
  EXPECT_EQ(status->installed, "2.1.0");

  // A previous install alone is never reported.
  write_state(R"({"current":null,"previous":)" + installed + R"(,"highestSequence":5})");
  status = build_status(configured_context(library()));
  ASSERT_TRUE(status.ok()) << status.error().render();
  EXPECT_EQ(status->installed, std::nullopt);
}

TEST_F(GameStatusTest, ConfiguredNeedsBothAddressAndKeyButDoesNotJudgeThem) {
  struct Case {
    std::optional<std::string> base_url;
    std::optional<std::string> key;
    bool configured;
  };
  // The last case has an address and a key that are plainly invalid, yet it still counts as
  // configured. Only their presence matters.
  const std::vector<Case> cases = {
      {"https://releases.example/game/", std::string(64, 'a'), true},
      {"https://releases.example/game/", std::nullopt, false},
      {std::nullopt, std::string(64, 'a'), false},
      {std::nullopt, std::nullopt, false},
      {"not a url at all", "not a key", true},
  };
  for (const Case& c : cases) {
    Result<GameStatus> status = build_status(context_for(library(), c.base_url, c.key));
    ASSERT_TRUE(status.ok()) << status.error().render();
    EXPECT_EQ(status->configured, c.configured)
        << c.base_url.value_or("(none)") << " " << c.key.value_or("(none)");
  }
}

TEST_F(GameStatusTest, LibraryPathThatIsNotUtf8IsShownWithReplacementCharacters) {
  // The folder name holds one byte 0xFF, which cannot start a UTF-8 sequence.
  const fs::path odd = dir_ /
                       "lib\xff"
                       "rary";
  Result<GameStatus> status = build_status(configured_context(odd));
  ASSERT_TRUE(status.ok()) << status.error().render();
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, and it takes the place of the
  // bad byte.
  EXPECT_EQ(status->installPath, (dir_ / "lib\xEF\xBF\xBDrary").string());
}

TEST_F(GameStatusTest, DamagedStateFailsWithoutPartialStatus) {
  // current is present but highestSequence is missing, which makes the state unreadable.
  write_state("{\"current\":null}");
  Result<GameStatus> status = build_status(configured_context(library()));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().sentence(),
            "Installation state is damaged. Keep your game files and contact support.");
  // The underlying reason is kept as a cause beneath the plain sentence.
  ASSERT_NE(status.error().cause(), nullptr);
}

TEST_F(GameStatusTest, RunningGameFromTheLibraryIsReported) {
  const fs::path game = library() / "versions" / DIRECTORY / "game";
  fs::create_directories(game);
  // The program copied into a version's game folder is what build_status must find running.
  fs::copy_file("/bin/sleep", game / "game-binary");
  fs::permissions(game / "game-binary", fs::perms::owner_all);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string program = (game / "game-binary").string();
    // The child sleeps for 30 seconds. _exit(127) runs only if exec fails, so the child never
    // returns into the test code.
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The child is running once its executable is the copied program.
  const fs::path exe = "/proc/" + std::to_string(child) + "/exe";
  std::error_code ignored;
  test::eventually([&] { return fs::read_symlink(exe, ignored) == game / "game-binary"; },
                   "the child to run the copied program",
                   [&] { return exe.string() + " -> " + fs::read_symlink(exe, ignored).string(); });

  Result<GameStatus> status = build_status(configured_context(library()));
  // The child is killed and reaped before any assertion, so a failed ASSERT cannot leave it
  // running.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(status.ok()) << status.error().render();
  EXPECT_TRUE(status->running);
}

TEST(GameStatusJson, CompactMembersInOrder) {
  // Quotes and backslashes in the path come out escaped.
  EXPECT_EQ(serialize_game_status({std::nullopt, "/home/a \"b\"\\c", false, "linux-x86_64", false}),
            R"({"installed":null,"installPath":"/home/a \"b\"\\c","configured":false,)"
            R"("platform":"linux-x86_64","running":false})");
  EXPECT_EQ(
      serialize_game_status({"1.0.0\n\u00e9", "/d/Spiele/M\u00fc", true, "linux-x86_64", true}),
      "{\"installed\":\"1.0.0\\n\u00e9\",\"installPath\":\"/d/Spiele/M\u00fc\","
      "\"configured\":true,\"platform\":\"linux-x86_64\",\"running\":true}");
}

}  // namespace
}  // namespace zelku::engine
