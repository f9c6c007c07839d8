#include "engine/version_folder.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "lib/path_guard.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

// Network file systems (NFS, SMB) refuse the RENAME_NOREPLACE flag with EINVAL. There the
// operation lock keeps every other launcher out and the name carries a nanosecond time stamp, so
// testing for an existing entry first and renaming plainly keeps the rule without the flag.
int rename_without_flag_support(const std::filesystem::path& work,
                                const std::filesystem::path& target) {
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(work.c_str(), target.c_str());
}

}  // namespace

std::string version_folder_name(std::string_view payload, std::uint64_t unix_nanoseconds) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string time;
  do {
    time.insert(time.begin(), digits[unix_nanoseconds & 0xf]);
    unix_nanoseconds >>= 4;
  } while (unix_nanoseconds != 0);
  return sha256_hex(payload) + "-" + time;
}

Result<std::uint64_t> unix_time_nanoseconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return LauncherError::last_os();
  if (now.tv_sec < 0) return LauncherError::os(EINVAL);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

Status move_into_versions(const std::filesystem::path& work, const std::filesystem::path& target) {
  if (Status guard = ensure_no_symlink(target); !guard) return guard;
  int renamed = ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) renamed = rename_without_flag_support(work, target);
  if (renamed != 0) return LauncherError(std::string(kFinishFailed), LauncherError::last_os());
  return {};
}

}  // namespace zelku::engine
