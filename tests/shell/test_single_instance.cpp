#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "shell/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  zelku::SecondStartHandler record() {
    return [this](zelku::SecondStart start) {
      std::lock_guard lock(mutex);
      starts.push_back(std::move(start));
      changed.notify_all();
    };
  }
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return starts.size() >= count; });
  }

  zelku::test::TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<zelku::SecondStart> starts;
};

TEST_F(SingleInstanceTest, SecondStartTellsTheFirstAndGetsNoGuard) {
  auto first = zelku::SingleInstanceGuard::acquire(dir.path(), {{"launcher"}, "/"}, record());
  ASSERT_TRUE(first);
  ASSERT_NE(*first, nullptr);

  auto second = zelku::SingleInstanceGuard::acquire(
      dir.path(), {{"launcher", "--flag", "zelku://x"}, "/home/someone"}, record());
  ASSERT_TRUE(second) << second.error().render();
  EXPECT_EQ(*second, nullptr);
  wait_for(1);
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"launcher", "--flag", "zelku://x"}));
  EXPECT_EQ(starts[0].cwd, "/home/someone");

  // Once the first copy ends, the next start becomes the running copy, despite the old socket.
  first->reset();
  auto third = zelku::SingleInstanceGuard::acquire(dir.path(), {{"launcher"}, "/"}, record());
  ASSERT_TRUE(third);
  EXPECT_NE(*third, nullptr);
}

TEST_F(SingleInstanceTest, CreatesItsFolderWithMissingParents) {
  auto guard = zelku::SingleInstanceGuard::acquire(dir / "a" / "b", {{"launcher"}, "/"}, record());
  ASSERT_TRUE(guard) << guard.error().render();
  EXPECT_NE(*guard, nullptr);
  EXPECT_EQ(std::filesystem::status(dir / "a" / "b").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(SingleInstanceTest, MalformedMessagesAreIgnoredAndTheGuardKeepsServing) {
  auto first = zelku::SingleInstanceGuard::acquire(dir.path(), {{"launcher"}, "/"}, record());
  ASSERT_TRUE(first);
  for (const char* junk : {"", "{", R"({"args":"x","cwd":"/"})", R"({"args":[]})"}) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (dir.path() / "games.myrrowzelku.launcher.sock").string();
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, junk, std::strlen(junk)), static_cast<ssize_t>(std::strlen(junk)));
    ::shutdown(fd, SHUT_WR);
    char reply[4];
    EXPECT_EQ(::read(fd, reply, sizeof reply), 0) << junk;  // closed without an answer
    ::close(fd);
  }
  auto second = zelku::SingleInstanceGuard::acquire(dir.path(), {{"again"}, "/"}, record());
  ASSERT_TRUE(second);
  wait_for(1);
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"again"});
}

TEST(SingleInstanceMessage, RoundTripsAndRefusesOtherShapes) {
  zelku::SecondStart start{{"a", "b \"c\""}, "/tmp/x"};
  auto decoded = zelku::decode_second_start(zelku::encode_second_start(start));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, start.args);
  EXPECT_EQ(decoded->cwd, start.cwd);
  EXPECT_FALSE(zelku::decode_second_start(R"({"args":[],"cwd":"/","more":1})"));
}

}  // namespace
