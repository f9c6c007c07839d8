/*
 * Tests LauncherState, which keeps a LauncherContext (root, config, shared http_client and paused
 * flag) behind a lock, and the functions built on it. snapshot_context copies the context after
 * checking that a chosen library folder is reachable. begin_operation admits one operation at a
 * time through an OperationGuard over a shared flag and clears the pause flag on success. The
 * tests also show that an exception escaping while the lock is held makes the state unusable for
 * good, and that same_path compares paths component by component without resolving "..".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/launcher_state.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

// A config with one platform that has arguments and with a launcherUpdate, so equality checks show
// whether edits on one copy reach another.
zelku::ReleaseConfig sample_config() {
  zelku::ReleaseConfig config;
  config.id = "myrrowzelku";
  config.channel = "stable";
  config.platforms["linux-x86_64"] = {.executable = "game", .args = {"-x"}};
  config.launcherUpdate = zelku::LauncherUpdate{.endpoint = "https://u", .publicKey = "k"};
  return config;
}

class LauncherStateTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
  // returning void. The state is built with the data folder, so a root at data/library counts as
  // the default library.
  std::unique_ptr<zelku::LauncherState> make_state(const fs::path& root) {
    auto context = zelku::build_launcher_context(root, sample_config(), "linux-x86_64");
    EXPECT_TRUE(context) << context.error().render();
    return std::make_unique<zelku::LauncherState>(data, std::move(*context));
  }

  // Returns an empty string when the snapshot succeeds.
  std::string snapshot_error(zelku::LauncherState& state) {
    auto copy = zelku::snapshot_context(state);
    return copy ? std::string() : copy.error().render();
  }

  TempDir dir;
  fs::path data = dir / "data";
};

}  // namespace

// The default folder with a trailing slash or with "//./" is still recognised as the default, so
// its absence on disk is no error.
TEST_F(LauncherStateTest, DefaultLibraryIsNeverLookedUpOnDisk) {
  for (const fs::path& root : {data / "library", fs::path(data.string() + "/library/"),
                               fs::path(data.string() + "//./library")}) {
    auto state = make_state(root);
    EXPECT_EQ(snapshot_error(*state), "") << root;
  }
}

// The same state is checked again on each snapshot. A missing folder or a regular file gives
// kFolderUnavailable, and an existing directory passes.
TEST_F(LauncherStateTest, ChosenLibraryMustBeAReachableDirectory) {
  const fs::path chosen = dir / "games";
  auto state = make_state(chosen);
  EXPECT_EQ(snapshot_error(*state), zelku::kFolderUnavailable);

  fs::create_directory(chosen);  // the drive is reconnected
  EXPECT_EQ(snapshot_error(*state), "");

  fs::remove(chosen);
  std::ofstream(chosen) << "not a folder";
  EXPECT_EQ(snapshot_error(*state), zelku::kFolderUnavailable);

  // A link to a directory passes here; the path guard refuses it later.
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(snapshot_error(*make_state(dir / "link")), "");

  // A saved path with a NUL byte names no folder, although the text before the NUL does.
  EXPECT_EQ(snapshot_error(*make_state((dir / "real").string() + std::string(1, '\0') + "/x")),
            zelku::kFolderUnavailable);
}

// Snapshots from one state share the same http_client and paused objects, so storing to one flag
// is seen through the other. config and root are independent values, so clearing first's platforms
// leaves a clone of second unchanged. A newly built context gets its own client and an unset flag.
TEST_F(LauncherStateTest, CopiesShareClientAndPauseFlagButNewContextsDoNot) {
  auto state = make_state(data / "library");
  auto first = zelku::snapshot_context(*state);
  auto second = zelku::snapshot_context(*state);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->http_client, second->http_client);
  EXPECT_EQ(first->paused, second->paused);
  EXPECT_EQ(first->config, sample_config());

  first->paused->store(true);
  EXPECT_TRUE(second->paused->load());
  first->config.platforms.clear();
  first->root = "/elsewhere";
  auto third = zelku::clone_launcher_context(*second);
  EXPECT_EQ(third.config, sample_config());
  EXPECT_EQ(third.root, data / "library");

  auto rebuilt = zelku::build_launcher_context(data / "library", sample_config(), "linux-x86_64");
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt->http_client, first->http_client);
  EXPECT_NE(rebuilt->paused, first->paused);
  EXPECT_FALSE(rebuilt->paused->load());
}

// A successful begin_operation sets operation_running and clears a pause requested earlier. A
// second call fails with kOperationRunning and leaves both flags as they were. Destroying the
// guard releases the flag.
TEST_F(LauncherStateTest, BeginOperationAdmitsOneAtATimeAndClearsThePause) {
  auto state = make_state(data / "library");
  auto copy = zelku::snapshot_context(*state);
  ASSERT_TRUE(copy);
  copy->paused->store(true);  // a pause requested while nothing ran

  auto first = zelku::begin_operation(*state);
  ASSERT_TRUE(first);
  EXPECT_TRUE(state->operation_running->load());
  EXPECT_FALSE(copy->paused->load());

  copy->paused->store(true);  // a pause for the running operation
  auto second = zelku::begin_operation(*state);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().render(), zelku::kOperationRunning);
  EXPECT_TRUE(state->operation_running->load());
  EXPECT_TRUE(copy->paused->load());

  { zelku::OperationGuard released = std::move(*first); }
  EXPECT_FALSE(state->operation_running->load());
  // The returned guard is a temporary destroyed at the end of this statement, so the flag is
  // already clear on the next line.
  EXPECT_TRUE(zelku::begin_operation(*state));
  EXPECT_FALSE(state->operation_running->load());
}

// The folder check comes before the flag is taken, so a refusal leaves operation_running false.
TEST_F(LauncherStateTest, BeginOperationWithAnUnavailableFolderTouchesNoFlag) {
  auto state = make_state(dir / "unplugged");
  auto refused = zelku::begin_operation(*state);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().render(), zelku::kFolderUnavailable);
  EXPECT_FALSE(state->operation_running->load());
}

// The guard's destructor runs during stack unwinding and clears the flag.
TEST_F(LauncherStateTest, GuardIsReleasedWhenItsWorkUnwinds) {
  auto state = make_state(data / "library");
  EXPECT_THROW(
      {
        auto guard = zelku::begin_operation(*state);
        ASSERT_TRUE(guard);
        throw std::runtime_error("job crashed");
      },
      std::runtime_error);
  EXPECT_FALSE(state->operation_running->load());
}

// An exception caught while the lock is held does no harm. One that escapes the holder leaves the
// context unavailable, and every later snapshot and begin_operation reports kStateUnavailable, as
// the repeated calls show.
TEST_F(LauncherStateTest, AHolderThatThrowsBreaksTheContextMutexForGood) {
  auto state = make_state(data / "library");
  {
    auto caught_inside = state->context.lock();
    ASSERT_TRUE(caught_inside);
    try {
      throw std::runtime_error("handled while holding");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(snapshot_error(*state), "");

  EXPECT_THROW(
      {
        auto locked = state->context.lock();
        (*locked)->root = "/half/changed";
        throw std::runtime_error("replacement failed");
      },
      std::runtime_error);
  EXPECT_EQ(snapshot_error(*state), zelku::kStateUnavailable);
  EXPECT_EQ(snapshot_error(*state), zelku::kStateUnavailable);
  auto refused = zelku::begin_operation(*state);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().render(), zelku::kStateUnavailable);
}

// try_acquire gives nothing while the flag is set, and release() clears the flag so a new holder
// can take it.
TEST(OperationGuard, OnlyOneHolderPerFlag) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto first = zelku::OperationGuard::try_acquire(flag);
  ASSERT_TRUE(first);
  EXPECT_FALSE(zelku::OperationGuard::try_acquire(flag));
  first->release();
  EXPECT_FALSE(flag->load());
  EXPECT_TRUE(zelku::OperationGuard::try_acquire(flag));
}

// A trailing slash, a doubled slash and "." are ignored, while a longer last name or a relative
// path differs. ".." is not resolved, so "/d/x/../library" differs from "/d/library".
TEST(SamePath, ComparesByComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/d/library", "/d/library/", true},  {"/d/library", "/d//library", true},
      {"/d/library", "/d/./library", true}, {"/d/library", "/d/library2", false},
      {"/d/library", "d/library", false},   {"/d/x/../library", "/d/library", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zelku::same_path(c.a, c.b), c.same) << c.a << " " << c.b;
}
