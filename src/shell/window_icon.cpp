#include "shell/window_icon.hpp"

#include <cmath>

namespace zelku {

namespace {

struct Colour {
  double r, g, b, a;
};

constexpr Colour TRANSPARENT{0, 0, 0, 0};
constexpr Colour DISC{0.91, 0.94, 0.97, 1};    // the light circle
constexpr Colour PLANET{0.16, 0.42, 0.84, 1};  // the planet's body
constexpr Colour RING{0.36, 0.64, 0.98, 1};    // the ring, lighter than the body
constexpr Colour SHADOW{0.10, 0.28, 0.62, 1};  // the planet's lower right, for depth

constexpr double CENTRE = 16.0;
constexpr double DISC_RADIUS = 15.5;
constexpr double PLANET_RADIUS = 7.0;
constexpr double TILT = -0.45;  // radians; the ring leans up to the right

// Where the ring lies in the planet's tilted frame: an ellipse band around it.
bool on_ring(double u, double v) {
  double outer = (u * u) / (13.0 * 13.0) + (v * v) / (4.2 * 4.2);
  double inner = (u * u) / (10.0 * 10.0) + (v * v) / (2.6 * 2.6);
  return outer <= 1.0 && inner >= 1.0;
}

// The colour of one point of the picture (coordinates in pixels, origin top left).
Colour sample(double x, double y) {
  double dx = x - CENTRE, dy = y - CENTRE;
  if (dx * dx + dy * dy > DISC_RADIUS * DISC_RADIUS) return TRANSPARENT;
  double u = dx * std::cos(TILT) + dy * std::sin(TILT);
  double v = -dx * std::sin(TILT) + dy * std::cos(TILT);
  bool in_planet = dx * dx + dy * dy <= PLANET_RADIUS * PLANET_RADIUS;
  bool ring = on_ring(u, v);
  // The ring passes behind the planet above its equator and in front of it below.
  if (ring && (!in_planet || v > 0)) return RING;
  if (in_planet) return dx + dy > 4.0 ? SHADOW : PLANET;
  return DISC;
}

}  // namespace

std::array<std::uint8_t, WINDOW_ICON_BYTES> default_window_icon() {
  std::array<std::uint8_t, WINDOW_ICON_BYTES> pixels{};
  constexpr int SUB = 4;  // 4 x 4 samples a pixel smooth the edges
  for (int row = 0; row < WINDOW_ICON_SIZE; ++row) {
    for (int column = 0; column < WINDOW_ICON_SIZE; ++column) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < SUB; ++sy) {
        for (int sx = 0; sx < SUB; ++sx) {
          Colour c = sample(column + (sx + 0.5) / SUB, row + (sy + 0.5) / SUB);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* out = &pixels[(row * WINDOW_ICON_SIZE + column) * 4];
      // Straight (not premultiplied) alpha, as the window system expects.
      auto channel = [&](double sum) {
        return static_cast<std::uint8_t>(a > 0 ? std::lround(sum / a * 255.0) : 0);
      };
      out[0] = channel(r);
      out[1] = channel(g);
      out[2] = channel(b);
      out[3] = static_cast<std::uint8_t>(std::lround(a / (SUB * SUB) * 255.0));
    }
  }
  return pixels;
}

}  // namespace zelku
