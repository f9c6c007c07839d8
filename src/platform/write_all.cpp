/*
 * Writes a whole buffer by looping: interrupted writes are retried and each short write advances
 * past the bytes taken. write_all turns a nonzero errno into an error status.
 */
#include "platform/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace zelku {

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would repeat forever.
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

Status write_all(int fd, std::string_view bytes) {
  if (const int code = write_fully(fd, bytes); code != 0) return LauncherError::os(code);
  return {};
}

}  // namespace zelku
