/*
 * Gives both ids their storage, starting them at 0.
 */
#include "missions/respawnseam16.h"

int32_t UnitRespawnEventId = 0;
int32_t TrooperRespawnEventId = 0;
