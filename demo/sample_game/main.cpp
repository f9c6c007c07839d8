// The demo's sample game, "Myrrow Zelku.x86_64": a native program the launcher installs and starts.
// It records how it was started (arguments, working folder, process and group ids, whether it got a
// display) in "launch-record.json" in its working folder, shows a small window when a display is
// there, and then waits until its window is closed or it is told to stop.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/json_writer.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  return content;
}

// Written whole and renamed into place, so a reader never sees half a record.
bool write_record(const std::vector<std::string>& arguments, bool window,
                  const std::string& version) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return false;
  zelku::json::Writer out;
  out.begin_object();
  out.key("arguments").begin_array();
  for (const std::string& argument : arguments) out.string(argument);
  out.end_array();
  out.key("workingFolder").string(folder.string());
  out.key("processId").u64(static_cast<std::uint64_t>(::getpid()));
  out.key("processGroup").u64(static_cast<std::uint64_t>(::getpgrp()));
  out.key("window").boolean(window);
  out.key("version").string(version);
  out.end_object();
  const std::filesystem::path partial = folder / "launch-record.json.partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << out.text();
    if (!file.flush()) return false;
  }
  std::filesystem::rename(partial, folder / "launch-record.json", error);
  return !error;
}

void draw(Display* display, Window window, GC gc, const std::string& version) {
  XClearWindow(display, window);
  const std::string title = "Myrrow Zelku";
  const std::string line = "Sample game, version " + version;
  XDrawString(display, window, gc, 40, 120, title.c_str(), static_cast<int>(title.size()));
  XDrawString(display, window, gc, 40, 150, line.c_str(), static_cast<int>(line.size()));
  XFlush(display);
}

// Shows the window until it is closed or a stop signal arrives. The stop signals are blocked
// except inside ppoll, so one that arrives between the check and the wait is not lost.
void run_window(Display* display, const std::string& version, const sigset_t& waiting_mask) {
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 480, 270, 0,
                                      WhitePixel(display, screen), 0x0c1016);
  XStoreName(display, window, "Myrrow Zelku");
  XClassHint hint{const_cast<char*>("myrrow-zelku"), const_cast<char*>("MyrrowZelku")};
  XSetClassHint(display, window, &hint);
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

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string version = read_text("version.txt");
  Display* display = XOpenDisplay(nullptr);
  if (!write_record(arguments, display != nullptr, version)) {
    std::fprintf(stderr, "Myrrow Zelku: could not write launch-record.json\n");
    return 1;
  }
  if (display != nullptr) {
    run_window(display, version, waiting_mask);
    XCloseDisplay(display);
    return 0;
  }
  while (stop_requested == 0) ::sigsuspend(&waiting_mask);
  return 0;
}
