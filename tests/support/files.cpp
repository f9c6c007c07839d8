/*
 * Whole-file reads and writes, seeded byte strings, running a check without root, and an RAII cap
 * on the size of written files.
 */
#include "support/files.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zelku::test {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a write cut short, for example under FileSizeLimit,
  // throws.
  if (!out) throw std::runtime_error("could not write " + path.string());
}

std::string random_bytes(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  // Takes the low byte of each output. mt19937's sequence is fixed by the standard, so a seed
  // gives the same bytes on every run.
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

bool run_unprivileged(const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  pid_t child = ::fork();
  if (child == 0) {
    // The group is changed before the user, because once setuid succeeds the process can no longer
    // change its group. A failed change counts as a failed body.
    bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(dropped && body() ? 0 : 1);
  }
  int status = 0;
  // True only when the child exited normally with status 0.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  rlimit lowered = saved_;
  lowered.rlim_cur = bytes;
  // SIGXFSZ is ignored before the limit is lowered, so no write in between can kill the process.
  previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
}

// Undoes the constructor in reverse order: the limit first, then the signal handler.
FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  ::signal(SIGXFSZ, previous_handler_);
}

}  // namespace zelku::test
