/*
 * Serialises palette-index images into BMP bytes, and builds the palettes and simple pictures that
 * tests feed to it. WriteBmp does all the encoding; WritePaletteBmp and WriteMaskBmp only fill in
 * a BmpImage and pass it on.
 */
#include "testkit/bitmaps.h"

#include "testkit/bytes.h"

namespace testkit {

// Rows are padded to 32 bits: 9 pixels at 8 bits are 72 bits, which round up to 12 bytes. The
// product is taken in 64 bits so that a large width can't overflow it.
uint32_t BmpRowBytes(int32_t width, int bits) {
  return static_cast<uint32_t>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
}

std::vector<uint8_t> WriteBmp(const BmpImage& im) {
  uint32_t row = BmpRowBytes(im.width, im.bits);
  uint32_t pixelBytes = row * static_cast<uint32_t>(im.height);
  uint32_t count = static_cast<uint32_t>(im.colours.size());
  // Pixels start after the 14-byte file header, the info header and four bytes per colour: 14 + 40
  // + 1024 = 1078 for a full 8-bit palette.
  uint32_t offset = 14 + im.infoSize + 4 * count;

  Bytes b;
  b.Text("BM");
  b.U32(offset + pixelBytes);
  b.U32(0);
  b.U32(offset);
  b.U32(im.infoSize);
  b.I32(im.width);
  b.I32(im.topDown ? -im.height : im.height);
  b.U16(1);
  b.U16(im.bits);
  b.U32(im.compression);
  // imageSizeZero wins over imageSizeField, which wins over the real size. The file size written
  // earlier uses the real pixel size whatever these say.
  b.U32(im.imageSizeZero ? 0 : im.imageSizeField >= 0 ? static_cast<uint32_t>(im.imageSizeField) : pixelBytes);
  b.I32(im.hotX);
  b.I32(im.hotY);
  b.U32(im.colourCountField >= 0 ? static_cast<uint32_t>(im.colourCountField) : count);
  b.U32(0);
  if (im.infoSize > 40) b.Zeros(im.infoSize - 40);
  for (const Rgb& c : im.colours) {
    b.U8(c.b);
    b.U8(c.g);
    b.U8(c.r);
    b.U8(0);
  }
  for (int32_t i = 0; i < im.height; ++i) {
    // Pixels are held top row first, so a bottom-up file reads them from the last row back.
    int32_t y = im.topDown ? i : im.height - 1 - i;
    std::vector<uint8_t> out(row, 0);
    for (int32_t x = 0; x < im.width; ++x) {
      uint8_t v = im.pixels[static_cast<size_t>(y) * im.width + x];
      if (im.bits == 8) {
        out[x] = v;
      } else if (im.bits == 4) {
        // The even pixel takes the high nibble and the odd one the low nibble.
        out[x / 2] |= static_cast<uint8_t>((v & 0xF) << (x % 2 ? 0 : 4));
      } else if (im.bits == 1) {
        if (v) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    b.Raw(out.data(), out.size());
  }
  return b.data;
}

std::vector<Rgb> StandardPalette() {
  std::vector<Rgb> p(256, Rgb{0, 0, 0});
  // Army colour slots: a green ramp from dark to light.
  for (int i = 1; i <= 9; ++i) {
    // The last step, i = 9, gives (108, 247, 90), so the ramp stays within a byte.
    p[i] = Rgb{static_cast<uint8_t>(i * 12), static_cast<uint8_t>(40 + i * 23), static_cast<uint8_t>(i * 10)};
  }
  // The cube fills entries 10..225, and a step of 51 takes level 5 to exactly 255.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p[StandardCube(r, g, b)] =
            Rgb{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)};
  // Greys fill entries 226..255 with values from 8 to 240, leaving out pure black and white, which
  // the cube already has.
  for (int k = 0; k < 30; ++k) {
    uint8_t v = static_cast<uint8_t>(8 + k * 8);
    p[StandardGrey(k)] = Rgb{v, v, v};
  }
  return p;
}

std::vector<uint8_t> WritePaletteBmp(const std::vector<Rgb>& colours) {
  BmpImage im;
  im.width = 16;
  im.height = 16;
  im.colours = colours;
  im.pixels.resize(256);
  for (int k = 0; k < 256; ++k) im.pixels[k] = static_cast<uint8_t>(k);
  return WriteBmp(im);
}

std::vector<uint8_t> WriteMaskBmp(const std::vector<uint8_t>& covered, int32_t width, int32_t height) {
  BmpImage im;
  im.width = width;
  im.height = height;
  im.bits = 1;
  im.colours = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
  im.pixels = covered;
  return WriteBmp(im);
}

}  // namespace testkit
