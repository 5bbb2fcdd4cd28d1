#include "world/mapview.h"

#include <cstring>

#include "shell/memory.h"
#include "world/map.h"
#include "world/mapfile.h"

Rect MapViewRect;

bool InstallTileSet(const TileSetPicture& picture) {
  ReleaseTileSet();
  auto* image = static_cast<TileSetImage*>(TrackedCalloc(1, sizeof(TileSetImage)));
  if (!image) return false;
  image->Pixels = static_cast<uint8_t*>(TrackedAlloc(picture.Pixels.size()));
  if (!image->Pixels) {
    TrackedFree(image);
    return false;
  }
  std::memcpy(image->Pixels, picture.Pixels.data(), picture.Pixels.size());
  image->Width = picture.Width;
  image->Height = picture.Height;
  MapState.TileSet.Image = image;
  MapState.TileSet.ImageWidthLog2 = Log2OfPower(picture.Width);
  return true;
}

void ReloadTileSetPixels(const TileSetPicture&) {}

void ReleaseTileSet() {
  TileSetCache& ts = MapState.TileSet;
  if (ts.Image) {
    TrackedFree(ts.Image->Pixels);
    TrackedFree(ts.Image);
    ts.Image = nullptr;
  }
}

int TileSetTileCount() { return 0; }
