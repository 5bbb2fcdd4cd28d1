#pragma once
// The Control event ids of the respawn listeners. (Seam: the event system
// start that registers them replaces these; 0 until then.)
#include <cstdint>

extern int32_t UnitRespawnEventId;
extern int32_t TrooperRespawnEventId;
