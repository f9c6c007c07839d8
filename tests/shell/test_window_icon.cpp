#include <gtest/gtest.h>

#include <cstdint>

#include "shell/window_icon.hpp"

namespace {

TEST(WindowIcon, IsARingedPlanetInALightCircleOnTransparency) {
  auto icon = zelku::default_window_icon();
  ASSERT_EQ(icon.size(), 4096u);
  auto pixel = [&](int x, int y) { return &icon[(y * 32 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);  // corners outside the circle are transparent
  EXPECT_EQ(pixel(31, 31)[3], 0);
  EXPECT_EQ(pixel(16, 2)[3], 255);  // the light circle
  EXPECT_GT(pixel(16, 2)[0], 200);
  const std::uint8_t* planet = pixel(13, 13);
  EXPECT_GT(planet[2], planet[0] + 80);  // blue
}

}  // namespace
