/*
 * Creates randomly named temporary files and folders, and removes temporary files left behind in a
 * folder. Each create() draws a six-character suffix from random_name_suffix and tries an
 * exclusive creation. A name clash draws a new name, up to NAME_ATTEMPTS times, and any other
 * error stops at once. The owning object removes its entry in its destructor unless keep() was
 * called. A move passes that duty to the new object by marking the source as kept. Error texts add
 * the quoted path built by temp_path_text.
 */
#include "platform/temp_entry.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <system_error>

namespace zelku {
namespace {

// Collisions are drawn again; after this many the last error stands.
constexpr int NAME_ATTEMPTS = 64;

// " at path " and the path quoted, with quotation marks and backslashes escaped.
std::string temp_path_text(const std::filesystem::path& path) {
  // Example: the path a"b gives the text ` at path "a\"b"`, so a quote inside the path cannot end
  // the quoted part.
  std::string text = " at path \"";
  for (char c : path.native()) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + '"';
}

constexpr std::string_view NAME_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SUFFIX_LENGTH = 6;

// Accepts exactly the prefix plus six alphabet characters. For example, ".tmpAb3xZ9" passes, while
// ".tmp", ".tmpAb3xZ" and ".tmpAb3-Z9" fail on length or character.
bool is_temp_file_name(std::string_view name) {
  if (name.size() != TEMP_FILE_PREFIX.size() + SUFFIX_LENGTH || !name.starts_with(TEMP_FILE_PREFIX))
    return false;
  return name.substr(TEMP_FILE_PREFIX.size()).find_first_not_of(NAME_ALPHABET) ==
         std::string_view::npos;
}

}  // namespace

void remove_leftover_temp_files(const std::filesystem::path& folder) {
  // O_NOFOLLOW refuses a link in place of the folder itself. The descriptor then anchors fstatat
  // and unlinkat, so every name is looked up inside the folder that was opened.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return;
  // On success the DIR owns folder_fd and closedir closes it. On failure the descriptor is still
  // ours and must be closed here.
  DIR* entries = ::fdopendir(folder_fd);
  if (entries == nullptr) {
    ::close(folder_fd);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_temp_file_name(entry->d_name)) continue;
    struct stat status {};
    // With AT_SYMLINK_NOFOLLOW a link is reported as a link, not as its target, so S_ISREG fails
    // and the link stays. An entry that vanished after readdir is skipped.
    if (::fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(status.st_mode)) ::unlinkat(folder_fd, entry->d_name, 0);
  }
  ::closedir(entries);
}

std::string random_name_suffix() {
  constexpr std::string_view alphabet = NAME_ALPHABET;
  std::array<unsigned char, SUFFIX_LENGTH> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues from `filled`. An EINTR
    // failure simply tries again.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No kernel randomness: names only need to differ, not to be secret.
      std::random_device device;
      for (; filled < bytes.size(); ++filled) bytes[filled] = static_cast<unsigned char>(device());
    }
  }
  // Each byte picks one of the 62 characters by remainder. For example, byte 65 gives 65 % 62 = 3,
  // which is 'D'.
  std::string name;
  // The slight modulo bias does not matter: names only need to differ.
  for (unsigned char byte : bytes) name += alphabet[byte % alphabet.size()];
  return name;
}

Result<TempFile> TempFile::create(const std::filesystem::path& folder, std::string_view prefix,
                                  unsigned mode) {
  std::filesystem::path path;
  int code = 0;
  // Only EEXIST leads to another draw. Any other errno ends the loop with that error and the path
  // just tried.
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    path = folder / (std::string(prefix) + random_name_suffix());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return TempFile(UniqueFd(fd), std::move(path));
    // Kept so that after 64 clashes the error reports EEXIST and the last path drawn.
    code = errno;
    if (code != EEXIST) break;
  }
  return LauncherError(os_error_text(code) + temp_path_text(path));
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), kept_(other.kept_) {
  // Marking the source as kept stops its destructor from unlinking the path that now belongs to
  // the new object.
  other.kept_ = true;
}

TempFile::~TempFile() {
  // The descriptor is closed before the unlink, and both happen on every exit unless keep() was
  // called.
  fd_.reset();
  if (!kept_) ::unlink(path_.c_str());
}

LauncherError TempFile::error(int code) const {
  return LauncherError(os_error_text(code) + temp_path_text(path_));
}

Result<TempFolder> TempFolder::create(const std::filesystem::path& parent,
                                      std::string_view prefix) {
  std::filesystem::path path;
  int code = 0;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    path = parent / (std::string(prefix) + random_name_suffix());
    // mkdir fails with EEXIST when an entry of any kind already has the name, which triggers a new
    // draw.
    if (::mkdir(path.c_str(), 0777) == 0) return TempFolder(std::move(path));
    code = errno;
    if (code != EEXIST) break;
  }
  return LauncherError(os_error_text(code) + temp_path_text(path));
}

TempFolder::TempFolder(TempFolder&& other) noexcept
    : path_(std::move(other.path_)), kept_(other.kept_) {
  other.kept_ = true;
}

TempFolder::~TempFolder() {
  if (kept_) return;
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zelku
