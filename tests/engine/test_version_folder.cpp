/*
 * Checks that moving a finished work folder into the versions folder never replaces an entry
 * already at the target, whether that entry is an empty folder or a full one. A failed move leaves
 * the work folder's content where it was. A target reached through a symbolic link is refused
 * before anything is renamed. Only a target name that does not yet exist receives the move.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/version_folder.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A name of the form the installer gives version folders.
std::string version_name(char digit) { return std::string(64, digit) + "-17f0c3a1b2c3d4e5"; }

TEST(MoveIntoVersions, NeverReplacesAnExistingEntryAndLeavesTheWorkFolder) {
  test::TempDir dir;
  const fs::path work = dir / "staging" / "install-AbC123";
  write_file(work / "game" / "a.bin", "new");
  // An empty folder at the target is refused exactly like a folder holding files, with the same
  // "File exists" (error 17) text, so the move never merges into an existing entry.
  for (const bool existing_is_empty_folder : {true, false}) {
    const fs::path target = dir / "versions" / version_name('a');
    // Clears the previous round's target so each round starts from only its own kind of existing
    // entry.
    fs::remove_all(target);
    if (existing_is_empty_folder)
      fs::create_directories(target);
    else
      write_file(target / "game" / "a.bin", "old");
    Status moved = move_into_versions(work, target);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().render(),
              "Could not finish installation. A file may be locked by security software. Resume "
              "to retry.: File exists (os error 17)");
    // The refusal leaves the work folder's content where it was, which is what lets the resume the
    // message suggests retry the move.
    EXPECT_EQ(read_file(work / "game" / "a.bin"), "new");
    // An empty existing folder stays empty, and a full one keeps its old file. So the file exists
    // afterwards exactly when the target was not empty.
    EXPECT_EQ(fs::exists(target / "game" / "a.bin"), !existing_is_empty_folder);
  }

  // A name not yet present succeeds: the work folder itself disappears and its content appears
  // under the new name.
  const fs::path fresh = dir / "versions" / version_name('b');
  ASSERT_TRUE(move_into_versions(work, fresh).ok());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(read_file(fresh / "game" / "a.bin"), "new");
}

TEST(MoveIntoVersions, ATargetBelowASymbolicLinkIsRefusedBeforeTheRename) {
  test::TempDir dir;
  const fs::path work = dir / "staging" / "install-AbC123";
  write_file(work / "game" / "a.bin", "new");
  fs::create_directories(dir / "elsewhere");
  // Here "versions" itself is the link, not the last component, so the check has to cover the
  // target's ancestors as well.
  fs::create_directory_symlink(dir / "elsewhere", dir / "versions");
  Status moved = move_into_versions(work, dir / "versions" / version_name('a'));
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().render(),
            "Installation path contains a symbolic link. Choose a normal local folder.");
  // Nothing reached the link's destination, which shows the refusal happened before any rename.
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_TRUE(fs::exists(work / "game" / "a.bin"));
}

}  // namespace
}  // namespace zelku::engine
