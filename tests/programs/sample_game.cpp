// A stand-in for the game, started by the launch tests and installed by the demo: it writes what it
// was started with to "launch-record.txt" in its working folder (written aside and renamed, so a
// reader sees all of it or nothing). With a display it then shows a small window until the window
// is closed or the game is told to stop; without one it waits to be killed (at most ten minutes).
//   pid <n> / pgid <n> / cwd <path> / arg <text> (one line each, in order) /
//   fd <n> <target> (every open descriptor) / blocked <signal> / handled <signal>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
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

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

// The first line of "version.txt" in the working folder (the demo's releases carry one).
std::string installed_version() {
  std::ifstream in("version.txt");
  std::string line;
  std::getline(in, line);
  return line;
}

void draw(Display* display, Window window, GC gc, const std::string& version) {
  XClearWindow(display, window);
  const std::string title = "Myrrow Zelku";
  const std::string line = "Sample game, version " + version;
  XDrawString(display, window, gc, 40, 120, title.c_str(), static_cast<int>(title.size()));
  XDrawString(display, window, gc, 40, 150, line.c_str(), static_cast<int>(line.size()));
  XFlush(display);
}

// Shows the window until it is closed or SIGTERM/SIGINT arrives. Those signals are blocked except
// inside ppoll, so one that arrives between the check and the wait is not lost.
void run_window(Display* display) {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigset_t waiting_mask;
  sigprocmask(SIG_BLOCK, &stop_signals, &waiting_mask);

  const std::string version = installed_version();
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 480, 270, 0,
                                      WhitePixel(display, screen), 0x0c1016);
  XStoreName(display, window, "Myrrow Zelku");
  // Lets tools find the window by the game's process id.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom close_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &close_atom, 1);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, 0xe8dcc0);
  XMapWindow(display, window);
  XFlush(display);

  const int fd = ConnectionNumber(display);
  while (stop_requested == 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose) draw(display, window, gc, version);
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == close_atom) {
        stop_requested = 1;
      }
    }
    if (stop_requested != 0) break;
    pollfd watched{fd, POLLIN, 0};
    if (::ppoll(&watched, 1, nullptr, &waiting_mask) < 0 && errno != EINTR) break;
  }
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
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
  if (Display* display = XOpenDisplay(nullptr)) {
    run_window(display);
    XCloseDisplay(display);
    return 0;
  }
  // A test that fails before ending the game must not leave it behind for long.
  alarm(600);
  while (true) pause();
}
