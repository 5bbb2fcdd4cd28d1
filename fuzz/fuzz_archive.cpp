// Image archives on arbitrary bytes: opening checks the index, loading
// checks each record, and what loads can be walked without further checks,
// as the blitters walk it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/sprite.h"

namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// A blitter's walk: no bounds checks on the image, every pixel written into
// a canvas of the sprite's size.
void TrustingWalk(const uint8_t* image, int offsetBytes, bool literal, int32_t width, int32_t height) {
  if (static_cast<int32_t>(Le16(image)) != width || static_cast<int32_t>(Le16(image + 2)) != height) std::abort();
  std::vector<uint8_t> canvas(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = image + (offsetBytes == 4 ? Le32(image + 4 + 4 * y) : Le16(image + 4 + 2 * y));
    int32_t x = 0;
    while (x < width) {
      int skip = p[0], count = p[1];
      p += 2;
      x += skip;
      for (int i = 0; i < count; ++i) canvas.at(static_cast<size_t>(y) * width + x + i) = literal ? p[i] : 1;
      if (literal) p += count;
      x += count;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int slot = 0; slot < 3; ++slot) {
    if (!OpenDataFileFromBytes(slot, data, size)) continue;
    std::vector<DataFileIndexEntry> index = DataFiles[slot].index;
    if (index.size() > 64) index.resize(64);
    for (const DataFileIndexEntry& e : index) {
      int category = static_cast<int>((e.id >> 19) & 0x7F);
      int subtype = static_cast<int>((e.id >> 7) & 0x3FF);
      int variant = static_cast<int>(e.id & 0x7F);
      Sprite sprite{};
      if (LoadDataFileImage(&sprite, category, subtype, variant, 0)) {
        if (sprite.image && sprite.format != 0)
          TrustingWalk(static_cast<uint8_t*>(sprite.image), sprite.format == 1 ? 4 : 2, true, sprite.size.right,
                       sprite.size.bottom);
        if (sprite.shadow) TrustingWalk(sprite.shadow, 2, false, sprite.size.right, sprite.size.bottom);
        ReloadDataFileImage(&sprite, 1);
      }
      FreeDataFileImage(&sprite);
      ObjectMask mask;
      if (LoadDataFileMask(&mask, category, subtype, variant) && mask.bits) {
        if (mask.bitsSize != static_cast<uint32_t>((mask.width + 31) / 32 * 4) * mask.height) std::abort();
        TrackedFree(mask.bits);
      }
    }
  }
  CloseDataFiles();
  return 0;
}
