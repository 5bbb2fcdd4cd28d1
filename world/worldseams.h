#pragma once
#include <cstdint>

#include "shell/maths.h"

// World model. (Seam: the world-model work replaces these.)
struct Item;

namespace plat {
struct Surface;
}

// The map view (MapViewRect, WorldToScreen, the tileset surfaces),
// RestoreTileSet and the map state (camera target and centre among it) live
// in the map modules.
#include "world/map.h"
#include "world/mapview.h"

struct DisplayElement;
// The ground speed that an element's animation walks at, which an item whose
// speed-set flag is 0 takes as its speed. (Seam: no animation data gives it
// yet; 0.)
int32_t AnimMoveSpeed(const DisplayElement* element);

