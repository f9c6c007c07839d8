/*
 * Swaps in a new program by writing it to a temporary file in the executable's own folder, so the
 * rename stays within one file system and replaces the file in a single step. The temporary file
 * gets the old permission bits and is flushed before the rename, and the folder is flushed after
 * it.
 */
#include "shell/executable_replacement.hpp"

#include <stdio.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/durable_write.hpp"
#include "platform/temp_entry.hpp"
#include "platform/write_all.hpp"

namespace zelku {

Status replace_executable(const std::filesystem::path& executable, std::string_view program) {
  struct stat current {};
  if (::stat(executable.c_str(), &current) != 0) return LauncherError::last_os();
  const std::filesystem::path folder = executable.parent_path();
  Result<TempFile> temp = TempFile::create(folder, ".tmp", 0700);
  if (!temp) return temp.error();
  if (const int code = write_fully(temp->fd(), program); code != 0) return temp->error(code);
  // Masking with 0777 drops the set-user-id, set-group-id and sticky bits.
  if (::fchmod(temp->fd(), current.st_mode & 0777) != 0) return temp->error(errno);
  if (Status flushed = sync_descriptor(temp->fd()); !flushed) return flushed;
  if (::rename(temp->path().c_str(), executable.c_str()) != 0) return temp->error(errno);
  // keep() follows only a successful rename; every earlier return leaves the temporary file to be
  // removed.
  temp->keep();
  return sync_directory(folder);
}

Result<std::filesystem::path> running_executable() {
  std::error_code error;
  // The target of the /proc link, so later uses do not depend on the link itself.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return LauncherError::os(error.value());
  return path;
}

}  // namespace zelku
