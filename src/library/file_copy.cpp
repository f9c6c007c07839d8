/*
 * Copies a file's bytes between descriptors through a fixed buffer, stopping at a byte limit.
 */
#include "library/file_copy.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "platform/write_all.hpp"

namespace zelku {

Result<std::uint64_t> copy_file_contents(int source, std::uint64_t limit, int destination) {
  std::array<char, COPY_BUFFER_SIZE> buffer;
  std::uint64_t copied = 0;
  while (copied < limit) {
    // The read never asks past the limit. With a limit of 10000, the reads ask for 8192 bytes and
    // then 1808.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - copied));
    const ssize_t got = ::read(source, buffer.data(), wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LauncherError::last_os();
    }
    // End of file ends the loop early, so the count returned can fall short of `limit`.
    if (got == 0) break;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    if (Status written = write_all(destination, piece); !written) return written.error();
    copied += static_cast<std::uint64_t>(got);
  }
  return copied;
}

}  // namespace zelku
