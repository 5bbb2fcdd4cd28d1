// Arbitrary positions read string by string: every status, every tactical
// move and the cache's invalidation, with the position checked unchanged
// after each reading.
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gostate.h"
#include "boardgame/go/gotactics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  GoEngineReset();
  auto state = std::make_unique<GoEngineState>();
  GoCurrentState = state.get();
  int boardSize = data[0] & 1 ? 19 : 9;
  BoardNewGame(boardSize);
  state->safeLibs = static_cast<uint16_t>(3 + (data[1] & 3));
  state->computeSide = data[1] & 4 ? kGoBlack : kGoWhite;
  // Two bytes a stone: the point and, in the top bit of the second, its colour.
  for (size_t i = 2; i + 1 < size && i < 2 + 2 * 300; i += 2) {
    uint16_t p = static_cast<uint16_t>((data[i] | (data[i + 1] & 1) << 8) % 362);
    BoardTryMove(p, data[i + 1] & 0x80 ? kGoWhite : kGoBlack);
  }
  int count = HistoryCount();
  uint32_t before[kGoPointCount];
  // Stones, link and owner marks stay; the link evaluation's considered mark
  // is a cache of the reading and may be left set.
  constexpr uint32_t kBoardBits = 0xff80 & ~kPwConsidered;
  for (int p = 0; p < kGoPointCount; ++p) before[p] = state->points[p] & kBoardBits;
  for (uint16_t p = 1; p <= 361; ++p) {
    uint32_t c = PointColour(p);
    if ((c != kGoBlack && c != kGoWhite) || StringHead(p) != p) continue;
    StringTacticalStatus(p);
    TacticalMoveFor(p, c ^ kGoOffBoard);
    if (HistoryCount() != count || state->readDepth != -1 || state->candDepth != 0) std::abort();
    for (int q = 0; q < kGoPointCount; ++q) {
      if ((state->points[q] & kBoardBits) != before[q]) std::abort();
    }
  }
  TacticalCacheInvalidate(static_cast<uint16_t>(data[size - 1] % 363));
  GoCurrentState = nullptr;
  return 0;
}
