/*
 * Opens a file and reads it whole with read_fully into a buffer sized in advance.
 */
#include "platform/small_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/read_all.hpp"
#include "platform/unique_fd.hpp"

namespace zelku {

Result<std::string> read_file_capped(const std::filesystem::path& path, std::size_t cap) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return LauncherError::last_os();
  // One byte past the cap is enough to reveal an oversized file without reading the rest; the
  // string is then cut to the count read.
  std::string bytes(cap + 1, '\0');
  Result<std::size_t> held = read_fully(fd.get(), bytes);
  if (!held) return held.error();
  bytes.resize(*held);
  return bytes;
}

}  // namespace zelku
