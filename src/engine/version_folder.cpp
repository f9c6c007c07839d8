/*
 * Builds a version folder's name from the payload digest and a timestamp, reads the wall clock as
 * nanoseconds, and renames a finished work folder into place.
 */
#include "engine/version_folder.hpp"

#include <cerrno>
#include <ctime>

#include "platform/path_guard.hpp"
#include "platform/rename_no_replace.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
std::string version_folder_name(std::string_view payload, std::uint64_t unix_nanoseconds) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string time;
  do {
    // Hex digits are produced lowest first and prepended: 0x1a2 yields "2", "a2", then "1a2". The
    // do-while gives "0" for a time of zero.
    time.insert(time.begin(), digits[unix_nanoseconds & 0xf]);
    unix_nanoseconds >>= 4;
  } while (unix_nanoseconds != 0);
  return sha256_hex(payload) + "-" + time;
}

Result<std::uint64_t> unix_time_nanoseconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return LauncherError::last_os();
  // A clock before 1970 is refused, because a negative count cannot be held unsigned.
  if (now.tv_sec < 0) return LauncherError::os(EINVAL);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

Status move_into_versions(const std::filesystem::path& work, const std::filesystem::path& target) {
  // The symlink check runs before the rename, so a linked path stops the move before anything is
  // renamed.
  if (Status guard = ensure_no_symlink(target); !guard) return guard;
  if (Status renamed = rename_no_replace(work, target); !renamed)
    return LauncherError(std::string(kFinishFailed), renamed.error());
  return {};
}

}  // namespace zelku::engine
