// Bitmap readers on arbitrary bytes: each input is refused or read within
// its bounds.
#include <cstddef>
#include <cstdint>

#include "shell/fileio.h"
#include "shell/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BitmapInfo info;
  ReadBitmapPaletteBytes(data, size, &info);
  uint8_t* rows = ReadBitmapBytes(data, size, &info);
  if (!rows) return 0;
  if (info.biBitCount == 8) {
    // Make a picture from it, as the picture loader does.
    Bitmap bitmap{};
    if (MakeBitmap(&info, rows, &bitmap, nullptr)) ReleaseBitmapSurface(static_cast<BitmapSurface*>(bitmap.data));
  }
  TrackedFree(rows);
  return 0;
}
