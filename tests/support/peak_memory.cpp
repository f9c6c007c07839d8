/*
 * Runs a piece of work in a forked child and reports how far the child's peak resident memory rose
 * above its starting level. The child caps its own address space, trims the allocator, resets the
 * kernel's peak counter, runs the work, and then reads VmHWM and VmRSS from /proc/self/status. It
 * sends the figure back through a pipe, with UINT64_MAX meaning failure. The parent waits for the
 * child and turns a short read, the failure value or an abnormal exit into an empty result.
 */
#include "support/peak_memory.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace zelku::test {
namespace {

// A "Vm...:   N kB" line of /proc/self/status, in bytes.
std::size_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // This is a prefix test on "Name:". stoull skips the padding and stops at " kB", so "VmRSS:
    // 2048 kB" gives 2048 * 1024 = 2097152. A missing field gives 0.
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// Forgets the peak so far: from here VmHWM follows this child's own work.
void reset_peak() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

std::uint64_t measure_in_child(const std::function<bool()>& work, std::size_t limit) {
  rlimit cap{};
  // The cap counts from the child's current virtual size, so `limit` is headroom for the work and
  // excludes what was mapped before it.
  cap.rlim_cur = cap.rlim_max = status_bytes("VmSize") + limit;
  setrlimit(RLIMIT_AS, &cap);
  // Free memory the parent left resident would serve the work without showing in the figure.
  malloc_trim(0);
  reset_peak();
  const std::size_t start = status_bytes("VmRSS");
  try {
    // UINT64_MAX is the failure value the parent checks for. Refused allocations surface here as
    // exceptions.
    if (!work()) return UINT64_MAX;
  } catch (...) {
    return UINT64_MAX;
  }
  const std::size_t peak = status_bytes("VmHWM");
  // Unsigned subtraction would wrap if the peak were below the start, so the result is clamped to
  // 0.
  return peak > start ? peak - start : 0;
}

}  // namespace

std::optional<std::size_t> peak_memory_growth(const std::function<bool()>& work,
                                              std::size_t limit) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::uint64_t growth = measure_in_child(work, limit);
    ssize_t written = write(channel[1], &growth, sizeof growth);
    // _exit skips the parent's atexit handlers and static destructors. A short write exits with
    // status 1.
    _exit(written == sizeof growth ? 0 : 1);
  }
  // Closing the write end here means read() sees end-of-file when the child dies without writing.
  close(channel[1]);
  std::uint64_t growth = UINT64_MAX;
  // When fork failed, nothing is read and the result stays empty.
  ssize_t got = child > 0 ? read(channel[0], &growth, sizeof growth) : -1;
  close(channel[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (got != sizeof growth || growth == UINT64_MAX || !WIFEXITED(status)) return std::nullopt;
  return static_cast<std::size_t>(growth);
}

bool memory_figures_are_distorted() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

}  // namespace zelku::test
