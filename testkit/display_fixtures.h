#pragma once
// Writers for the display's run-length images in both row layouts. 8-bit
// BMP pictures come from testkit/bitmaps.h (WriteBmp).
#include <cstdint>
#include <vector>

namespace testkit {

// Pixel-run image of width x height pixels (top row first): pixels equal to
// transparent are left out. splitSeed 0 writes maximal groups (at most 255
// a field); any other seed cuts runs at random places, so images hold
// groups the game's own encoder never writes. Empty when a 16-bit row
// offset would overflow.
std::vector<uint8_t> PixelRunImage(int width, int height, const std::vector<uint8_t>& pixels, uint8_t transparent,
                                   bool largeOffsets, uint32_t splitSeed = 0);

// Mask-run image: covered[i] non-zero marks a covered pixel.
std::vector<uint8_t> MaskRunImage(int width, int height, const std::vector<uint8_t>& covered, uint32_t splitSeed = 0);

}  // namespace testkit
