#include "res/Icon_res.h"

namespace qvx::res {

namespace {

using Pixels = std::array<std::uint32_t, kIconSize * kIconSize>;

constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void fill(Pixels& p, int x, int y, int cx, int cy, std::uint32_t colour) {
    for (int row = y; row < y + cy; ++row)
        for (int col = x; col < x + cx; ++col)
            p[static_cast<std::size_t>(row * kIconSize + col)] = colour;
}

// a one-pixel outline around x..x+cx, y..y+cy inclusive
void outline(Pixels& p, int x, int y, int cx, int cy, std::uint32_t colour) {
    fill(p, x, y, cx + 1, 1, colour);
    fill(p, x, y + cy, cx + 1, 1, colour);
    fill(p, x, y, 1, cy + 1, colour);
    fill(p, x + cx, y, 1, cy + 1, colour);
}

void putBytes(std::vector<std::uint8_t>& out, std::uint32_t value, int count) {
    // little-endian; bytes past the value's four are zero
    for (int i = 0; i < count; ++i)
        out.push_back(i < 4 ? static_cast<std::uint8_t>(value >> (8 * i)) : std::uint8_t{0});
}

}  // namespace

std::array<std::uint32_t, kIconSize * kIconSize> mainIconPixels() {
    Pixels p{};
    // paper fed from the top
    fill(p, 6, 2, 12, 7, rgb(250, 250, 250));
    outline(p, 6, 2, 11, 6, rgb(120, 120, 120));
    fill(p, 8, 4, 8, 1, rgb(90, 140, 200));
    fill(p, 8, 6, 6, 1, rgb(90, 140, 200));
    // body
    fill(p, 2, 8, 20, 10, rgb(70, 95, 125));
    outline(p, 2, 8, 19, 9, rgb(40, 55, 75));
    fill(p, 5, 15, 13, 2, rgb(30, 40, 55));
    // ready light
    fill(p, 17, 10, 2, 2, rgb(60, 220, 90));
    // network cable to an address dot
    fill(p, 11, 17, 1, 4, rgb(30, 100, 200));
    fill(p, 11, 20, 7, 1, rgb(30, 100, 200));
    fill(p, 18, 17, 4, 6, rgb(20, 70, 150));
    fill(p, 17, 18, 6, 4, rgb(20, 70, 150));
    fill(p, 18, 18, 4, 4, rgb(30, 130, 230));
    return p;
}

std::vector<std::uint8_t> mainIconFile() {
    const Pixels pixels = mainIconPixels();
    constexpr std::uint32_t kHeader = 40;
    constexpr std::uint32_t kColourBytes = kIconSize * kIconSize * 4;
    constexpr std::uint32_t kMaskRow = ((kIconSize + 31) / 32) * 4;  // rows of the mask: 32-bit aligned
    constexpr std::uint32_t kImageBytes = kHeader + kColourBytes + kMaskRow * kIconSize;

    std::vector<std::uint8_t> out;
    // icon directory: reserved, type 1 (icon), one image
    putBytes(out, 0, 2);
    putBytes(out, 1, 2);
    putBytes(out, 1, 2);
    // its entry: width, height, no palette, reserved, planes, bits, size, offset
    putBytes(out, kIconSize, 1);
    putBytes(out, kIconSize, 1);
    putBytes(out, 0, 2);
    putBytes(out, 1, 2);
    putBytes(out, 32, 2);
    putBytes(out, kImageBytes, 4);
    putBytes(out, 6 + 16, 4);
    // the image: a bitmap header whose height counts colour rows and mask rows
    putBytes(out, kHeader, 4);
    putBytes(out, kIconSize, 4);
    putBytes(out, kIconSize * 2, 4);
    putBytes(out, 1, 2);
    putBytes(out, 32, 2);
    putBytes(out, 0, 4);  // no compression
    putBytes(out, kColourBytes + kMaskRow * kIconSize, 4);
    putBytes(out, 0, 16);  // resolution and palette: unused
    // colour rows from the bottom, blue green red alpha
    for (int row = kIconSize - 1; row >= 0; --row)
        for (int col = 0; col < kIconSize; ++col)
            putBytes(out, pixels[static_cast<std::size_t>(row * kIconSize + col)], 4);
    // mask rows from the bottom: a set bit is a transparent pixel
    for (int row = kIconSize - 1; row >= 0; --row) {
        std::uint32_t bits = 0;
        for (int col = 0; col < kIconSize; ++col)
            if ((pixels[static_cast<std::size_t>(row * kIconSize + col)] >> 24) == 0)
                bits |= 1u << (31 - col);
        // stored most significant byte first
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return out;
}

}  // namespace qvx::res
