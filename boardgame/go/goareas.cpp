#include "boardgame/go/goareas.h"

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gostate.h"

bool PointHeldFor(uint16_t x) {
  const GoEngineState& s = *GoCurrentState;
  uint32_t own = s.patColour;
  uint32_t other = own ^ kGoOffBoard;
  uint32_t c = s.points[x] & kPwColour;
  if (c == own) return true;
  if (c != 0) return false;
  if (DistanceMapDistance(x, other) <= 5) return TryMoveLibs(x, other) < 2;
  return AtariCountAfter(x, other) == 0;
}

bool DiagonalEyeTest(uint16_t x) {
  static constexpr uint16_t kDiagonals[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
  uint32_t other = GoCurrentState->patColour ^ kGoOffBoard;
  int on = 0, enemies = 0, notHeld = 0;
  for (uint16_t m : kDiagonals) {
    uint16_t d = PointStep(x, m);
    if (d == 0 || !PointOnBoard(d)) continue;
    ++on;
    uint32_t w = GoCurrentState->points[d];
    if ((w & kPwColour) == other && !(w & kPwTerritory)) {
      ++enemies;
    } else if (!PointHeldFor(d)) {
      ++notHeld;
    }
  }
  if (on < 4) return enemies == 0 && notHeld == 0;
  if (enemies > 1 || notHeld >= 3) return false;
  return enemies == 0 || notHeld == 0;
}
