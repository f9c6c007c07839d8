/*
 * Checks the file-system helpers that persist launcher state. `write_file_atomically` writes into
 * a temporary file beside the target, whose name starts with ".tmp", and then renames it over the
 * target. The tests show that the target ends with mode 0600, that a failed write or rename leaves
 * no temporary file, that symbolic links anywhere in the path are refused before anything is
 * created, and that a path without a parent reports the missing state directory. The tests also
 * check `create_dir_tree`, `create_symlink` and `sync_directory`, whose errors render as the
 * system message followed by "(os error N)".
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/durable_write.hpp"
#include "platform/path_guard.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::test::FileSizeLimit;
using zelku::test::read_file;
using zelku::test::run_unprivileged;
using zelku::test::TempDir;
using zelku::test::write_file;

namespace {

// Lists the names in the folder so that tests can prove no temporary file was left behind next to
// the target.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Uses lstat so that a link is not followed, and masks with 07777 to drop the file-type bits. If
// lstat fails, the zero-initialised record makes this return 0 after the test failure is recorded.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

}  // namespace

TEST(WriteFileAtomically, ReplacesTheDocumentAndLeavesOnlyTheTargetWithMode0600) {
  TempDir dir;
  const fs::path target = dir / "state.json";
  write_file(target, "old");
  // Mode 0777 beforehand shows that the 0600 result is set by the write and not inherited from the
  // old file.
  fs::permissions(target, fs::perms::all);

  ASSERT_TRUE(zelku::write_file_atomically(target, "{\"new\":1}"));

  EXPECT_EQ(read_file(target), "{\"new\":1}");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteFileAtomically, WritesAnEmptyDocument) {
  TempDir dir;
  ASSERT_TRUE(zelku::write_file_atomically(dir / "empty.json", ""));
  EXPECT_TRUE(fs::is_regular_file(dir / "empty.json"));
  EXPECT_EQ(fs::file_size(dir / "empty.json"), 0u);
}

TEST(WriteFileAtomically, FailedRenameKeepsTheOldEntryAndLeavesNoTemporaryFile) {
  TempDir dir;
  // A non-empty folder in the target's place makes the rename fail after the data was written.
  const fs::path target = dir / "state.json";
  fs::create_directory(target);
  write_file(target / "keep", "kept");

  zelku::Status status = zelku::write_file_atomically(target, "new");

  ASSERT_FALSE(status);
  // The outer error is the fixed save-failed sentence, and the system's text is carried only by
  // the cause.
  EXPECT_EQ(status.error().sentence(), zelku::kSaveFailed);
  ASSERT_NE(status.error().cause(), nullptr);
  EXPECT_NE(status.error().cause()->sentence().find("(os error "), std::string::npos);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state.json"});
  EXPECT_EQ(read_file(target / "keep"), "kept");
}

TEST(WriteFileAtomically, FailedWriteRemovesTheTemporaryFileAndKeepsTheOldDocument) {
  TempDir dir;
  const fs::path target = dir / "state.json";
  write_file(target, "old");

  zelku::Status status = [&] {
    // The limit lives only inside the lambda, so it is lifted before the old document and the
    // folder are read back below.
    FileSizeLimit limit(4);
    return zelku::write_file_atomically(target, "longer than four bytes");
  }();

  ASSERT_FALSE(status);
  const std::string text = status.error().render();
  // A result of 0 from rfind with position 0 means the rendered text starts with this prefix.
  // Errno 27 is the size-limit failure, and it is reported against the temporary path.
  EXPECT_EQ(text.rfind("File too large (os error 27) at path \"" + (dir / ".tmp").string(), 0), 0u)
      << text;
  // Unlike a failed rename, a failed write is the error itself and has no wrapped cause.
  EXPECT_EQ(status.error().cause(), nullptr);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteFileAtomically, MissingFolderFailsWithTheTemporaryPathAndCreatesNothing) {
  TempDir dir;
  zelku::Status status = zelku::write_file_atomically(dir / "missing" / "state.json", "x");

  ASSERT_FALSE(status);
  const std::string text = status.error().render();
  EXPECT_EQ(text.rfind("No such file or directory (os error 2) at path \"", 0), 0u) << text;
  EXPECT_NE(text.find((dir / "missing" / ".tmp").string()), std::string::npos) << text;
  // The missing folder is not created, so the error names a temporary path that never existed.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(WriteFileAtomically, RefusesSymbolicLinksBeforeCreatingAnything) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  write_file(dir / "real" / "doc", "old");
  fs::create_symlink(dir / "real" / "doc", dir / "real" / "doc-link");

  // Covers a linked folder in the middle of the path and a link as the last component.
  for (const fs::path& target : {dir / "linked" / "state.json", dir / "real" / "doc-link"}) {
    zelku::Status status = zelku::write_file_atomically(target, "new");
    ASSERT_FALSE(status) << target;
    EXPECT_EQ(status.error().render(), zelku::kSymlinkRefused);
  }
  EXPECT_EQ(read_file(dir / "real" / "doc"), "old");
  // Only "doc" and "doc-link" remain, so no temporary file was made before the refusal.
  EXPECT_EQ(entries(dir / "real").size(), 2u);
}

TEST(WriteFileAtomically, PathWithoutParentIsMissingStateDirectory) {
  // Neither path has a parent folder to hold the temporary file.
  for (const char* path : {"", "/"}) {
    zelku::Status status = zelku::write_file_atomically(path, "x");
    ASSERT_FALSE(status) << path;
    EXPECT_EQ(status.error().render(), zelku::kMissingStateDirectory);
  }
}

TEST(CreateDirTree, CreatesMissingParentsAndAcceptsExistingFolders) {
  TempDir dir;
  const fs::path deep = dir / "a" / "b" / "c";
  ASSERT_TRUE(zelku::create_dir_tree(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  write_file(deep / "file", "kept");
  // A second call on an existing tree succeeds and leaves its contents alone.
  ASSERT_TRUE(zelku::create_dir_tree(deep));
  EXPECT_EQ(read_file(deep / "file"), "kept");
}

TEST(CreateDirTree, ParentThatIsAFileFailsWithTheSystemError) {
  TempDir dir;
  write_file(dir / "file", "");
  zelku::Status status = zelku::create_dir_tree(dir / "file" / "sub");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().render(), "Not a directory (os error 20)");
}

TEST(CreateSymlink, StoresTheTargetUnchangedAndNeverReplaces) {
  TempDir dir;
  // The relative target is stored verbatim, and it may dangle.
  ASSERT_TRUE(zelku::create_symlink("../nowhere/x", dir / "dangling"));
  EXPECT_EQ(fs::read_symlink(dir / "dangling"), "../nowhere/x");

  write_file(dir / "taken", "kept");
  zelku::Status status = zelku::create_symlink("elsewhere", dir / "taken");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().render(), "File exists (os error 17)");
  EXPECT_EQ(read_file(dir / "taken"), "kept");
}

TEST(SyncDirectory, FlushesAFolderAndReportsAMissingOne) {
  TempDir dir;
  EXPECT_TRUE(zelku::sync_directory(dir.path()));
  zelku::Status missing = zelku::sync_directory(dir / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().render(), "No such file or directory (os error 2)");
}
