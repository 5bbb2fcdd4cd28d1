/*
 * Encodes pictures as run-length images: width and height in 16 bits each, a table of row offsets,
 * then groups of a skip byte and a count byte for each row. Pixel images follow each count with
 * that many pixels, masks do not. Both public writers go through RunImage, and a non-zero seed
 * makes Splitter cut the runs shorter without changing the picture.
 */
#include "testkit/display_fixtures.h"

#include <algorithm>

#include "testkit/bytes.h"

namespace testkit {
namespace {

struct Splitter {
  uint32_t state;
  // A length in 1..limit: limit itself without a seed, else a random cut.
  int Take(int limit) {
    // State 0 can stand for "no seed" because these xorshift steps never turn a non-zero state
    // into 0.
    if (state == 0 || limit <= 1) return limit;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return 1 + static_cast<int>(state % static_cast<uint32_t>(limit));
  }
};

std::vector<uint8_t> RunImage(int width, int height, const std::vector<uint8_t>& pixels, bool withPixels,
                              uint8_t transparent, bool largeOffsets, uint32_t seed) {
  auto opaque = [&](int x, int y) {
    uint8_t p = pixels[static_cast<size_t>(y) * width + x];
    return withPixels ? p != transparent : p != 0;
  };
  Splitter split{seed};
  const size_t table = 4;
  Bytes out;
  out.data.assign(table + static_cast<size_t>(height) * (largeOffsets ? 4 : 2), 0);
  out.data[0] = static_cast<uint8_t>(width);
  out.data[1] = static_cast<uint8_t>(width >> 8);
  out.data[2] = static_cast<uint8_t>(height);
  out.data[3] = static_cast<uint8_t>(height >> 8);
  for (int y = 0; y < height; ++y) {
    uint32_t offset = static_cast<uint32_t>(out.Size());
    // A 16-bit table cannot hold this offset, so the whole image is given up.
    if (!largeOffsets && offset > 0xFFFF) return {};
    for (int b = 0; b < (largeOffsets ? 4 : 2); ++b)
      out.data[table + static_cast<size_t>(y) * (largeOffsets ? 4 : 2) + b] = static_cast<uint8_t>(offset >> (8 * b));
    int x = 0;
    while (x < width) {
      int clear = 0;
      while (x + clear < width && !opaque(x + clear, y)) ++clear;
      int skip = clear ? split.Take(std::min(clear, 255)) : 0;
      x += skip;
      // The gap goes on past this group, so no pixels may follow yet. A gap of 300 without a seed
      // becomes (255, 0), and the next group skips the other 45.
      if (skip < clear) {
        out.U8(skip);
        out.U8(0);
        continue;
      }
      int solid = 0;
      while (x + solid < width && opaque(x + solid, y)) ++solid;
      int count = solid ? split.Take(std::min(solid, 255)) : 0;
      out.U8(skip);
      out.U8(count);
      if (withPixels)
        for (int i = 0; i < count; ++i) out.U8(pixels[static_cast<size_t>(y) * width + x + i]);
      x += count;
    }
  }
  return out.data;
}

}  // namespace

std::vector<uint8_t> PixelRunImage(int width, int height, const std::vector<uint8_t>& pixels, uint8_t transparent,
                                   bool largeOffsets, uint32_t splitSeed) {
  return RunImage(width, height, pixels, true, transparent, largeOffsets, splitSeed);
}

std::vector<uint8_t> MaskRunImage(int width, int height, const std::vector<uint8_t>& covered, uint32_t splitSeed) {
  return RunImage(width, height, covered, false, 0, false, splitSeed);
}

}  // namespace testkit
