/*
 * Loops over read or pread, retrying on EINTR and carrying on after short reads, until the buffer
 * is full, the limit is passed or the file ends.
 */
#include "platform/read_all.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace zelku {

Result<std::size_t> read_fully(int fd, std::span<char> into, std::optional<std::uint64_t> offset) {
  std::size_t held = 0;
  while (held < into.size()) {
    // Each pread starts at the offset plus the bytes already held, and the file position is left
    // alone.
    const ssize_t got = offset ? ::pread(fd, into.data() + held, into.size() - held,
                                         static_cast<off_t>(*offset + held))
                               : ::read(fd, into.data() + held, into.size() - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LauncherError::last_os();
    }
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  return held;
}

Result<std::string> read_to_end(int fd, std::size_t limit, std::size_t expected) {
  std::string bytes;
  bytes.reserve(std::min(expected, limit));
  std::array<char, 64 * 1024> piece;
  // Reading goes on while at most `limit` bytes are held, so the result can overshoot by up to one
  // 64 KiB piece: limit 10 may give 65536 bytes.
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return LauncherError::last_os();
    }
    if (got == 0) break;
    bytes.append(piece.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace zelku
