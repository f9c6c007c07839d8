// prune_versions: which version folders and cache entries go, which always stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/prune_versions.hpp"
#include "support/temp_dir.hpp"

// Declares the process environment so that posix_spawn below can pass it on to the child.
extern char** environ;

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;

// Returns the names directly inside folder, sorted so that a test can compare them with a sorted
// expected list whatever order the directory yields. A missing folder makes directory_iterator
// throw.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// For each test, builds a library with five version folders, each holding a game subfolder, and a
// downloads folder with five one-byte files. Only current_ and previous_ are recorded in state_.
class PruneVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : {current_, previous_, unrecorded_, capitals_, short_name_})
      fs::create_directories(dir_ / "versions" / name / "game");
    fs::create_directories(dir_ / "downloads");
    // sha_ and sha_ + ".part" are what the cache pass removes; the tests expect the temporary
    // name, notes.txt and the ".part" of a 63-character name to be kept.
    for (const std::string& name : {sha_, sha_ + ".part", std::string(".tmpAbC123"),
                                    std::string("notes.txt"), sha_.substr(1) + ".part"})
      std::ofstream(dir_ / "downloads" / name) << "x";
    state_.current = Installed{current_, "2.0", 2};
    state_.previous = Installed{previous_, "1.0", 1};
  }

  test::TempDir dir_;
  const std::string sha_ = std::string(64, 'c');
  // Current, previous and unrecorded share one shape: 64 lowercase letters, a dash and 16
  // lowercase hex digits.
  const std::string current_ = std::string(64, 'a') + "-17f0c3a1b2c3d4e5";
  const std::string previous_ = std::string(64, 'b') + "-17f0c3a1b2c3d4e6";
  const std::string unrecorded_ = std::string(64, 'd') + "-17f0c3a1b2c3d4e7";
  // The same shape in capitals, and short_name_ one character short of 64: the tests expect both
  // to survive every prune.
  const std::string capitals_ = std::string(64, 'E') + "-17F0C3A1B2C3D4E7";
  const std::string short_name_ = std::string(63, 'f');
  InstallState state_;
};

TEST_F(PruneVersions, RemovesOnlyUnrecordedVersionFoldersAndKeepsTheCache) {
  // With the cache flag off, only unrecorded_ is removed and all five downloads stay.
  prune_versions(dir_.path(), state_, false);
  std::vector<std::string> kept = {current_, previous_, capitals_, short_name_};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir_ / "versions"), kept);
  EXPECT_EQ(names_in(dir_ / "downloads").size(), 5u);
}

TEST_F(PruneVersions, WithTheCacheRemovesChunksAndPartialsButNotOtherFiles) {
  // Dropping previous from the state makes previous_ unrecorded, so it is removed together with
  // unrecorded_.
  state_.previous.reset();
  prune_versions(dir_.path(), state_, true);
  std::vector<std::string> kept = {current_, capitals_, short_name_};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir_ / "versions"), kept);
  std::vector<std::string> cache = {".tmpAbC123", "notes.txt", sha_.substr(1) + ".part"};
  std::sort(cache.begin(), cache.end());
  EXPECT_EQ(names_in(dir_ / "downloads"), cache);
}

TEST_F(PruneVersions, NamesAreJudgedByLengthAndAlphabetAtTheBoundaries) {
  // Pins the edges of the name check: a bare 64-character name and a 110-character one are
  // removed, while 111 characters, an underscore suffix or a ".part" suffix keep the folder.
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(64, '0'), true},
      {std::string(110, '-'), true},
      {std::string(111, '1'), false},
      {std::string(64, '2') + "_x", false},
      {std::string(64, '3') + ".part", false},
  };
  for (const auto& [name, removed] : cases) fs::create_directories(dir_ / "versions" / name);
  prune_versions(dir_.path(), state_, false);
  for (const auto& [name, removed] : cases)
    EXPECT_NE(fs::exists(dir_ / "versions" / name), removed) << name;
}

TEST_F(PruneVersions, DoesNothingWhileTheGameRuns) {
  const fs::path game = dir_ / "versions" / unrecorded_ / "game" / "game-binary";
  // Copies the system sleep program under the unrecorded folder and runs it for 600 seconds, so
  // that a game binary inside the library is running while prune is called.
  fs::copy_file("/bin/sleep", game);
  fs::permissions(game, static_cast<fs::perms>(0755));
  std::string program = game.string(), seconds = "600";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

  const std::vector<std::string> versions_before = names_in(dir_ / "versions");
  prune_versions(dir_.path(), state_, true);
  // Both listings are taken before the child is killed, so they show what prune did while the game
  // was running.
  const std::vector<std::string> versions_after = names_in(dir_ / "versions");
  const std::size_t cache_after = names_in(dir_ / "downloads").size();
  kill(child, SIGKILL);
  // Reaps the killed child, so no process outlives the test or keeps the copied binary in use when
  // the temporary folder is removed.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(versions_after, versions_before);
  EXPECT_EQ(cache_after, 5u);
}

TEST_F(PruneVersions, AVersionFolderThatIsASymbolicLinkIsNotFollowed) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside / "keep");
  fs::remove_all(dir_ / "versions" / unrecorded_);
  // Replaces the unrecorded folder, which prune would delete, with a link to a folder outside
  // versions; deleting through the link would empty that folder.
  fs::create_directory_symlink(outside, dir_ / "versions" / unrecorded_);
  prune_versions(dir_.path(), state_, true);
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST_F(PruneVersions, MissingFoldersAreNoError) {
  // A library with neither versions nor downloads must not throw, and prune must create nothing in
  // it.
  test::TempDir empty;
  prune_versions(empty.path(), state_, true);
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

}  // namespace
}  // namespace zelku::engine
