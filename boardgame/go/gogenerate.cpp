#include "boardgame/go/gogenerate.h"

#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"

void GoGenerateMove(int play) {
  GoEngineState& s = *GoCurrentState;
  s.computeSide = SideToMove();
  s.genColour = SideToMove();
  s.movesAtCompute = static_cast<uint16_t>(HistoryCount());
  s.suggested[0] = 0;
  s.candDepth = 0;
  if (play) {
    // No candidate survives: the chosen move is a pass.
    GoPostCommand(1u << 27 | static_cast<uint32_t>(GoColourCode(s.genColour)) << 9);
  }
}
