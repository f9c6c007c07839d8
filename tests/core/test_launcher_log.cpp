/*
 * Tests append_log_line, which appends one error to launcher.log in a library folder and returns
 * the error's rendered text. Each entry is "SystemTime { tv_sec: S, tv_nsec: N } ", then the text,
 * then a line feed, and the helpers below accept exactly that shape. The tests show that an
 * existing log over 524,288 bytes is started afresh. A missing folder, a linked log or folder, or
 * a read-only log makes the call write nothing while still returning the text.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "core/launcher_log.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelku::LauncherError;
using zelku::test::FileSizeLimit;
using zelku::test::read_file;
using zelku::test::run_unprivileged;
using zelku::test::TempDir;
using zelku::test::write_file;

namespace {

// Rendering joins the messages with ": ", outermost first, as TWO_CAUSES_TEXT spells out.
const LauncherError TWO_CAUSES("Could not install the game.",
                               LauncherError("Download failed.", LauncherError("timed out")));
const std::string TWO_CAUSES_TEXT = "Could not install the game.: Download failed.: timed out";

// Reads one decimal number at `pos`: no sign, no leading zero, at most `max_digits` digits.
bool read_number(const std::string& line, std::size_t& pos, std::size_t max_digits) {
  // Accepts 1 to max_digits digits, and a leading zero only when the number is "0". For example,
  // "07" fails and "0" passes. Callers allow 20 digits for seconds, enough for any 64-bit value,
  // and 9 for nanoseconds.
  std::size_t begin = pos;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
  std::size_t digits = pos - begin;
  return digits > 0 && digits <= max_digits && (digits == 1 || line[begin] != '0');
}

// Advances pos only when the expected text matches at pos, so a failed match leaves the position
// for no further use.
bool consume(const std::string& line, std::size_t& pos, std::string_view expected) {
  if (line.compare(pos, expected.size(), expected) != 0) return false;
  pos += expected.size();
  return true;
}

// "SystemTime { tv_sec: S, tv_nsec: N } <text>\n"
bool is_log_line(const std::string& line, const std::string& text) {
  // The pieces must appear in this order, and the remainder must equal the text plus exactly one
  // line feed.
  std::size_t pos = 0;
  return consume(line, pos, "SystemTime { tv_sec: ") && read_number(line, pos, 20) &&
         consume(line, pos, ", tv_nsec: ") && read_number(line, pos, 9) &&
         consume(line, pos, " } ") && line.substr(pos) == text + "\n";
}

}  // namespace

TEST(AppendLogLine, AppendsOneStampedLineAndReturnsTheRenderedText) {
  TempDir dir;
  EXPECT_EQ(zelku::append_log_line(dir.path(), TWO_CAUSES), TWO_CAUSES_TEXT);
  EXPECT_EQ(zelku::append_log_line(dir.path(), LauncherError("First\nsecond")), "First\nsecond");

  const std::string log = read_file(dir / "launcher.log");
  // TWO_CAUSES_TEXT holds no line feed, so the first '\n' ends the first entry. Everything after
  // it is the second entry, including its inner line feed.
  const std::size_t first_end = log.find('\n') + 1;
  EXPECT_TRUE(is_log_line(log.substr(0, first_end), TWO_CAUSES_TEXT)) << log;
  // A line feed inside the text is written as it is.
  EXPECT_TRUE(is_log_line(log.substr(first_end), "First\nsecond")) << log;
}

// At exactly 524,288 bytes the old contents stay and the entry follows them. At 524,289 the old
// contents are dropped and the log begins with the new entry. find_first_not_of('x') locates where
// the old contents end.
TEST(AppendLogLine, LogLargerThanTheLimitIsStartedAfresh) {
  struct Case {
    std::size_t existing;
    bool kept;
  } cases[] = {{524'288, true}, {524'289, false}};
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "launcher.log", std::string(c.existing, 'x'));
    zelku::append_log_line(dir.path(), TWO_CAUSES);
    const std::string log = read_file(dir / "launcher.log");
    const std::size_t kept = c.kept ? c.existing : 0;
    EXPECT_EQ(log.find_first_not_of('x'), kept) << c.existing;
    EXPECT_TRUE(is_log_line(log.substr(kept), TWO_CAUSES_TEXT)) << c.existing;
  }
}

TEST(AppendLogLine, NothingIsWrittenWhereTheLogMustNotGo) {
  TempDir dir;
  // A missing library folder is not created.
  EXPECT_EQ(zelku::append_log_line(dir / "missing", TWO_CAUSES), TWO_CAUSES_TEXT);
  // A missing library folder is not created.
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // The log is a symbolic link.
  fs::create_directory(dir / "library");
  write_file(dir / "target.txt", "untouched");
  fs::create_symlink(dir / "target.txt", dir / "library" / "launcher.log");
  EXPECT_EQ(zelku::append_log_line(dir / "library", TWO_CAUSES), TWO_CAUSES_TEXT);
  // The link's target keeps its contents, so nothing was written through the link.
  EXPECT_EQ(read_file(dir / "target.txt"), "untouched");

  // The library folder is reached through a link.
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  EXPECT_EQ(zelku::append_log_line(dir / "linked", TWO_CAUSES), TWO_CAUSES_TEXT);
  // The real folder stays empty, so no log was written through the linked folder.
  EXPECT_TRUE(fs::is_empty(dir / "real"));
}

// The folder grants others read and execute permission so run_unprivileged can reach the log. The
// log is read-only for everyone, so the append cannot open it, yet the call still returns the
// text.
TEST(AppendLogLine, ReadOnlyLogIsLeftAsItIs) {
  TempDir dir;
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  write_file(dir / "launcher.log", "old line\n");
  fs::permissions(dir / "launcher.log",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  EXPECT_TRUE(run_unprivileged(
      [&] { return zelku::append_log_line(dir.path(), TWO_CAUSES) == TWO_CAUSES_TEXT; }));
  EXPECT_EQ(read_file(dir / "launcher.log"), "old line\n");
}
