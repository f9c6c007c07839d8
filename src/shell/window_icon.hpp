// The default window icon: 32 x 32 RGBA (8 bits a channel, rows top to bottom), a blue ringed
// planet inside a light circle on a transparent background.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelku {

inline constexpr int WINDOW_ICON_SIZE = 32;
inline constexpr std::size_t WINDOW_ICON_BYTES = WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 4;

std::array<std::uint8_t, WINDOW_ICON_BYTES> default_window_icon();

}  // namespace zelku
