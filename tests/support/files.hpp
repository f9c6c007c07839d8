// Small file and process helpers shared by the suites.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zelku::test {

std::string read_file(const std::filesystem::path& path);
// Replaces the file's content, creating missing parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// `length` bytes of a fixed pseudo-random sequence: incompressible, and the same for one seed.
std::string random_bytes(std::size_t length, unsigned seed);

// Runs `body` without the power to ignore file permissions: as "nobody" in a child when the tests
// run as root. Returns whether the body's expectations held.
bool run_unprivileged(const std::function<bool()>& body);

// Caps the size of files this process may write, so a write fails part-way (EFBIG) as it would on
// a full disk; SIGXFSZ is ignored meanwhile so the failure comes back as an error.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_handler_ = SIG_DFL;
};

}  // namespace zelku::test
