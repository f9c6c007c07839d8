// A stand-in for the game, started by the launch tests: it writes what it was started with to
// "launch-record.txt" in its working folder (written aside and renamed, so a reader sees all of it
// or nothing), then waits to be killed (at most ten minutes).
//   pid <n> / pgid <n> / cwd <path> / arg <text> (one line each, in order) /
//   fd <n> <target> (every open descriptor) / blocked <signal> / handled <signal>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string link_target(const std::string& path) {
  char buffer[PATH_MAX];
  ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? std::string("?") : std::string(buffer, static_cast<std::size_t>(length));
}

void record_descriptors(std::string& out) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return;
  const int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == own) continue;
    out += "fd " + name + " " + link_target("/proc/self/fd/" + name) + "\n";
  }
  closedir(folder);
}

void record_signals(std::string& out) {
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&blocked, signal) == 1) out += "blocked " + std::to_string(signal) + "\n";
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL)
      out += "handled " + std::to_string(signal) + "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "pid " + std::to_string(getpid()) + "\n";
  out += "pgid " + std::to_string(getpgrp()) + "\n";
  out += "cwd " + link_target("/proc/self/cwd") + "\n";
  for (int i = 1; i < argc; ++i) out += "arg " + std::string(argv[i]) + "\n";
  record_descriptors(out);
  record_signals(out);

  if (FILE* file = std::fopen("launch-record.txt.part", "w")) {
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    std::rename("launch-record.txt.part", "launch-record.txt");
  }
  // A test that fails before ending the game must not leave it behind for long.
  alarm(600);
  while (true) pause();
}
