/*
 * Prepares the library folder and takes the cross-process lock. Symbolic links are refused at the
 * root, at each library subfolder and at the lock file; missing folders are created; then the lock
 * file is opened and an exclusive flock is tried without blocking.
 */
#include "core/operation_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "core/library_layout.hpp"
#include "platform/durable_write.hpp"
#include "platform/path_guard.hpp"

namespace zelku {
Result<OperationLock> prepare_library(const std::filesystem::path& root) {
  if (Status guard = ensure_no_symlink(root); !guard) return guard.error();
  if (Status made = create_dir_tree(root); !made)
    return LauncherError(std::string(kCannotCreateLibrary), made.error());

  for (std::string_view name : LIBRARY_FOLDERS) {
    const std::filesystem::path folder = root / name;
    if (Status guard = ensure_no_symlink(folder); !guard) return guard.error();
    if (Status made = create_dir_tree(folder); !made) return made.error();
  }

  const std::filesystem::path lock_path = root / LOCK_FILE_NAME;
  if (Status guard = ensure_no_symlink(lock_path); !guard) return guard.error();
  // O_NOFOLLOW also refuses a link that appears after the check above; the created file's mode is
  // reduced by the umask.
  UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return LauncherError::last_os();

  // Only EINTR retries; any other failure, including the lock being held, returns kLockHeld with
  // the system error as cause.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    LauncherError cause = LauncherError::last_os();
    return LauncherError(std::string(kLockHeld), std::move(cause));
  }
  return OperationLock(std::move(fd));
}

}  // namespace zelku
