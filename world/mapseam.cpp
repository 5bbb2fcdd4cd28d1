#include "world/mapseam.h"

namespace {
int gWidthTiles = 0;
int gHeightTiles = 0;
}  // namespace

Rect MapScreenRect = {0, 0, 800, 600};

int (*CurrentTileBlocked)(uint16_t tile) = nullptr;

uint16_t PosToTileIndex(uint32_t point) {
  const int x = static_cast<int16_t>(point & 0xFFFF);
  const int y = static_cast<int16_t>(point >> 16);
  if (x < 0 || y < 0 || x >= gWidthTiles * 16 || y >= gHeightTiles * 16) return 0;
  return static_cast<uint16_t>((y / 16) * gWidthTiles + x / 16);
}

void SetMapSeamSize(int widthTiles, int heightTiles) {
  // A map never has more than 65536 tiles, nor more pixels a side than a
  // packed point can hold.
  gWidthTiles = widthTiles > 0 && widthTiles <= 2048 ? widthTiles : 0;
  gHeightTiles = heightTiles > 0 && heightTiles <= 2048 ? heightTiles : 0;
  if (gWidthTiles * gHeightTiles > 65536) gWidthTiles = gHeightTiles = 0;
}

void ResetMapSeam() {
  gWidthTiles = gHeightTiles = 0;
  CurrentTileBlocked = nullptr;
  MapScreenRect = Rect{0, 0, 800, 600};
}
