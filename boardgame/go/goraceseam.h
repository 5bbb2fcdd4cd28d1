#pragma once
// Stand-in for the capturing-race moves of one group, not built yet: no
// race move is offered.
#include <cstdint>

void RaceMovesForGroup(uint16_t point);
