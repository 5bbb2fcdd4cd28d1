#pragma once
// Pattern matcher: orientation tables, per-point edge and line codes, the
// current candidate list with its stack, anchors, the record scan over the
// pattern database and result compaction.
#include <cstddef>
#include <cstdint>

#include "boardgame/go/gostate.h"

// One database record: seven little-endian words. Header bits 0-5 position,
// 6-10 value, 30 control, 31 no outer test; a header of 0 ends the class.
// outer2 bits 0-11 and 12-23 hold the two conditions.
struct PatternRecord {
  uint32_t header;
  uint32_t inner0, inner1, inner2;
  uint32_t outer0, outer1, outer2;
};
static_assert(sizeof(PatternRecord) == 28);
static_assert(offsetof(PatternRecord, inner0) == 4);
static_assert(offsetof(PatternRecord, outer2) == 24);

constexpr uint32_t kPatControl = 1u << 30;
constexpr uint32_t kPatNoOuter = 1u << 31;
constexpr int kPatternClassCount = 102;

// Window words of one anchor and orientation: in every inner 3-bit group
// 4 is an own stone, 2 a stone of the other colour, 1 empty.
struct PatternWindow {
  uint32_t inner[3];
  uint32_t outer[3];
  uint16_t anchor;       // moved by conditions 25 and 31
  uint16_t savedAnchor;  // the anchor being matched
  bool outerReady;
};

// The database, generated from the pattern source at build time: per
// class its first record (class 0 and empty classes point at an end record).
extern const PatternRecord* const PatternClassTable[kPatternClassCount];
extern const uint8_t PatternClassFlags[kPatternClassCount];
// Replaces the database (tests); null restores the built one.
void PatternDatabaseOverride(const PatternRecord* const* table);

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
// Notes the points a move changed; their cells reach the line codes when
// PatternCodesFlush runs, which every window build does first.
void PatternCodesAfterMove();
void PatternCodesFlush();
// Refreshes the line codes a change of point p touches.
void PatternCodesRefreshAround(uint16_t p);
// A stone's colour bits put on or taken off a point outside a move, for a
// look at the position with that stone: the line codes follow, so the
// window's inner cells see what its outer ring and conditions see.
void PointColourAdd(uint16_t p, uint32_t bits);
void PointColourRemove(uint16_t p, uint32_t bits);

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
using PatternSeed = void (*)();
uint16_t PatternMatchWith(int cls, uint32_t colour, int mode, uint16_t* out, int limit,
                          PatternSeed seed);
int PatternResultsCompact(int mode, uint16_t* list);

// Window and record tests for the current patColour; the window becomes
// the state's current one.
void PatternWindowBuild(PatternWindow* w, uint16_t anchor, int orientation);
// The same for a match of class cls, but false (the window part-built) as
// soon as the window holds an inner cell every record of the class forbids.
bool PatternWindowBuildForClass(PatternWindow* w, uint16_t anchor, int orientation, int cls);
void PatternOuterRing();
bool PatternRecordFits(const PatternRecord& r);
bool PatternConditionHolds(uint32_t condition);
// Point of orientation-table entry n from the anchor in the current
// orientation; 1 when it falls off the grid.
uint16_t PatternCellPoint(int n);
