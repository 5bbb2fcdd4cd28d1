// Arbitrary positions given to the move generator: whatever it suggests is a
// pass or a legal point for the side to move, the position is left as it
// was, every working list is closed again, and playing its choice adds
// exactly one move.
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gostate.h"
#include "shell/timer.h"

namespace {

void CheckClosed(const GoEngineState& s) {
  if (s.candDepth != 0 || s.readDepth != -1) std::abort();
  if (s.lookA || s.lookB || s.lookC) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  GoEngineReset();
  auto state = std::make_unique<GoEngineState>();
  GoCurrentState = state.get();
  BoardNewGame(data[0] & 1 ? 19 : 9);
  state->komi = static_cast<int16_t>(data[1] & 15);
  state->strategyMode = static_cast<uint8_t>(data[1] >> 4 & 7);
  state->deterministic = data[0] & 2 ? 1 : 0;
  GameRandSeed(data[2]);
  // Two bytes a stone: the point and, in the top bit of the second, its colour.
  for (size_t i = 3; i + 1 < size && i < 3 + 2 * 120; i += 2) {
    uint16_t p = static_cast<uint16_t>((data[i] | (data[i + 1] & 1) << 8) % 362);
    BoardTryMove(p, data[i + 1] & 0x80 ? kGoWhite : kGoBlack);
  }
  int moves = HistoryCount();
  uint32_t side = SideToMove();
  uint32_t stones[kGoPointCount];
  for (int p = 0; p < kGoPointCount; ++p) stones[p] = state->points[p] & 0xc000;

  GoGenerateMove(0);
  CheckClosed(*state);
  if (HistoryCount() != moves) std::abort();
  for (int p = 0; p < kGoPointCount; ++p) {
    if ((state->points[p] & 0xc000) != stones[p] || (state->points[p] & kPwVisited)) std::abort();
  }
  uint16_t list[52];
  for (int i = 0; i <= state->suggested[0] && i < 51; ++i) list[i] = state->suggested[i];
  if (list[0] > 49) std::abort();
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t p = list[i] & 0x1ff;
    if (p == 0) continue;
    if (BoardTryMove(p, side) != p) std::abort();
    BoardUndoMove();
  }
  // The dispatcher plays the chosen move; without a board record it sends
  // no report.
  GoGenerateMove(1);
  CheckClosed(*state);
  if (HistoryCount() != moves + 1 || (HistoryLastWord() & kPwColour) != side) std::abort();
  GoCurrentState = nullptr;
  return 0;
}
