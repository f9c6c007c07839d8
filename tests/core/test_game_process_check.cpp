/*
 * Checks zelku::is_game_running against real processes. Each test copies /bin/sleep into a library
 * folder's versions tree, starts it, and asks whether a program from that library is running.
 * RunningCopy owns the child for the test's lifetime, so the child is killed and reaped even when
 * an ASSERT leaves the test early. The cases show that both paths are canonicalised, that only the
 * exact versions folder counts, and that a process whose executable file was removed no longer
 * matches.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/game_process_check.hpp"
#include "support/temp_dir.hpp"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

// A 64-character name of lowercase hex letters, the shortest name the install-state checks accept
// as a version directory.
const std::string VERSION_DIR(64, 'a');

// A copy of /bin/sleep running from `program`, killed and reaped when the test ends.
class RunningCopy {
 public:
  // Creates the folders, copies the binary and starts it from the copy's own path, so the running
  // process's executable lies under the library.
  explicit RunningCopy(const fs::path& program) {
    fs::create_directories(program.parent_path());
    // copy_file with default options throws if the target exists, so each RunningCopy needs a
    // fresh path.
    fs::copy_file("/bin/sleep", program);
    // owner_all replaces the copied permission bits with read, write and execute for the owner, so
    // the copy can be spawned.
    fs::permissions(program, fs::perms::owner_all);
    std::string path = program.string();
    // posix_spawn wants non-const char pointers, so argv[0] points into the local string's buffer.
    // The argument "60" keeps sleep alive far longer than any test runs.
    char* argv[] = {path.data(), const_cast<char*>("60"), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  // SIGKILL ends the child at once, and waitpid collects its exit so no zombie outlives the test.
  ~RunningCopy() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace

// One running copy is checked from several spellings of its library path and from an unrelated
// library.
TEST(IsGameRunning, AProgramFromAnyVersionFolderCounts) {
  TempDir dir;
  const fs::path library = dir / "library";
  EXPECT_FALSE(zelku::is_game_running(library));  // no versions folder

  // The program runs from library/versions/<VERSION_DIR>/game/<executable>.
  RunningCopy game(library / "versions" / VERSION_DIR / "game" / "Myrrow Zelku.x86_64");
  EXPECT_TRUE(zelku::is_game_running(library));
  // A trailing "/./" still matches, because the library path is canonicalised before comparing.
  EXPECT_TRUE(zelku::is_game_running(library.string() + "/./"));

  // Both sides are canonicalised: a library path through a link still matches.
  fs::create_directory_symlink(library, dir / "library-link");
  EXPECT_TRUE(zelku::is_game_running(dir / "library-link"));

  // The same program does not count for another library folder.
  fs::create_directories(dir / "moved" / "versions");
  EXPECT_FALSE(zelku::is_game_running(dir / "moved"));
}

// "versions2" begins with "versions", so a plain string-prefix comparison would accept it. The
// check must compare whole path components.
TEST(IsGameRunning, ASiblingFolderStartingWithVersionsDoesNotCount) {
  TempDir dir;
  const fs::path library = dir / "library";
  // The real versions folder exists but holds no running program.
  fs::create_directories(library / "versions");
  RunningCopy game(library / "versions2" / VERSION_DIR / "game" / "run");
  EXPECT_FALSE(zelku::is_game_running(library));
}

// The process keeps running after its file is removed. Only the file is gone, and that alone makes
// the check fail.
TEST(IsGameRunning, AProgramWhoseExecutableWasDeletedDoesNotCount) {
  TempDir dir;
  const fs::path library = dir / "library";
  const fs::path program = library / "versions" / VERSION_DIR / "game" / "run";
  RunningCopy game(program);
  ASSERT_TRUE(zelku::is_game_running(library));
  fs::remove(program);
  EXPECT_FALSE(zelku::is_game_running(library));
}
