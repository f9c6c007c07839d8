/*
 * Renames without replacing, through renameat2 with RENAME_NOREPLACE; when the flag is refused
 * with EINVAL, it tests for an existing entry and then does a plain rename.
 */
#include "platform/rename_no_replace.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace zelku {
namespace {

// Network file systems (NFS, SMB) refuse the RENAME_NOREPLACE flag with EINVAL.
int rename_without_flag_support(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
  struct stat existing {};
  // lstat, so a symlink at `to` counts as existing even when it dangles; an lstat failure other
  // than ENOENT is returned with its errno.
  if (::lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  int renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) renamed = rename_without_flag_support(from, to);
  if (renamed != 0) return LauncherError::last_os();
  return {};
}

}  // namespace zelku
