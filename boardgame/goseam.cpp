/*
 * Counts registered squares and holds the in-flight flag: GoIsOtherTurn returns 1 only while it is
 * zero, and GoPlayMove clears it.
 */
#include "boardgame/goseam.h"

int GoStoneInFlight = 0;

namespace {
int gSquares = 0;
}

void GoRegisterSquare(Item*) { ++gSquares; }
int GoIsOtherTurn(Item*) { return GoStoneInFlight == 0; }
void GoPlayMove(Item*, int, Projectile*) { GoStoneInFlight = 0; }
int GoSeamSquareCount() { return gSquares; }
void GoSeamReset() {
  gSquares = 0;
  GoStoneInFlight = 0;
}
