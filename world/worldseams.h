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

// Sends a raised event to the other players as army message 32; nothing in
// a single-player game.
void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask,
                         int32_t removeFlag);

struct DisplayElement;
// The ground speed that an element's animation walks at, which an item whose
// speed-set flag is 0 takes as its speed. (Seam: no animation data gives it
// yet; 0.)
int32_t AnimMoveSpeed(const DisplayElement* element);

// Sends the item-undeploy army message.
void itemUnDeployMessageSend(Item* item);
