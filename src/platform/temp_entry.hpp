// Randomly named temporary files and folders: ".tmp…" files for atomic writes and the download
// cache, "install-…" work folders in staging. The owner removes the entry on every exit unless it
// was kept.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"
#include "util/error.hpp"

namespace zelku {

// The prefix of the temporary files of atomic writes and of the download cache.
inline constexpr std::string_view TEMP_FILE_PREFIX = ".tmp";

// 6 characters drawn from A-Z, a-z and 0-9.
std::string random_name_suffix();

// Removes the regular files named TEMP_FILE_PREFIX + 6 such characters directly in `folder`: what
// a process killed during a write leaves behind. Links, folders and other names stay; no link is
// followed, `folder` included. The caller holds the folder's lock. Best effort: a folder that
// cannot be read is left as it is.
void remove_leftover_temp_files(const std::filesystem::path& folder);

// A new file `prefix` + 6 random characters in `folder`, created exclusively with `mode`
// (before the umask), open for reading and writing. Errors read "<os error> at path \"<path>\"".
class TempFile {
 public:
  static Result<TempFile> create(const std::filesystem::path& folder, std::string_view prefix,
                                 unsigned mode);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // The error of the temporary-file facility for this file.
  LauncherError error(int code) const;
  // The file now lives on under another name (or was removed by the caller).
  void keep() { kept_ = true; }

 private:
  TempFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::filesystem::path path_;
  bool kept_ = false;
};

// A new folder `prefix` + 6 random characters in `parent` (mode 0777 before the umask), removed
// with everything in it (links are removed, never followed) unless kept.
class TempFolder {
 public:
  static Result<TempFolder> create(const std::filesystem::path& parent, std::string_view prefix);
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace zelku
