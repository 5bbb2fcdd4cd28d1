#pragma once
// Writers for run-length images, 1-bit masks and the image archives
// (title.dat, shared.dat, objects.dat).
#include <array>
#include <cstdint>
#include <vector>

#include "testkit/bitmaps.h"

namespace testkit {

constexpr uint32_t kObjectsDatId = 0x81920666;
constexpr uint32_t kTitleDatId = 0x81920667;
constexpr uint32_t kSharedDatId = 0x81920668;

// Record flags that choose the pixel format.
constexpr uint32_t kRleLarge = 0x4;   // 32-bit row offsets
constexpr uint32_t kRleSmall = 0x8;   // 16-bit row offsets
constexpr uint32_t kRleArmy = 0x10;   // 16-bit row offsets, colours 0..9 kept

uint32_t PackImageId(int category, int subtype, int variant);

// Pixel runs of an image (top row first), as PixelRunImage without a seed:
// pixels equal to `transparent` are skipped. Empty when a 16-bit offset
// would overflow.
std::vector<uint8_t> EncodeRlePixels(const std::vector<uint8_t>& pixels, int width, int height,
                                     uint8_t transparent, bool largeOffsets);
// Mask runs of a coverage map (non-zero = covered), as MaskRunImage.
std::vector<uint8_t> EncodeRleMask(const std::vector<uint8_t>& covered, int width, int height);
// Raw record pixels: rows padded to 4 bytes, bottom row first.
std::vector<uint8_t> DibRows(const std::vector<uint8_t>& pixels, int width, int height);
// A 1-bit mask block: rows of (width + 31) / 32 x 4 bytes, MSB first.
std::vector<uint8_t> PackMaskBits(const std::vector<uint8_t>& covered, int width, int height);

struct ArchiveRecord {
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  uint32_t flags = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint8_t> image;
  std::vector<uint8_t> shadow;
  std::vector<uint8_t> mask;
};

// Records with their image block made from pixels (top row first).
ArchiveRecord RawRecord(uint32_t id, const std::vector<uint8_t>& pixels, int width, int height);
// flags: kRleLarge, kRleSmall or kRleArmy; transparent pixels are skipped.
ArchiveRecord RleRecord(uint32_t id, const std::vector<uint8_t>& pixels, int width, int height, uint32_t flags,
                        uint8_t transparent = 0);

struct Archive {
  uint32_t fileId = kSharedDatId;
  std::array<uint32_t, 256> colours{};  // red in the low byte
  std::vector<ArchiveRecord> records;
  bool sortIndex = true;                // false keeps the records' order
};

// Colours of a palette in the archive's order (red in the low byte).
std::array<uint32_t, 256> ArchiveColours(const std::vector<Rgb>& palette);
std::vector<uint8_t> WriteArchive(const Archive& archive);
std::vector<uint8_t> WriteRecord(const ArchiveRecord& record);

}  // namespace testkit
