/*
 * Tests prepare_library, which creates a library root with "versions", "staging" and "downloads"
 * folders and an empty operation.lock, then returns a held lock until release is called. The cases
 * check that a second lock is refused both in the same process and in a forked child, and that a
 * spawned program does not keep the lock file open. They also check that a symbolic link on the
 * root path, a work folder or the lock file refuses before anything is created, and what each
 * creation failure renders.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/operation_lock.hpp"
#include "platform/path_guard.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

// A started program, killed and reaped when the test ends.
class ChildProcess {
 public:
  explicit ChildProcess(const char* program, const char* argument) {
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    // No file actions are passed, so the child receives every open descriptor that lacks
    // close-on-exec. That is how an inherited lock handle would appear.
    EXPECT_EQ(::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ), 0);
  }
  // The kill and reap run even if the spawn failed and pid_ is still -1.
  ~ChildProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

bool process_holds_file(pid_t pid, const fs::path& file) {
  // Lists the child's open descriptors through /proc/<pid>/fd. An unreadable entry yields an empty
  // path through the ignored error, so it never matches.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == file) return true;
  }
  return false;
}

}  // namespace

TEST(PrepareLibrary, CreatesTheLibraryWithItsWorkFoldersAndAnEmptyLockFile) {
  TempDir dir;
  const fs::path root = dir / "a" / "library";
  auto lock = zelku::prepare_library(root);
  ASSERT_TRUE(lock) << lock.error().render();
  for (const char* folder : {"versions", "staging", "downloads"})
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  EXPECT_TRUE(fs::is_regular_file(root / "operation.lock"));
  EXPECT_EQ(fs::file_size(root / "operation.lock"), 0u);
}

TEST(PrepareLibrary, SecondLockInTheSameProcessIsRefusedUntilTheFirstIsReleased) {
  TempDir dir;
  auto first = zelku::prepare_library(dir.path());
  ASSERT_TRUE(first);
  // Refused in the same process as well: the render is the kLockHeld sentence, then ": ", then the
  // operating system's message with its number.
  auto second = zelku::prepare_library(dir.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().render(),
            std::string(zelku::kLockHeld) + ": Resource temporarily unavailable (os error 11)");
  EXPECT_TRUE(fs::exists(dir / "operation.lock"));

  // After release the same root can be locked again at once.
  first->release();
  EXPECT_TRUE(zelku::prepare_library(dir.path()));
}

TEST(PrepareLibrary, AnotherProcessIsExcludedWhileTheLockIsHeld) {
  TempDir dir;
  auto held = zelku::prepare_library(dir.path());
  ASSERT_TRUE(held);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child tries the lock and reports through its exit code. _exit skips the parent's test
  // teardown; exit 0 means a refusal that carries kLockHeld and a cause.
  if (child == 0) {
    auto other = zelku::prepare_library(dir.path());
    bool refused =
        !other && other.error().sentence() == zelku::kLockHeld && other.error().cause() != nullptr;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PrepareLibrary, AStartedProgramDoesNotInheritTheLock) {
  TempDir dir;
  auto held = zelku::prepare_library(dir.path());
  ASSERT_TRUE(held);
  // Spawned while the lock is held, so it could only lack the lock file if the handle is not
  // inherited.
  ChildProcess game("/bin/sleep", "30");

  EXPECT_FALSE(process_holds_file(game.pid(), dir / "operation.lock"));
  held->release();
  // Had the child inherited the handle, the lock would outlive our release.
  EXPECT_TRUE(zelku::prepare_library(dir.path()));
}

TEST(PrepareLibrary, SymbolicLinksAreRefusedBeforeAnythingIsCreated) {
  TempDir dir;
  fs::create_directory(dir / "real");
  // First case: the root's parent folder is a link, and "real" must stay empty.
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto through_link = zelku::prepare_library(dir / "link" / "library");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().render(), zelku::kSymlinkRefused);
  EXPECT_TRUE(fs::is_empty(dir / "real"));

  const fs::path root = dir / "library";
  fs::create_directories(root);
  fs::create_directory(dir / "elsewhere");
  // Second case: the "downloads" work folder is a link, and no lock file may appear.
  fs::create_directory_symlink(dir / "elsewhere", root / "downloads");
  auto linked_work_folder = zelku::prepare_library(root);
  ASSERT_FALSE(linked_work_folder);
  EXPECT_EQ(linked_work_folder.error().render(), zelku::kSymlinkRefused);
  EXPECT_FALSE(fs::exists(root / "operation.lock"));

  fs::remove(root / "downloads");
  // Third case: the lock file is a dangling link, whose target must not be created.
  fs::create_symlink(dir / "elsewhere" / "lock", root / "operation.lock");
  auto linked_lock = zelku::prepare_library(root);
  ASSERT_FALSE(linked_lock);
  EXPECT_EQ(linked_lock.error().render(), zelku::kSymlinkRefused);
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "lock"));
}

TEST(PrepareLibrary, CreationFailuresCarryTheirSentences) {
  TempDir dir;
  std::ofstream(dir / "file") << "";
  // A regular file stands where a parent folder should be.
  auto library = zelku::prepare_library(dir / "file" / "library");
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().render(),
            std::string(zelku::kCannotCreateLibrary) + ": Not a directory (os error 20)");

  fs::create_directory(dir / "lib");
  std::ofstream(dir / "lib" / "staging") << "";
  auto work_folder = zelku::prepare_library(dir / "lib");
  ASSERT_FALSE(work_folder);
  // A file named "staging" blocks a work folder. This render is the bare operating system text,
  // with no sentence before it.
  EXPECT_EQ(work_folder.error().render(), "File exists (os error 17)");

  fs::remove(dir / "lib" / "staging");
  fs::create_directory(dir / "lib" / "operation.lock");
  auto lock_file = zelku::prepare_library(dir / "lib");
  ASSERT_FALSE(lock_file);
  EXPECT_EQ(lock_file.error().render(), "Is a directory (os error 21)");
}
