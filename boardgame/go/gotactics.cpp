#include "boardgame/go/gotactics.h"

#include "boardgame/go/gostate.h"

int StringTacticalStatus(uint16_t) { return 0; }

// Nothing is cached yet; only the watch list of the command move is spent.
void TacticalCacheInvalidate(uint16_t) { GoCurrentState->watchList[0] = 0; }
