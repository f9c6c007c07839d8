// Looks at an X display from outside the launcher: finds the largest mapped top-level window and
// prints the colour of its centre as "#rrggbb", or saves that window as a PNG.
//
//   screen_grab pixel          -> "#0c1016"
//   screen_grab pixel <x> <y>  -> the colour at that point of the window
//   screen_grab save <file>    -> writes the window's picture
// Exits 2 while no window is mapped.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Area {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

bool largest_window(Display* display, Area& found) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
    if (static_cast<unsigned long>(attributes.width) * attributes.height <=
        static_cast<unsigned long>(found.width) * found.height)
      continue;
    found = {attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
             static_cast<unsigned>(attributes.height)};
  }
  if (children != nullptr) XFree(children);
  return found.width > 1 && found.height > 1;
}

unsigned char channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
}

}  // namespace

int main(int argc, char** argv) {
  bool save = argc == 3 && std::strcmp(argv[1], "save") == 0;
  bool pixel = (argc == 2 || argc == 4) && std::strcmp(argv[1], "pixel") == 0;
  if (!save && !pixel) {
    std::fprintf(stderr, "usage: screen_grab pixel [<x> <y>] | screen_grab save <file.png>\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "screen_grab: no display\n");
    return 1;
  }
  Area area;
  if (!largest_window(display, area)) return 2;
  Window root = DefaultRootWindow(display);
  XImage* image =
      XGetImage(display, root, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 2;
  if (!save) {
    int x = static_cast<int>(area.width / 2);
    int y = static_cast<int>(area.height / 2);
    if (argc == 4) {
      x = std::atoi(argv[2]);
      y = std::atoi(argv[3]);
      if (x < 0 || y < 0 || x >= static_cast<int>(area.width) || y >= static_cast<int>(area.height))
        return 2;
    }
    unsigned long colour = XGetPixel(image, x, y);
    std::printf("#%02x%02x%02x\n", channel(colour, image->red_mask),
                channel(colour, image->green_mask), channel(colour, image->blue_mask));
  } else {
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(area.width),
                                        static_cast<int>(area.height));
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    int stride = gdk_pixbuf_get_rowstride(picture);
    for (unsigned y = 0; y < area.height; ++y) {
      for (unsigned x = 0; x < area.width; ++x) {
        unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
        guchar* out = pixels + y * stride + x * 3;
        out[0] = channel(pixel, image->red_mask);
        out[1] = channel(pixel, image->green_mask);
        out[2] = channel(pixel, image->blue_mask);
      }
    }
    GError* error = nullptr;
    bool written = gdk_pixbuf_save(picture, argv[2], "png", &error, nullptr);
    if (!written) std::fprintf(stderr, "screen_grab: %s\n", error->message);
    g_clear_error(&error);
    g_object_unref(picture);
    if (!written) return 1;
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
