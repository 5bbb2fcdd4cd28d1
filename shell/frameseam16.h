#pragma once
// What the item dispatch reads of the running frame and the options.
// (Seam: the running-frame and options work replace these.)
#include <cstdint>

// Set once the mission's end was asked for; units then stop updating.
extern int32_t MissionEndRequest;
// The gameplay option that keeps the player's copter alive at 0 health.
extern int32_t InfiniteLifeOption;
