// The background flushing of finished game files: everything handed over is flushed and closed
// before finish() returns, a full queue makes the caller wait instead of holding every file open,
// and a flush that fails is reported to the caller rather than lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/flush_workers.hpp"
#include "support/temp_dir.hpp"

namespace zelku::engine {
namespace {

namespace fs = std::filesystem;

UniqueFd open_new_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  EXPECT_TRUE(fd.valid()) << path;
  EXPECT_EQ(::write(fd.get(), "content", 7), 7);
  return fd;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A descriptor that fsync(2) refuses: a pipe's end gives EINVAL.
UniqueFd unflushable() {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[1]);
  return UniqueFd(ends[0]);
}

TEST(FlushWorkers, EveryFileHandedOverIsClosedWhenFinishReturns) {
  test::TempDir dir;
  // threads, queue limit: more files than the queue holds, and the no-thread fallback.
  const std::vector<std::pair<std::size_t, std::size_t>> shapes = {{4, 64}, {2, 3}, {0, 1}};
  for (const auto& [threads, limit] : shapes) {
    FlushWorkers flushers(threads, limit);
    std::vector<int> handed_over;
    for (int i = 0; i < 40; ++i) {
      UniqueFd fd = open_new_file(dir / ("file" + std::to_string(i)));
      handed_over.push_back(fd.get());
      ASSERT_TRUE(flushers.submit(std::move(fd)).ok());
    }
    ASSERT_TRUE(flushers.finish().ok());
    for (int fd : handed_over) EXPECT_FALSE(is_open(fd)) << threads << " threads";
  }
}

TEST(FlushWorkers, AFailedFlushIsReportedByFinishAndStopsLaterHandOvers) {
  test::TempDir dir;
  for (std::size_t threads : {2u, 0u}) {
    FlushWorkers flushers(threads, 4);
    Status first = flushers.submit(unflushable());
    Status finished = flushers.finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().render(), LauncherError::os(EINVAL).render());
    if (threads == 0) {
      EXPECT_FALSE(first.ok());  // flushed in place, so known at once
    }

    UniqueFd later = open_new_file(dir / "later");
    const int later_fd = later.get();
    Status refused = flushers.submit(std::move(later));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().render(), finished.error().render());
    EXPECT_FALSE(is_open(later_fd));  // not leaked by the refusal
  }
}

TEST(FlushWorkers, GoingAwayWithoutFinishClosesWhatIsQueued) {
  test::TempDir dir;
  std::vector<int> handed_over;
  {
    FlushWorkers flushers(1, 16);
    for (int i = 0; i < 16; ++i) {
      UniqueFd fd = open_new_file(dir / ("file" + std::to_string(i)));
      handed_over.push_back(fd.get());
      ASSERT_TRUE(flushers.submit(std::move(fd)).ok());
    }
  }
  for (int fd : handed_over) EXPECT_FALSE(is_open(fd));
}

}  // namespace
}  // namespace zelku::engine
