#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/path_guard.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::test::TempDir;

namespace {

// Layout: real/inner/ (folder), link-dir -> real, real/inner/file-link -> ../missing
class PathGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "real" / "inner");
    fs::create_directory_symlink(dir / "real", dir / "link-dir");
    fs::create_symlink("../missing", dir / "real" / "inner" / "file-link");
  }

  bool refused(const std::string& path) {
    zelku::Status status = zelku::ensure_no_symlink(path);
    if (!status) {
      EXPECT_EQ(status.error().render(), zelku::kSymlinkRefused);
    }
    return !status;
  }

  TempDir dir;
};

}  // namespace

TEST_F(PathGuardTest, RefusesALinkAnywhereInThePath) {
  const std::string root = dir.path().string();
  struct Case {
    std::string path;
    bool refused;
  } cases[] = {
      {root + "/real/inner", false},
      {root + "/real/inner/missing/deeper/file", false},  // missing tail passed over
      {root + "/link-dir", true},                         // link at the end
      {root + "/link-dir/", true},                        // trailing separator: still the link
      {root + "/link-dir/inner/plain", true},             // link in the middle
      {root + "/real//./inner/file-link", true},          // dangling link at the end
      {root + "/link-dir/inner/../inner", true},
      {"", false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(c.path), c.refused) << c.path;
}

TEST_F(PathGuardTest, RelativePathsAreExaminedFromTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_FALSE(refused("real/inner"));
  EXPECT_FALSE(refused("./real/inner/absent"));
  EXPECT_TRUE(refused("link-dir/inner"));
  EXPECT_TRUE(refused("./link-dir"));
  // The working folder itself is reached through a link but is not examined.
  fs::current_path(dir / "link-dir");
  EXPECT_FALSE(refused("inner"));
  fs::current_path(before);
}
