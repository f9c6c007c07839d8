// Looks at an X display from outside the launcher (scripts/run under Xvfb, the tests). "The window"
// is the largest mapped top-level window, or with --pid the largest one that the process of that id
// announces as its own (_NET_WM_PID). Top-level windows are the root's children, so this is meant
// for a display without a window manager.
//
//   screen_grab [--pid <n>] pixel [<x> <y>]  the colour of the window's centre (or of that point)
//                                            as "#rrggbb"
//   screen_grab [--pid <n>] save <file>      writes the window's picture as PNG
//   screen_grab owner                        prints the process id the window announces (0: none)
//   screen_grab first-map                    prints "watching", then waits for the next top-level
//                                            window to be mapped and prints the colour of its
//                                            centre as the display shows it right after the map
//   screen_grab [--pid <n>] painted <file> <colours> <seconds>
//       waits until the window has painted, then saves it: its picture holds at least <colours>
//       distinct colours and stays the same (all but 1% of its pixels) across two grabs half a
//       second apart. When that does not happen within <seconds>, the last grab is saved anyway
//       and the exit status is 3. A flat picture (a background) is never taken for a painted one.
// Exits 2 while there is no such window (with --pid also once that process has ended).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int USAGE = 1;
constexpr int NO_WINDOW = 2;
constexpr int NOT_PAINTED = 3;

// Two grabs this far apart that agree are taken as a page that has settled (fonts, pictures).
constexpr auto SETTLE_INTERVAL = std::chrono::milliseconds(500);
// Differences a spinning icon or a blinking caret makes are far below this share of the pixels.
constexpr double MOVING_SHARE = 0.01;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

struct Area {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// A grabbed window: one 0xRRGGBB value per pixel, rows from the top.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(unsigned x, unsigned y) const { return pixels[y * width + x]; }
};

std::string hex_colour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffffu);
  return text;
}

// The process id a window announces as its owner, 0 when it names none.
unsigned long announced_pid(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Atom property = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) != Success)
    return 0;
  unsigned long pid = 0;
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data != nullptr) XFree(data);
  return pid;
}

struct Found {
  Area area;
  unsigned long pid = 0;
};

std::optional<Found> largest_window(Display* display, std::optional<unsigned long> owner) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Found> found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
    if (attributes.width <= 1 || attributes.height <= 1) continue;
    unsigned long pid = announced_pid(display, children[i]);
    if (owner && pid != *owner) continue;
    auto size = static_cast<unsigned long>(attributes.width) * attributes.height;
    if (found && size <= static_cast<unsigned long>(found->area.width) * found->area.height)
      continue;
    found = Found{{attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height)},
                  pid};
  }
  if (children != nullptr) XFree(children);
  return found;
}

unsigned channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return static_cast<unsigned>(((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
}

std::optional<Picture> grab_area(Display* display, const Area& area) {
  ImageHandle image(XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width,
                              area.height, AllPlanes, ZPixmap));
  if (image == nullptr) return std::nullopt;
  Picture picture{area.width, area.height, {}};
  picture.pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
  for (unsigned y = 0; y < area.height; ++y) {
    for (unsigned x = 0; x < area.width; ++x) {
      unsigned long pixel = XGetPixel(image.get(), static_cast<int>(x), static_cast<int>(y));
      picture.pixels.push_back(channel(pixel, image->red_mask) << 16 |
                               channel(pixel, image->green_mask) << 8 |
                               channel(pixel, image->blue_mask));
    }
  }
  return picture;
}

std::optional<Picture> grab_window(Display* display, std::optional<unsigned long> owner) {
  std::optional<Found> window = largest_window(display, owner);
  if (!window) return std::nullopt;
  return grab_area(display, window->area);
}

bool save_png(const Picture& picture, const char* file) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(picture.width),
                                     static_cast<int>(picture.height));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      std::uint32_t rgb = picture.at(x, y);
      guchar* out = pixels + y * stride + x * 3;
      out[0] = static_cast<guchar>(rgb >> 16);
      out[1] = static_cast<guchar>(rgb >> 8);
      out[2] = static_cast<guchar>(rgb);
    }
  }
  GError* error = nullptr;
  bool written = gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr);
  if (!written) std::fprintf(stderr, "screen_grab: %s\n", error->message);
  g_clear_error(&error);
  g_object_unref(pixbuf);
  return written;
}

std::size_t distinct_colours(const Picture& picture) {
  std::vector<bool> seen(std::size_t{1} << 24);
  std::size_t count = 0;
  for (std::uint32_t rgb : picture.pixels) {
    if (seen[rgb]) continue;
    seen[rgb] = true;
    ++count;
  }
  return count;
}

bool settled(const Picture& before, const Picture& after) {
  if (before.width != after.width || before.height != after.height) return false;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < after.pixels.size(); ++i)
    if (before.pixels[i] != after.pixels[i]) ++differing;
  return static_cast<double>(differing) <= MOVING_SHARE * static_cast<double>(after.pixels.size());
}

bool process_ended(std::optional<unsigned long> owner) {
  return owner && ::kill(static_cast<pid_t>(*owner), 0) != 0 && errno == ESRCH;
}

int print_pixel(Display* display, std::optional<unsigned long> owner, int argc, char** argv) {
  std::optional<Picture> picture = grab_window(display, owner);
  if (!picture) return NO_WINDOW;
  long x = picture->width / 2, y = picture->height / 2;
  if (argc == 2) {
    x = std::atol(argv[0]);
    y = std::atol(argv[1]);
    if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return NO_WINDOW;
  }
  std::printf("%s\n", hex_colour(picture->at(x, y)).c_str());
  return 0;
}

int save(Display* display, std::optional<unsigned long> owner, const char* file) {
  std::optional<Picture> picture = grab_window(display, owner);
  if (!picture) return NO_WINDOW;
  return save_png(*picture, file) ? 0 : USAGE;
}

int print_owner(Display* display) {
  std::optional<Found> window = largest_window(display, std::nullopt);
  if (!window) return NO_WINDOW;
  std::printf("%lu\n", window->pid);
  return 0;
}

// The server paints a window's background while it maps it, before it reports the map, so a grab
// made on the report shows what the window shows before its program has drawn anything.
int first_map(Display* display) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("watching\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.event != root) continue;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, event.xmap.window, &attributes)) continue;
    if (attributes.c_class != InputOutput || attributes.width <= 1 || attributes.height <= 1)
      continue;
    Area area{attributes.x + attributes.width / 2, attributes.y + attributes.height / 2, 1, 1};
    std::optional<Picture> centre = grab_area(display, area);
    if (!centre) return NO_WINDOW;
    std::printf("%s\n", hex_colour(centre->at(0, 0)).c_str());
    return 0;
  }
}

int wait_until_painted(Display* display, std::optional<unsigned long> owner, const char* file,
                       std::size_t min_colours, std::chrono::seconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  std::optional<Picture> previous;
  for (;;) {
    std::optional<Picture> current = grab_window(display, owner);
    if (current && previous && distinct_colours(*current) >= min_colours &&
        settled(*previous, *current))
      return save_png(*current, file) ? 0 : USAGE;
    if (current) previous = std::move(current);
    if (std::chrono::steady_clock::now() >= deadline || process_ended(owner)) break;
    std::this_thread::sleep_for(SETTLE_INTERVAL);
  }
  if (!previous) return NO_WINDOW;
  return save_png(*previous, file) ? NOT_PAINTED : USAGE;
}

int usage() {
  std::fprintf(stderr,
               "usage: screen_grab [--pid <n>] pixel [<x> <y>]\n"
               "       screen_grab [--pid <n>] save <file.png>\n"
               "       screen_grab [--pid <n>] painted <file.png> <colours> <seconds>\n"
               "       screen_grab owner\n"
               "       screen_grab first-map\n");
  return USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<unsigned long> owner;
  int next = 1;
  if (argc > 2 && std::strcmp(argv[1], "--pid") == 0) {
    owner = std::strtoul(argv[2], nullptr, 10);
    next = 3;
  }
  if (next >= argc) return usage();
  std::string command = argv[next];
  char** rest = argv + next + 1;
  int rest_count = argc - next - 1;

  DisplayHandle display(XOpenDisplay(nullptr));
  if (display == nullptr) {
    std::fprintf(stderr, "screen_grab: no display\n");
    return USAGE;
  }
  if (command == "pixel" && (rest_count == 0 || rest_count == 2))
    return print_pixel(display.get(), owner, rest_count, rest);
  if (command == "save" && rest_count == 1) return save(display.get(), owner, rest[0]);
  if (command == "owner" && rest_count == 0 && !owner) return print_owner(display.get());
  if (command == "first-map" && rest_count == 0 && !owner) return first_map(display.get());
  if (command == "painted" && rest_count == 3) {
    long colours = std::atol(rest[1]), seconds = std::atol(rest[2]);
    if (colours < 1 || seconds < 1) return usage();
    return wait_until_painted(display.get(), owner, rest[0], static_cast<std::size_t>(colours),
                              std::chrono::seconds(seconds));
  }
  return usage();
}
