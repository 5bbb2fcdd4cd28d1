#pragma once
// Writers for BMP pictures, palettes and 1-bit masks.
#include <cstdint>
#include <vector>

namespace testkit {

struct Rgb {
  uint8_t r, g, b;
};

struct BmpImage {
  int32_t width = 0;
  int32_t height = 0;        // rows; always positive here
  bool topDown = false;      // written with a negative height
  uint16_t bits = 8;         // 1, 4 or 8 (others are written as asked, for bad files)
  std::vector<uint8_t> pixels;  // width x height palette indices, top row first
  std::vector<Rgb> colours;     // the colour table
  int32_t hotX = 0, hotY = 0;   // the pixels-per-metre fields
  bool imageSizeZero = false;   // write 0 in the image size field
  int64_t imageSizeField = -1;  // >= 0: write this image size instead
  int64_t colourCountField = -1;  // >= 0: write this colour count instead
  uint32_t infoSize = 40;       // 108 or 124 write V4 / V5 headers
  uint32_t compression = 0;
};

// Bytes of a stored row for a width and bit depth.
uint32_t BmpRowBytes(int32_t width, int bits);
std::vector<uint8_t> WriteBmp(const BmpImage& image);

// A 256-colour palette: 0 black, 1..9 the army colour slots (a ramp of one
// colour), then a 6 x 6 x 6 colour cube and a grey ramp.
std::vector<Rgb> StandardPalette();
// Index in StandardPalette() of a colour of its cube (0..5 each).
constexpr uint8_t StandardCube(int r, int g, int b) { return static_cast<uint8_t>(10 + r * 36 + g * 6 + b); }
// Index in StandardPalette() of a grey of its ramp (0 dark .. 29 light).
constexpr uint8_t StandardGrey(int level) { return static_cast<uint8_t>(226 + level); }
// A 16 x 16 8-bit picture showing each colour once, as palette files are.
std::vector<uint8_t> WritePaletteBmp(const std::vector<Rgb>& colours);
// A 1-bit picture of a mask (non-zero = set), colours black and white.
std::vector<uint8_t> WriteMaskBmp(const std::vector<uint8_t>& covered, int32_t width, int32_t height);

}  // namespace testkit
