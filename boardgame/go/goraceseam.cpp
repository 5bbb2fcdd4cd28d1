/*
 * Offers no race moves: calls return at once, changing nothing.
 */
#include "boardgame/go/goraceseam.h"

void RaceMovesForGroup(uint16_t) {}
