/*
 * Turns pixel and coverage maps into image blocks, and packs those blocks into archive records and
 * whole archives held in memory. RawRecord and RleRecord fill only the image block of an
 * ArchiveRecord; the shadow and mask blocks stay empty unless the caller sets them. WriteArchive
 * puts the file id, the colours and an index ahead of the records, and completes the index while
 * it appends what WriteRecord returns.
 */
#include "testkit/archives.h"

#include <algorithm>
#include <cstddef>

#include "testkit/bytes.h"
#include "testkit/display_fixtures.h"

namespace testkit {

// The variant sits in bits 0..6, the subtype from bit 7 and the category from bit 19, so (1, 2, 3)
// gives 0x80103. Nothing is masked: a variant of 128 or more runs into the subtype.
uint32_t PackImageId(int category, int subtype, int variant) {
  return (static_cast<uint32_t>(category) << 19) | (static_cast<uint32_t>(subtype) << 7) |
         static_cast<uint32_t>(variant);
}

std::vector<uint8_t> EncodeRlePixels(const std::vector<uint8_t>& pixels, int width, int height,
                                     uint8_t transparent, bool largeOffsets) {
  return PixelRunImage(width, height, pixels, transparent, largeOffsets);
}

std::vector<uint8_t> EncodeRleMask(const std::vector<uint8_t>& covered, int width, int height) {
  return MaskRunImage(width, height, covered);
}

std::vector<uint8_t> DibRows(const std::vector<uint8_t>& pixels, int width, int height) {
  // Rounds the width up to a multiple of 4: 5 becomes 8, and 8 stays 8.
  size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  std::vector<uint8_t> out(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // Source row 0 lands in the last stored row. Only width bytes are copied, so the padding keeps
    // the zeros it was created with.
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                out.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(height - 1 - y)));
  }
  return out;
}

std::vector<uint8_t> PackMaskBits(const std::vector<uint8_t>& covered, int width, int height) {
  size_t row = static_cast<size_t>((width + 31) / 32 * 4);
  std::vector<uint8_t> out(row * static_cast<size_t>(height), 0);
  // Pixel 10 of a row sets 0x80 >> 2 = 0x20 in byte 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (covered[static_cast<size_t>(y) * width + x]) out[row * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return out;
}

ArchiveRecord RawRecord(uint32_t id, const std::vector<uint8_t>& pixels, int width, int height) {
  ArchiveRecord r;
  r.id = id;
  r.width = width;
  r.height = height;
  r.image = DibRows(pixels, width, height);
  return r;
}

ArchiveRecord RleRecord(uint32_t id, const std::vector<uint8_t>& pixels, int width, int height, uint32_t flags,
                        uint8_t transparent) {
  ArchiveRecord r;
  r.id = id;
  r.width = width;
  r.height = height;
  r.flags = flags;
  // Only kRleLarge changes the encoding; kRleSmall and kRleArmy give the same bytes and differ
  // just in the stored flags.
  r.image = EncodeRlePixels(pixels, width, height, transparent, (flags & kRleLarge) != 0);
  return r;
}

// Rgb{1, 2, 3} becomes 0x030201. Entries past 256 are ignored, and a shorter palette leaves the
// rest 0.
std::array<uint32_t, 256> ArchiveColours(const std::vector<Rgb>& palette) {
  std::array<uint32_t, 256> out{};
  for (size_t i = 0; i < palette.size() && i < 256; ++i)
    out[i] = palette[i].r | (static_cast<uint32_t>(palette[i].g) << 8) | (static_cast<uint32_t>(palette[i].b) << 16);
  return out;
}

std::vector<uint8_t> WriteRecord(const ArchiveRecord& r) {
  Bytes b;
  b.U32(r.id);
  b.I32(r.width);
  b.I32(r.height);
  b.U32(r.flags);
  b.I32(r.hotX);
  b.I32(r.hotY);
  // Each block follows its own byte count, so an empty block still takes four bytes. A record with
  // no blocks is 24 + 12 = 36 bytes.
  for (const std::vector<uint8_t>* block : {&r.image, &r.shadow, &r.mask}) {
    b.U32(static_cast<uint32_t>(block->size()));
    b.Raw(block->data(), block->size());
  }
  return b.data;
}

std::vector<uint8_t> WriteArchive(const Archive& a) {
  // Sorting pointers leaves the caller's records in their own order.
  std::vector<const ArchiveRecord*> order;
  for (const ArchiveRecord& r : a.records) order.push_back(&r);
  if (a.sortIndex) {
    // Ids compare as signed numbers, so 0x80000000 and above come before 0. The stable sort keeps
    // records with equal ids in their given order.
    std::stable_sort(order.begin(), order.end(), [](const ArchiveRecord* x, const ArchiveRecord* y) {
      return static_cast<int32_t>(x->id) < static_cast<int32_t>(y->id);
    });
  }
  Bytes b;
  b.U32(a.fileId);
  for (uint32_t c : a.colours) b.U32(c);
  b.U32(static_cast<uint32_t>(order.size()));
  // The index precedes the records, but their offsets are known only as they are appended, so its
  // room is reserved as zeros and patched in the loop.
  size_t index = b.Size();
  b.Zeros(8 * order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    b.PutU32At(index + 8 * i, order[i]->id);
    // The offset counts from the start of the archive and must be taken before the record is
    // appended. With two records the index covers bytes 1032..1047, so the first offset is 1048.
    b.PutU32At(index + 8 * i + 4, static_cast<uint32_t>(b.Size()));
    std::vector<uint8_t> rec = WriteRecord(*order[i]);
    b.Raw(rec.data(), rec.size());
  }
  return b.data;
}

}  // namespace testkit
