/*
 * Wraps POSIX calls for durable writes: a whole-file replacement, a recursive mkdir and a symlink.
 * write_file_atomically runs its steps in a fixed order: the path guard, a temporary file in the
 * target's folder, the write, fsync, rename, and a flush of the folder. sync_directory reuses
 * sync_descriptor on a folder's descriptor.
 */
#include "platform/durable_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/path_guard.hpp"
#include "platform/temp_entry.hpp"
#include "platform/unique_fd.hpp"
#include "platform/write_all.hpp"

namespace zelku {
namespace {

constexpr unsigned TEMP_MODE = 0600;

// The lexical parent: the text without its last component. None for "" and for "/" alone.
bool lexical_parent(const std::filesystem::path& path, std::filesystem::path& parent) {
  // Trailing separators go first, so "a/b/" gives "a" just as "a/b" does; "a" gives the empty
  // path, and "/" and "" give false.
  std::filesystem::path trimmed = path;
  while (trimmed.has_relative_path() && !trimmed.has_filename()) trimmed = trimmed.parent_path();
  if (!trimmed.has_relative_path()) return false;
  parent = trimmed.parent_path();
  return true;
}

}  // namespace

Status sync_descriptor(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return LauncherError::last_os();
  }
  return {};
}

Status sync_directory(const std::filesystem::path& folder) {
  const std::string& name = folder.empty() ? std::string(".") : folder.native();
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return LauncherError::last_os();
  return sync_descriptor(fd.get());
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  if (Status guard = ensure_no_symlink(path); !guard) return guard;

  std::filesystem::path parent;
  if (!lexical_parent(path, parent)) return LauncherError(std::string(kMissingStateDirectory));
  // A bare file name has an empty parent, and "." takes its place, so the temporary file sits
  // beside the target and the rename stays within one folder.
  const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;

  Result<TempFile> temp = TempFile::create(folder, TEMP_FILE_PREFIX, TEMP_MODE);
  if (!temp) return temp.error();

  if (const int code = write_fully(temp->fd(), bytes); code != 0) return temp->error(code);
  // The data must reach the device before the rename; otherwise a crash could leave the target's
  // name on an empty or partial file.
  if (Status flushed = sync_descriptor(temp->fd()); !flushed) return flushed;

  if (::rename(temp->path().c_str(), path.c_str()) != 0) {
    LauncherError cause = LauncherError::last_os();
    return LauncherError(std::string(kSaveFailed), std::move(cause));
  }
  temp->keep();

  return sync_directory(folder);
}

Status create_dir_tree(const std::filesystem::path& path) {
  if (path.empty()) return {};
  auto is_directory = [&path] {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  // mkdir comes first, and recursion happens only on ENOENT: for "a/b/c" with only "a" present,
  // the call recurses to make "a/b", then retries "a/b/c".
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int first_error = errno;
  if (first_error != ENOENT) {
    // Any other error counts as success only if a folder now stands at the path, as when one was
    // made concurrently; a plain file there keeps the first error.
    if (is_directory()) return {};
    return LauncherError::os(first_error);
  }
  std::filesystem::path parent;
  if (!lexical_parent(path, parent)) return LauncherError::os(first_error);
  if (Status made = create_dir_tree(parent); !made) return made;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int second_error = errno;
  if (is_directory()) return {};
  return LauncherError::os(second_error);
}

Status create_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return LauncherError::last_os();
  return {};
}

}  // namespace zelku
