#pragma once
// Pattern matcher: orientation tables, per-point edge and line codes, the
// current candidate list with its stack, anchors and result compaction.
// The pattern database is not loaded yet: every class matches nothing.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Orientation o (1..8), entry n (0..63): cell offset byte, signed high nibble
// dx (columns), signed low nibble dy (rows, +1 one row up).
extern const uint8_t GoOrientationTable[8][64];
extern const uint8_t GoOrientationSelector[22];
extern const uint8_t GoDirectionSelectorTable[7][7];

// 3-bit cell code of a point: 4 black, 2 white, 1 empty, 0 off the board.
int PatternCellCode(uint16_t p);
uint16_t PatternCodeAt(uint16_t point, int orientation);
uint16_t LineCodeRow(uint16_t p);
uint16_t LineCodeColumn(uint16_t p);
void PatternCodesAfterMove();

// Current list.
void CandListPush(uint16_t* list, int limit);
void CandListPop();
void CandListAdd(uint16_t entry);
void CandListDropBelow(uint16_t* list, int v);

// Anchors.
void AnchorAdd(uint16_t point, int selector);
void AnchorAddAll(uint16_t point);
int PatternSelectorFor(uint16_t a, uint16_t b, uint16_t hint);
void AnchorAddToward(uint16_t a, uint16_t b, uint16_t hint);
void AnchorAddNeighbours(uint16_t p);

// Matching.
void PatternSelectClass(int cls, uint32_t colour);
uint16_t PatternMatchClass(int cls, uint32_t colour, int mode);
uint16_t PatternMatchAtPoint(uint16_t anchor, int cls, uint32_t colour, int mode, uint16_t* out,
                             int limit);
int PatternResultsCompact(int mode, uint16_t* list);
