#pragma once
// Writers for the display's data: 8-bit BMP pictures (palettes) and
// run-length images in both row layouts.
#include <array>
#include <cstdint>
#include <vector>

namespace testkit {

using Rgb = std::array<uint8_t, 3>;

// An 8-bit BMP file: the colours (at most 256; the colour count field says
// how many) and width x height pixels given top row first. Stored bottom-up
// with rows padded to 4 bytes, as BMP files are. hotX and hotY go into the
// pixels-per-metre fields.
std::vector<uint8_t> Bmp8File(const std::vector<Rgb>& colours, int width, int height,
                              const std::vector<uint8_t>& pixelsTopDown, int hotX = 0, int hotY = 0);

// Pixel-run image of width x height pixels (top row first): pixels equal to
// transparent are left out. splitSeed 0 writes maximal groups (at most 255
// a field); any other seed cuts runs at random places, so images hold
// groups the game's own encoder never writes.
std::vector<uint8_t> PixelRunImage(int width, int height, const std::vector<uint8_t>& pixels, uint8_t transparent,
                                   bool largeOffsets, uint32_t splitSeed = 0);

// Mask-run image: covered[i] non-zero marks a covered pixel.
std::vector<uint8_t> MaskRunImage(int width, int height, const std::vector<uint8_t>& covered, uint32_t splitSeed = 0);

}  // namespace testkit
