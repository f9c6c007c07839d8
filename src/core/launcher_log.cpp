/*
 * Appends one timestamped line per failed job to launcher.log. append_log_line first renders the
 * error, then writes only when the library folder can be stat'ed and the log path holds no link.
 * It deletes a log larger than MAX_LOG_BYTES and appends with a single write. Each failure skips
 * the writing, and the rendered text is returned in every case.
 */
#include "core/launcher_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_guard.hpp"
#include "platform/unique_fd.hpp"
#include "platform/write_all.hpp"

namespace zelku {
namespace {

std::string log_line(const std::string& text) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Uses CLOCK_REALTIME seconds and nanoseconds: tv_sec 1 and tv_nsec 5 give "SystemTime { tv_sec:
  // 1, tv_nsec: 5 } text".
  return "SystemTime { tv_sec: " + std::to_string(static_cast<std::int64_t>(now.tv_sec)) +
         ", tv_nsec: " + std::to_string(static_cast<long>(now.tv_nsec)) + " } " + text + "\n";
}

// One write for the whole line, so lines of concurrent jobs do not interleave.
void write_line(int fd, const std::string& line) { (void)write_fully(fd, line); }

}  // namespace

std::string append_log_line(const std::filesystem::path& root, const LauncherError& error) {
  std::string text = error.render();
  const std::filesystem::path log = root / LOG_FILE_NAME;

  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return text;
  if (!ensure_no_symlink(log)) return text;
  // A log above 524,288 bytes is unlinked, so the O_CREAT below starts a fresh file.
  if (::stat(log.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > MAX_LOG_BYTES)
    ::unlink(log.c_str());

  // O_NOFOLLOW refuses a link as the final name, and O_APPEND puts each write at the current end.
  UniqueFd fd(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return text;
  write_line(fd.get(), log_line(text));
  return text;
}

}  // namespace zelku
