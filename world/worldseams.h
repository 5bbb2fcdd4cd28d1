#pragma once
#include <cstddef>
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

// Flying movement: the altitude a flyer would fly at over the point, 0 when
// it cannot be there.
int FlyerCanEnter(Item* unit, uint32_t point);

// An item's force (one per item at most; 76 bytes, also its saved form).
struct ForceRecord {
  int32_t kind;
  uint32_t centre;
  uint32_t centreItem;
  int32_t direction;
  int32_t falloffMode;
  int32_t falloffRadius;
  int32_t range;
  int32_t strength;
  int32_t surfaceState;
  int32_t laneWidth;
  int32_t swingPeriod;
  int32_t swingAmplitude;
  uint32_t nextPulse;
  int32_t pulseOn;
  int16_t stepX;  // the force step that the item's next move consumes
  int16_t stepY;
  int16_t stepZ;
  int16_t reserved;
  float xRemainder;
  float yRemainder;
  float zRemainder;
};
static_assert(offsetof(ForceRecord, stepX) == 56 && offsetof(ForceRecord, xRemainder) == 64);
static_assert(sizeof(ForceRecord) == 76);
// Zeroes the accumulated force step of the item's force, if it has one.
void ForceClearAccum(Item* item);
