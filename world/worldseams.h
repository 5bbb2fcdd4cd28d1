#pragma once
// World model. (Seam: the world-model work replaces these.)
#include <cstdint>

#include "shell/maths.h"

namespace plat {
struct Surface;
}

void SetConcealment(int on);

// The rectangle of the screen that shows the map, and the conversion of a
// packed map point to the screen.
extern Rect MapViewRect;
void WorldToScreen(uint32_t* point);

// The tileset of the current map: its background cache surface and, when
// the tileset image is a surface image, that surface; null without a map.
plat::Surface* TileSetCacheSurface();
plat::Surface* TileSetImageSurface();
// Reloads the tileset's pixels into its existing surface; 1 or 0.
int RestoreTileSet();

// The growable list of uids.
struct UidList {
  int32_t capacity;
  int32_t count;
  uint32_t* array;
};
void UidListInit(UidList* list);
void UidListFree(UidList* list);
