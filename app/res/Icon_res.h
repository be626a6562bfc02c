// The program icon IDI_MAIN: one 24 x 24 image, 32 bits per pixel, drawn here as plain pixels so
// every front-end makes its icon from the same picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qvx::res {

inline constexpr int kIconSize = 24;

/// The icon's pixels, row by row from the top, each 0xAARRGGBB: a printer with a network cable
/// to an address dot.
std::array<std::uint32_t, kIconSize * kIconSize> mainIconPixels();

/// The same picture as the bytes of an .ico file (one 32-bit image with its mask).
std::vector<std::uint8_t> mainIconFile();

}  // namespace qvx::res
