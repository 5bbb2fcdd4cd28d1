/*
 * Holds the engine's current-state pointer, null until set, the point-to-column and point-to-row
 * tables, and the colour conversion.
 */
#include "boardgame/go/gostate.h"

#include "boardgame/go/gopattern.h"

GoEngineState* GoCurrentState = nullptr;

const uint8_t GoColumnTable[kGoPointCount] = {
#define GO_ROW(r) 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19
    0,
    GO_ROW(1), GO_ROW(2), GO_ROW(3), GO_ROW(4), GO_ROW(5), GO_ROW(6), GO_ROW(7),
    GO_ROW(8), GO_ROW(9), GO_ROW(10), GO_ROW(11), GO_ROW(12), GO_ROW(13), GO_ROW(14),
    GO_ROW(15), GO_ROW(16), GO_ROW(17), GO_ROW(18), GO_ROW(19)
#undef GO_ROW
};

const uint8_t GoRowTable[kGoPointCount] = {
#define GO_ROW(r) r, r, r, r, r, r, r, r, r, r, r, r, r, r, r, r, r, r, r
    0,
    GO_ROW(1), GO_ROW(2), GO_ROW(3), GO_ROW(4), GO_ROW(5), GO_ROW(6), GO_ROW(7),
    GO_ROW(8), GO_ROW(9), GO_ROW(10), GO_ROW(11), GO_ROW(12), GO_ROW(13), GO_ROW(14),
    GO_ROW(15), GO_ROW(16), GO_ROW(17), GO_ROW(18), GO_ROW(19)
#undef GO_ROW
};

// Black 0x8000 gives 2 ^ 3 = 1, white 0x4000 gives 1 ^ 3 = 2, and off-board 0xc000 gives 0. Pass
// the colour bits alone, since higher point-word bits defeat the empty test.
int GoColourCode(uint32_t colour) {
  if (colour < 0x4000) return 0;
  return static_cast<int>(((colour >> 14) & 3) ^ 3);
}
