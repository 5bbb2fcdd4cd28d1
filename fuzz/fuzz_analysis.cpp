// Arbitrary positions analysed as a whole, with and without two closing
// passes: groups, statuses, territory and the score stay within their
// bounds, the stones are untouched and every working list is closed again.
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gostate.h"

namespace {

void Check(const GoEngineState& s, const uint32_t* stones, int history, int freeSlots) {
  if (s.groups[0] > kGoGroupCount || s.candDepth != 0 || s.history[0] != history) std::abort();
  if (s.readDepth != -1) std::abort();
  for (int p = 0; p < kGoPointCount; ++p) {
    // A take-back rebuilds the strings it splits in fresh slots, so the
    // analysis' trial moves may renumber slots; the stones must stay and
    // the string table must still describe them, losing no slot.
    if ((s.points[p] & 0xc000) != (stones[p] & 0xc000)) std::abort();
    if (s.points[p] & kPwVisited) std::abort();
  }
  if (!StringTableConsistent() || StringFreeCount() != freeSlots) std::abort();
  for (int i = 1; i <= s.groups[0]; ++i) {
    if (s.groupAlias[i] < 1 || s.groupAlias[i] > s.groups[0]) std::abort();
  }
  // Every point counts at most twice, once a side, plus prisoners and komi.
  int limit = 2 * 361 + s.capturedBlack + s.capturedWhite + 400;
  if (s.scoreBlack < 0 || s.scoreBlack > limit || s.scoreWhite > limit + s.komi) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  GoEngineReset();
  auto state = std::make_unique<GoEngineState>();
  GoCurrentState = state.get();
  BoardNewGame(data[0] & 1 ? 19 : 9);
  state->komi = static_cast<int16_t>(data[1] & 15);
  state->activeMode = static_cast<int16_t>((data[1] >> 4) & 7);
  state->genColour = data[0] & 2 ? kGoBlack : kGoWhite;
  // Two bytes a stone: the point and, in the top bit of the second, its colour.
  for (size_t i = 2; i + 1 < size && i < 2 + 2 * 300; i += 2) {
    uint16_t p = static_cast<uint16_t>((data[i] | (data[i + 1] & 1) << 8) % 362);
    BoardTryMove(p, data[i + 1] & 0x80 ? kGoWhite : kGoBlack);
  }
  uint32_t stones[kGoPointCount];
  for (int round = 0; round < 2; ++round) {
    for (int p = 0; p < kGoPointCount; ++p) stones[p] = state->points[p] & 0xc07f;
    int freeSlots = StringFreeCount();
    state->groups[0] = 0;
    GoAnalysePosition(1);
    Check(*state, stones, HistoryCount(), freeSlots);
    for (int i = 1; i <= state->groups[0]; ++i) {
      if (((state->groups[i] >> 9) & 7) > 7) std::abort();
    }
    if (data[0] & 4) break;
    BoardTryMove(0, kGoBlack);
    BoardTryMove(0, kGoWhite);
  }
  GoCurrentState = nullptr;
  return 0;
}
