#include "platform/durable_write.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/path_guard.hpp"
#include "platform/unique_fd.hpp"
#include "platform/write_all.hpp"

namespace zelku {
namespace {

constexpr std::string_view TEMP_PREFIX = ".tmp";
constexpr std::size_t TEMP_RANDOM_CHARS = 6;
constexpr int TEMP_NAME_ATTEMPTS = 1024;

std::string random_name_suffix() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, TEMP_RANDOM_CHARS> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += alphabet[byte % alphabet.size()];
  return suffix;
}

// `"path"` as a quoted text, with quotation marks and backslashes escaped.
std::string quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

LauncherError temp_file_error(int code, const std::string& temp_path) {
  return LauncherError(os_error_text(code) + " at path " + quoted(temp_path));
}

// The temporary file of one write: removed on every exit before it has been renamed into place.
class TempFile {
 public:
  static Result<TempFile> create_in(const std::filesystem::path& folder) {
    int last_error = EEXIST;
    std::string path;
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
      path = (folder / (std::string(TEMP_PREFIX) + random_name_suffix())).native();
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) return TempFile(std::move(path), UniqueFd(fd));
      last_error = errno;
      if (last_error != EEXIST) break;
    }
    return temp_file_error(last_error, path);
  }

  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::move(other.fd_)), armed_(other.armed_) {
    other.armed_ = false;
  }
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (armed_) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }
  // The file now lives under another name; nothing to remove.
  void disarm() { armed_ = false; }
  void close() { fd_.reset(); }

 private:
  TempFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::string path_;
  UniqueFd fd_;
  bool armed_ = true;
};

// The lexical parent: the text without its last component. None for "" and for "/" alone.
bool lexical_parent(const std::filesystem::path& path, std::filesystem::path& parent) {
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
  if (!lexical_parent(path, parent)) return LauncherError(std::string(MISSING_STATE_DIRECTORY));
  const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;

  Result<TempFile> temp = TempFile::create_in(folder);
  if (!temp) return temp.error();

  if (Status written = write_all(temp->fd(), bytes); !written)
    return LauncherError(written.error().sentence() + " at path " + quoted(temp->path()));
  if (Status flushed = sync_descriptor(temp->fd()); !flushed) return flushed;

  if (::rename(temp->path().c_str(), path.c_str()) != 0) {
    LauncherError cause = LauncherError::last_os();
    return LauncherError(std::string(SAVE_FAILED), std::move(cause));
  }
  temp->disarm();
  temp->close();

  return sync_directory(folder);
}

Status create_dir_tree(const std::filesystem::path& path) {
  if (path.empty()) return {};
  auto is_directory = [&path] {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int first_error = errno;
  if (first_error != ENOENT) {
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
