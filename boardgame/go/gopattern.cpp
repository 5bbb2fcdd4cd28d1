/*
 * Matches shape records against the board around anchor points, in up to eight orientations, and
 * gathers the moves they propose. A caller makes a list current with CandListPush and fills it
 * with anchors; PatternMatchClass then turns that same list into proposals. Windows are put
 * together from line codes kept per point, and points changed by moves wait in a queue, so
 * PatternCodesFlush must run before a window is built. Record bits name what a window must not
 * hold: a record fits when no bit is shared, tested on inner cells, outer ring and conditions in
 * that order. Working state sits in the GoEngineState behind GoCurrentState.
 */
#include "boardgame/go/gopattern.h"

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopatoffsets.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

using Offset = PatOffset;
constexpr const PatOffset* kOrientation1 = kPatOrientation1;

// Orientations 1 to 4 keep rows as rows and flip signs; 5 to 8 exchange dx and dy. The step ahead
// (0, 1) thus becomes up, down, up, down, right, right, left, left, which kAhead in WindowBuild
// repeats as point steps, so the two must change together.
constexpr Offset Orient(Offset o, int orientation) {
  switch (orientation) {
    case 1: return {o.dx, o.dy};
    case 2: return {o.dx, static_cast<int8_t>(-o.dy)};
    case 3: return {static_cast<int8_t>(-o.dx), o.dy};
    case 4: return {static_cast<int8_t>(-o.dx), static_cast<int8_t>(-o.dy)};
    case 5: return {o.dy, static_cast<int8_t>(-o.dx)};
    case 6: return {o.dy, o.dx};
    case 7: return {static_cast<int8_t>(-o.dy), static_cast<int8_t>(-o.dx)};
    default: return {static_cast<int8_t>(-o.dy), o.dx};
  }
}

struct OrientationTables {
  uint8_t t[8][64];
};

constexpr OrientationTables MakeOrientationTables() {
  OrientationTables r{};
  for (int o = 1; o <= 8; ++o) {
    for (int n = 0; n < 64; ++n) {
      Offset v = Orient(kOrientation1[n], o);
      // Each offset lies in -4..4 and so fits a signed nibble, dx high and dy low: (-1, 2) packs
      // to 0xf2.
      r.t[o - 1][n] = static_cast<uint8_t>(((v.dx & 0xf) << 4) | (v.dy & 0xf));
    }
  }
  return r;
}

constexpr OrientationTables kTables = MakeOrientationTables();

// The cast to a signed byte makes the shift carry the sign: 0xf2 gives dx -1. OffsetDy first moves
// the low nibble to the top for the same reason, so 0x20 gives 2.
inline int OffsetDx(uint8_t b) { return static_cast<int8_t>(b) >> 4; }
inline int OffsetDy(uint8_t b) { return static_cast<int8_t>(static_cast<uint8_t>(b << 4)) >> 4; }

}  // namespace

const uint8_t GoOrientationTable[8][64] = {
#define GO_T(o)                                                                                  \
  {kTables.t[o][0],  kTables.t[o][1],  kTables.t[o][2],  kTables.t[o][3],  kTables.t[o][4],     \
   kTables.t[o][5],  kTables.t[o][6],  kTables.t[o][7],  kTables.t[o][8],  kTables.t[o][9],     \
   kTables.t[o][10], kTables.t[o][11], kTables.t[o][12], kTables.t[o][13], kTables.t[o][14],    \
   kTables.t[o][15], kTables.t[o][16], kTables.t[o][17], kTables.t[o][18], kTables.t[o][19],    \
   kTables.t[o][20], kTables.t[o][21], kTables.t[o][22], kTables.t[o][23], kTables.t[o][24],    \
   kTables.t[o][25], kTables.t[o][26], kTables.t[o][27], kTables.t[o][28], kTables.t[o][29],    \
   kTables.t[o][30], kTables.t[o][31], kTables.t[o][32], kTables.t[o][33], kTables.t[o][34],    \
   kTables.t[o][35], kTables.t[o][36], kTables.t[o][37], kTables.t[o][38], kTables.t[o][39],    \
   kTables.t[o][40], kTables.t[o][41], kTables.t[o][42], kTables.t[o][43], kTables.t[o][44],    \
   kTables.t[o][45], kTables.t[o][46], kTables.t[o][47], kTables.t[o][48], kTables.t[o][49],    \
   kTables.t[o][50], kTables.t[o][51], kTables.t[o][52], kTables.t[o][53], kTables.t[o][54],    \
   kTables.t[o][55], kTables.t[o][56], kTables.t[o][57], kTables.t[o][58], kTables.t[o][59],    \
   kTables.t[o][60], kTables.t[o][61], kTables.t[o][62], kTables.t[o][63]}
    GO_T(0), GO_T(1), GO_T(2), GO_T(3), GO_T(4), GO_T(5), GO_T(6), GO_T(7)
#undef GO_T
};

// Low nibble the first orientation, high nibble the second; a high nibble h
// above 8 stands for h - 6 down to 1.
const uint8_t GoOrientationSelector[22] = {0xd8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                           0x08, 0x13, 0x61, 0x42, 0x25, 0x38, 0x74, 0x56,
                                           0x87, 0x21, 0x43, 0x75, 0x86, 0x94};

// Rows dy -3..3, columns dx -3..3.
const uint8_t GoDirectionSelectorTable[7][7] = {
    {14, 4, 4, 11, 2, 2, 12},   {7, 14, 4, 11, 2, 12, 5},  {7, 7, 14, 11, 12, 5, 5},
    {16, 16, 16, 0, 15, 15, 15}, {8, 8, 13, 9, 10, 6, 6},  {8, 13, 3, 9, 1, 10, 6},
    {13, 3, 3, 9, 1, 1, 10}};

// ---- Cell, edge and line codes ----

int PatternCellCode(uint16_t p) {
  // Each state has a bit of its own, so a mask can forbid several at once, such as 6 for a stone
  // of either colour. Off the board the code is 0, which no mask can hit.
  if (p == 0) return 0;
  switch (S().points[p] & kPwColour) {
    case kGoBlack: return 4;
    case kGoWhite: return 2;
    case 0: return 1;
    default: return 0;
  }
}

// Sets bit 15 - j for each edge probe j that falls outside the board; stones play no part. In
// orientation 1, an anchor mid-way along row 1 of a 19 by 19 board loses probes 6, 7, 8 and 14,
// the ones below it, giving 0x0382.
uint16_t PatternCodeAt(uint16_t point, int orientation) {
  const GoEngineState& s = S();
  int col = s.columnOf[point];
  int row = s.rowOf[point];
  int n = s.boardSize;
  uint16_t code = 0;
  for (int j = 0; j < 16; ++j) {
    uint8_t b = GoOrientationTable[orientation - 1][48 + j];
    int c = col + OffsetDx(b);
    int r = row + OffsetDy(b);
    if (c < 1 || c > n || r < 1 || r > n) code |= static_cast<uint16_t>(1u << (15 - j));
  }
  return code;
}

namespace {

// Cell codes by the colour bits of a point word: empty, white, black, off.
constexpr uint8_t kCellCodeOfColour[4] = {1, 2, 4, 0};

inline uint16_t CellCodeAt(const GoEngineState& s, int q) {
  return q == 0 ? 0 : kCellCodeOfColour[(s.points[q] >> 14) & 3];
}

// The steps of the board's neighbour functions, without their scratch word:
// line codes are rebuilt for every changed point of every trial move.
inline int LeftOf(const GoEngineState& s, int p) {
  // Points are numbered 19 to a row at any board size, so the column decides whether p - 1 is
  // still in the same row. Point 0 stands for no point and gives 0 again.
  return p != 0 && p < kGoPointCount && s.columnOf[p] != 1 ? p - 1 : 0;
}
inline int RightOf(const GoEngineState& s, int p) {
  return p != 0 && p < kGoPointCount - 1 && s.columnOf[p] != s.boardSize ? p + 1 : 0;
}
inline int AboveOf(const GoEngineState& s, int p) { return p != 0 && p + 19 <= s.lastPoint ? p + 19 : 0; }
inline int BelowOf(int p) { return p >= 20 ? p - 19 : 0; }

// Five cells of three bits each: p at bit 13, then one side's near and far cell at 10 and 7, the
// other side's at 4 and 1; bit 0 stays clear. A black p with an empty a1 and nothing else on the
// board gives 0x8400.
inline uint16_t LineCode(const GoEngineState& s, int p, int a1, int a2, int b1, int b2) {
  return static_cast<uint16_t>(CellCodeAt(s, p) << 13 | CellCodeAt(s, a1) << 10 | CellCodeAt(s, a2) << 7 |
                               CellCodeAt(s, b1) << 4 | CellCodeAt(s, b2) << 1);
}

}  // namespace

uint16_t LineCodeRow(uint16_t p) {
  const GoEngineState& s = S();
  int l1 = LeftOf(s, p);
  int r1 = RightOf(s, p);
  return LineCode(s, p, l1, l1 ? LeftOf(s, l1) : 0, r1, r1 ? RightOf(s, r1) : 0);
}

uint16_t LineCodeColumn(uint16_t p) {
  const GoEngineState& s = S();
  int u1 = AboveOf(s, p);
  int d1 = BelowOf(p);
  return LineCode(s, p, u1, u1 ? AboveOf(s, u1) : 0, d1, d1 ? BelowOf(d1) : 0);
}

// To be called after the word of p has been changed, since the new cell is read from the board
// here.
void PatternCodesRefreshAround(uint16_t p) {
  GoEngineState& s = S();
  if (!PointOnBoard(p)) return;
  // Only p's cell changed: its three bits are rewritten in the codes of the
  // points up to two away on its row and column, at the place each code
  // reads p from (a row code reads left first, a column code up first).
  // The codes around stay what LineCodeRow and LineCodeColumn would give.
  const int n = s.boardSize;
  const int col = s.columnOf[p];
  const int rowOfP = s.rowOf[p];
  const uint16_t cell = CellCodeAt(s, p);
  // By k = -2..2 for the point p + k (row) or p + 19k (column).
  static constexpr int kRowShift[5] = {1, 4, 13, 10, 7};
  // The point one to the right of p (k = 1) sees p as its near left cell, so its row code takes
  // the cell at bit 10. The point one above p sees it as its near lower cell, at bit 4 of its
  // column code.
  static constexpr int kColumnShift[5] = {7, 10, 13, 4, 1};
  // Every point whose column and row are within the board is on it.
  const int rowFrom = col > 2 ? -2 : 1 - col;
  // The range is clipped because p + k beyond an edge would name a point of another row or one off
  // the board. In column 2 of a 9 by 9 board, k runs from -1 to 2.
  const int rowTo = n - col < 2 ? n - col : 2;
  for (int k = rowFrom; k <= rowTo; ++k) {
    uint16_t& c = s.lineCodeRow[p + k];
    const int shift = kRowShift[k + 2];
    c = static_cast<uint16_t>((c & ~(7u << shift)) | cell << shift);
  }
  const int columnFrom = rowOfP > 2 ? -2 : 1 - rowOfP;
  const int columnTo = n - rowOfP < 2 ? n - rowOfP : 2;
  for (int k = columnFrom; k <= columnTo; ++k) {
    uint16_t& c = s.lineCodeColumn[p + 19 * k];
    const int shift = kColumnShift[k + 2];
    c = static_cast<uint16_t>((c & ~(7u << shift)) | cell << shift);
  }
}

// Taking a fresh stamp on every change, in PointColourRemove too, means that a board put back to
// its old look still has a new stamp. Line codes are patched at once here rather than queued.
void PointColourAdd(uint16_t p, uint32_t bits) {
  S().boardStamp = ++S().stampCounter;
  if (bits) ++S().virtualStones;
  S().points[p] |= bits;
  PatternCodesRefreshAround(p);
}

void PointColourRemove(uint16_t p, uint32_t bits) {
  S().boardStamp = ++S().stampCounter;
  // The count stops at 0, so a removal without a matching add can't wrap it round.
  if (bits && S().virtualStones) --S().virtualStones;
  S().points[p] &= ~bits;
  PatternCodesRefreshAround(p);
}

// Only queues the changed points; the line codes stay stale until PatternCodesFlush. The
// codePending flag keeps a point from being queued twice when several moves touch it between
// flushes.
void PatternCodesAfterMove() {
  GoEngineState& s = S();
  for (int i = 1; i <= s.changed[0]; ++i) {
    const uint16_t p = s.changed[i] & 0x1ff;
    if (p < kGoPointCount && !s.codePending[p]) {
      s.codePending[p] = 1;
      s.codesPending[s.codesPendingCount++] = p;
    }
  }
}

// Brings the codes up to date with the board as it stands now, not move by move: a stone placed
// and taken back between two flushes costs one comparison and no rewrite.
void PatternCodesFlush() {
  GoEngineState& s = S();
  for (int i = 0; i < s.codesPendingCount; ++i) {
    const uint16_t p = s.codesPending[i];
    s.codePending[p] = 0;
    // A point's cell is written into all the codes around it at once: when
    // its own row code holds the cell (a trial stone taken back), so do they.
    if (((s.lineCodeRow[p] >> 13) & 7) != CellCodeAt(s, p)) PatternCodesRefreshAround(p);
  }
  s.codesPendingCount = 0;
}

// ---- Current list ----

void CandListPush(uint16_t* list, int limit) {
  GoEngineState& s = S();
  // Depth goes up before the save, so slot 0 is unused and saved levels are 1 to 11. Deeper pushes
  // leave the current list and limit alone, and CandListPop skips the restore for them, which
  // keeps pushes and pops paired.
  ++s.candDepth;
  if (s.candDepth > 11) return;  // counted only
  s.candStackList[s.candDepth] = s.candCurrent;
  s.candStackLimit[s.candDepth] = s.candLimit;
  s.candCurrent = list;
  // A limit of 0 keeps both the entries already in the list and the limit in force, so a list
  // filled beforehand can be made current.
  if (limit != 0) {
    list[0] = 0;
    s.candLimit = static_cast<uint16_t>(limit);
  }
}

void CandListPop() {
  GoEngineState& s = S();
  if (s.candDepth == 0) return;
  if (s.candDepth <= 11) {
    s.candCurrent = s.candStackList[s.candDepth];
    s.candLimit = s.candStackLimit[s.candDepth];
  }
  --s.candDepth;
}

void CandListAdd(uint16_t entry) {
  GoEngineState& s = S();
  if (s.candCurrent) ListAddUnique(entry, s.candCurrent, s.candLimit);
}

// Bits 10 to 14 of an entry hold its value. The last entry fills the gap, so order is not kept,
// and i stays put because the entry moved in is still untested: values 3, 9, 5 with v = 6 drop 3,
// then 5, and leave 9.
void CandListDropBelow(uint16_t* list, int v) {
  int i = 1;
  while (i <= list[0]) {
    if (((list[i] >> 10) & 31) < v) {
      list[i] = list[list[0]];
      --list[0];
    } else {
      ++i;
    }
  }
}

// ---- Anchors ----

void AnchorAdd(uint16_t point, int selector) {
  GoEngineState& s = S();
  if (s.candCurrent) {
    // An anchor entry holds the point in bits 0 to 8 and the selector from bit 9. The top bit
    // stays clear, which is how PatternMatchClass tells an anchor still to be matched from a
    // proposal.
    ListPushBounded(static_cast<uint16_t>(point | (selector << 9)), s.candCurrent, s.candLimit);
  }
}

// The bare point carries selector 0, whose byte 0xd8 stands for all eight orientations.
void AnchorAddAll(uint16_t point) { CandListAdd(point); }

// Gives the selector for windows at a from the direction between a and b, or 10000 when either is
// off the point table or they lie more than three apart in column or row. AnchorAddToward adds
// nothing in that case.
int PatternSelectorFor(uint16_t a, uint16_t b, uint16_t hint) {
  // A side's step can lead off the point table on a small board (below its
  // first row): nothing is anchored there, and such a hint says nothing.
  if (a >= kGoPointCount || b >= kGoPointCount) return 10000;
  if (hint >= kGoPointCount) hint = 0;
  int dx = ColumnDiff(b, a);
  int dy = RowDiff(b, a);
  if (dx < -3 || dx > 3 || dy < -3 || dy > 3) return 10000;
  int sel = GoDirectionSelectorTable[dy + 3][dx + 3];
  uint8_t byte = GoOrientationSelector[sel];
  int second = byte >> 4;
  if (hint != 0 && second >= 1 && second <= 8) {
    // The sign of the cross product tells on which side of the line through a and b the hint lies,
    // and that picks one orientation of the pair. Selectors 1 to 8 each stand for the orientation
    // of the same number, so an orientation can be returned as a selector. A hint on the line
    // gives 0 and keeps both.
    int cross = ColumnDiff(hint, a) * RowDiff(b, a) - ColumnDiff(b, a) * RowDiff(hint, a);
    if (cross < 0) return byte & 15;
    if (cross > 0) return second;
  }
  return sel;
}

void AnchorAddToward(uint16_t a, uint16_t b, uint16_t hint) {
  int sel = PatternSelectorFor(a, b, hint);
  if (sel != 10000) AnchorAdd(a, sel);
}

// Anchors the empty, unvisited neighbours of p with windows that look away from p. For the
// neighbour above, the row difference 1 reads selector 9, byte 0x13: orientations 3 and 1, which
// both look up.
void AnchorAddNeighbours(uint16_t p) {
  static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
  const GoEngineState& s = S();
  for (uint16_t m : kSteps) {
    uint16_t n = PointStep(p, m);
    if (n == 0 || !PointOnBoard(n)) continue;
    if (s.points[n] & (kPwColour | kPwVisited)) continue;
    // One step away, with no hint to weigh: the direction table's selector.
    AnchorAdd(n, GoDirectionSelectorTable[s.rowOf[n] - s.rowOf[p] + 3][s.columnOf[n] - s.columnOf[p] + 3]);
  }
}

// ---- Matching ----

const uint8_t PatternClassFlags[kPatternClassCount] = {
#define F1 0x01
    // 0-9
    F1, F1, F1, F1, 0x00, F1, F1, 0x41, F1, 0x00,
    // 10-19
    F1, F1, F1, 0x41, 0x41, F1, F1, F1, F1, F1,
    // 20-29
    F1, F1, F1, F1, F1, 0x00, F1, F1, F1, F1,
    // 30-39
    F1, F1, F1, F1, F1, F1, F1, F1, F1, 0x00,
    // 40-49
    F1, F1, 0x41, 0x41, 0x41, 0x41, 0x41, 0x02, F1, F1,
    // 50-59
    F1, F1, F1, F1, F1, F1, F1, F1, F1, 0x00,
    // 60-69
    F1, F1, F1, F1, F1, F1, F1, F1, F1, F1,
    // 70-79
    0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, F1, F1,
    // 80-89
    F1, F1, 0x41, 0x41, 0x41, 0x41, 0x41, F1, 0x41, F1,
    // 90-99
    0x02, F1, 0x41, 0x41, 0x41, 0x41, 0x41, F1, F1, F1,
    // 100-101
    F1, F1
#undef F1
};

namespace {

// Null means the built-in PatternClassTable. The pointer is kept, so a table passed to
// PatternDatabaseOverride must stay alive while it is in use.
const PatternRecord* const* g_database = nullptr;
constexpr PatternRecord kEndRecord{};

// A class number out of range or without records yields the end record, so scans stop at once and
// need no null test.
const PatternRecord* ClassRecords(int cls) {
  if (cls <= 0 || cls >= kPatternClassCount) return &kEndRecord;
  const PatternRecord* const* table = g_database ? g_database : PatternClassTable;
  return table[cls] ? table[cls] : &kEndRecord;
}

// Exchanges the 4 and 2 bits of every 3-bit group from bit 2 up.
constexpr uint32_t GroupBits(int shift) {
  uint32_t m = 0;
  for (int b = 2; b <= 29; b += 3) m |= 1u << (b + shift);
  return m;
}
constexpr uint32_t kMidBits = GroupBits(1);
constexpr uint32_t kTopBits = GroupBits(2);
// Turns black and white bits into own and other ones: after the swap for white, the top bit of a
// group means an own stone whichever side is being matched. The empty bit is left alone.
inline uint32_t SwapColours(uint32_t w) {
  return (w & ~(kMidBits | kTopBits)) | (w & kMidBits) << 1 | (w & kTopBits) >> 1;
}

// Exchanges the two sides of a line code.
inline uint32_t MirrorLine(uint32_t c) {
  // The centre cell keeps its place; near cells trade bits 10 and 4, far cells bits 7 and 1, all
  // six places apart.
  return (c & 0xe001) | (c & 0x1c00) >> 6 | (c & 0x0070) << 6 | (c & 0x0380) >> 6 |
         (c & 0x000e) << 6;
}

// Point at offset byte b from a, 0 when it leaves the board.
uint16_t OffsetPoint(uint16_t a, uint8_t b) {
  const GoEngineState& s = S();
  int c = s.columnOf[a] + OffsetDx(b);
  int r = s.rowOf[a] + OffsetDy(b);
  if (c < 1 || c > 19 || r < 1 || r > 19) return 0;
  uint16_t p = static_cast<uint16_t>(c + 19 * (r - 1));
  // The grid test above is for 19 by 19 at any size; the rest of a smaller board is known by its
  // off-board colour.
  return (s.points[p] & kPwColour) == kGoOffBoard ? 0 : p;
}

PatternWindow& W() { return *S().patWindow; }

// Counts from savedAnchor, not anchor, because conditions may move anchor to another point while
// the window still stands where it was built.
uint16_t CellOnBoard(int n) { return OffsetPoint(W().savedAnchor, S().orientTable[n]); }

uint32_t AreaBit(uint32_t colour) {
  return colour == kGoBlack ? kPwBlackTerritory : kPwWhiteTerritory;
}

// No string of the colour next to p is in atari, single-stone snapbacks
// excepted.
bool NoneInAtari(uint16_t p, uint32_t colour) {
  static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
  for (uint16_t m : kSteps) {
    uint16_t n = PointStep(p, m);
    if (n == 0 || (S().points[n] & kPwColour) != colour) continue;
    if (StringLiberties(n) != 1) continue;
    if (!StringIsMulti(n) && SnapbackTest(n)) continue;
    return false;
  }
  return true;
}

// Walks across the anchor-to-cell direction: the first stone or link mark
// met decides.
bool OwnSideWall(uint16_t p) {
  const GoEngineState& s = S();
  uint16_t a = W().savedAnchor;
  int dx = ColumnDiff(p, a);
  int dy = RowDiff(p, a);
  bool sideways = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
  uint16_t first = sideways ? 0x000f : 0x0f00;
  uint16_t second = sideways ? 0x00f0 : 0xf000;
  uint32_t own = ColourOwnMask(s.patColour);
  uint32_t other = ColourOwnMask(s.patColour ^ kGoOffBoard);
  const uint16_t ways[2] = {first, second};
  for (uint16_t m : ways) {
    uint16_t q = p;
    for (int step = 0; step < 6; ++step) {
      q = PointStep(q, m);
      // Running off the board ends this way only, and the other is still tried. Meeting the other
      // side's stone or mark first ends the whole test with false.
      if (q == 0) break;
      uint32_t w = s.points[q];
      if (w & own) return true;
      if (w & other) return false;
    }
  }
  return false;
}

// A stone at p answers by its own group. For an empty point without a link mark, each of the eight
// points around is traced to its nearest own stone, and one belonging to a group other than the
// anchor's is enough.
bool OtherGroupNear(uint16_t p) {
  const GoEngineState& s = S();
  int anchorGroup = GroupIndex(W().savedAnchor);
  uint32_t w = s.points[p];
  if (w & kPwColour) return GroupIndex(p) != anchorGroup;
  if (w & kPwLinkMarks) return false;
  static constexpr uint16_t kAround[8] = {0x000f, 0x0f00, 0x00f0, 0xf000,
                                          0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};
  uint32_t other = s.patColour ^ kGoOffBoard;
  for (uint16_t m : kAround) {
    uint16_t n = PointStep(p, m);
    if (n == 0 || (S().points[n] & kPwColour) == other) continue;
    if (DistanceMapDistance(n, s.patColour) >= 63) continue;
    if (GroupIndex(DistanceMapNearest(n, s.patColour)) != anchorGroup) return true;
  }
  return false;
}

// Operation 27: whether an own stone at p makes a sound extension of the
// one own string beside it.
bool ExtendsSoundly(uint16_t p) {
  GoEngineState& s = S();
  uint32_t own = s.patColour;
  int after = 0;
  LookaheadEnter();
  if (BoardPlaceStone(p, own) != kGoNoPoint) {
    // A capture counts as 120 liberties, more than any string on a board of this kind is likely to
    // have, so it fails the comparison with libs below. The undo comes before the string is read,
    // so libs describes the board without the trial stone.
    after = s.capturedCount > 0 ? 120 : StringLiberties(p);
    BoardUndoStone();
  }
  LookaheadLeave();
  uint16_t head = NeighbourStringHead(p, own);
  if (head == 0 || head == kGoNoPoint) return false;
  int libs = StringLiberties(head);
  if (after > libs) return false;
  static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
  bool otherTouches = false;
  for (uint16_t m : kSteps) {
    uint16_t e = PointStep(head, m);
    if (e == 0) continue;
    uint32_t c = s.points[e] & kPwColour;
    if (c == (own ^ kGoOffBoard)) otherTouches = true;
    if (c != 0) continue;
    bool room = false;
    for (uint16_t m2 : kSteps) {
      uint16_t f = PointStep(e, m2);
      if (f != 0 && (s.points[f] & kPwColour) == 0) room = true;
    }
    if (!room) return false;
  }
  // With 3 liberties before, 4 after was refused above, 2 is accepted here, and 3 is accepted only
  // if no stone of the other side touches the head stone.
  if (after < libs) return true;
  return !otherTouches;
}

// Counts the liberties of p's string that are marked as territory of its own colour; fewer than
// two holds.
int FewAreaLiberties(uint16_t p) {
  GoEngineState& s = S();
  uint16_t libs[kGoPointCount + 2];
  StringLibertyList(p, libs, kGoPointCount + 1);
  uint32_t bit = AreaBit(s.points[p] & kPwColour);
  int n = 0;
  for (int i = 1; i <= libs[0]; ++i) {
    if (s.points[libs[i]] & bit) ++n;
  }
  return n < 2;
}

// Counts strings, not stones: two neighbours sharing a head count once. With four neighbours at
// most, the heads array can't overflow.
int StringsTouching(uint16_t p, uint32_t colour) {
  static constexpr uint16_t kSteps[4] = {0x000f, 0x0f00, 0x00f0, 0xf000};
  uint16_t heads[4];
  int n = 0;
  for (uint16_t m : kSteps) {
    uint16_t q = PointStep(p, m);
    if (q == 0 || (S().points[q] & kPwColour) != colour) continue;
    uint16_t h = StringHead(q);
    bool seen = false;
    for (int i = 0; i < n; ++i) seen = seen || heads[i] == h;
    if (!seen) heads[n++] = h;
  }
  return n;
}

}  // namespace

// Selects the records and colour but builds no window. The colour must be set before WindowBuild,
// which swaps colours by it.
void PatternSelectClass(int cls, uint32_t colour) {
  GoEngineState& s = S();
  s.patClass = static_cast<uint16_t>(cls);
  s.patColour = colour;
  s.patRecords = ClassRecords(cls);
}


namespace {

// Per class, the inner bits every one of its records forbids: a window
// holding one of them fits no record of the class.
struct ClassInnerMask {
  uint32_t m[3];
};
ClassInnerMask g_classMasks[kPatternClassCount];
const PatternRecord* const* g_masksFor = nullptr;
bool g_masksReady = false;

// Masks are worked out for all classes at once and kept until the table changes. Records edited in
// place need a PatternDatabaseOverride call, since the pointer test alone wouldn't notice.
const ClassInnerMask& ClassMask(int cls) {
  const PatternRecord* const* table = g_database ? g_database : PatternClassTable;
  if (!g_masksReady || g_masksFor != table) {
    for (int c = 0; c < kPatternClassCount; ++c) {
      // Starting from all ones, each record's AND leaves the bits common to all: 0110 and 0011
      // leave 0010. A class without records keeps all ones, so any set bit rejects the window.
      ClassInnerMask m{{~0u, ~0u, ~0u}};
      for (const PatternRecord* r = ClassRecords(c); r->header != 0; ++r) {
        m.m[0] &= r->inner0;
        m.m[1] &= r->inner1;
        m.m[2] &= r->inner2;
      }
      g_classMasks[c] = m;
    }
    g_masksFor = table;
    g_masksReady = true;
  }
  return g_classMasks[cls > 0 && cls < kPatternClassCount ? cls : 0];
}

// Builds the window; with a mask, stops as soon as a built word holds one
// of its bits (false, the window part-built). The lines ahead (1, 3, 4) and
// the line behind (2) are d, 2d, 3d and -d from the anchor, where the board
// has room.
inline bool WindowBuild(PatternWindow* w, uint16_t a, int o, const ClassInnerMask* mask) {
  GoEngineState& s = S();
  s.patWindow = w;
  s.orientIndex = static_cast<uint16_t>(o);
  s.orientTable = GoOrientationTable[o - 1];
  // By orientation: the step ahead, and whether the line codes read mirrored.
  static constexpr int8_t kAhead[8] = {19, -19, 19, -19, 1, 1, -1, -1};
  static constexpr bool kMirror[8] = {false, false, true, true, false, true, false, true};
  const int d = kAhead[o - 1];
  const bool mirror = kMirror[o - 1];
  const int n = s.boardSize;
  const int at = o <= 4 ? s.rowOf[a] : s.columnOf[a];
  // Lines available on each side of the anchor. In orientation 2 with the anchor on row 3, two
  // lines are ahead, so the third reads as 0 and its codes are never fetched from outside the
  // board.
  const int ahead = d > 0 ? n - at : at - 1;
  const int behind = d > 0 ? at - 1 : n - at;
  const uint16_t* codes = o <= 4 ? s.lineCodeRow : s.lineCodeColumn;
  const bool white = s.patColour == kGoWhite;
  // Kept in registers and stored once: small stores read back as wider
  // words stall the load.
  auto line = [&](bool room, int q) -> uint32_t {
    uint32_t c = room ? codes[q] : 0;
    return mirror ? MirrorLine(c) : c;
  };
  auto colours = [&](uint32_t v) { return white ? SwapColours(v) : v; };
  // The mask clears the top group, which would hold the anchor's own cell; the window has no cell
  // for it. The near cell of the anchor's line lands at bit 26, where PatInnerBase puts cell 0.
  const uint32_t i0 = colours((line(true, a) << 16 | line(ahead >= 1, a + d) << 1) & 0x1fffffffu);
  if (mask && (i0 & mask->m[0])) return false;
  const uint32_t i1 = colours(line(behind >= 1, a - d) << 16 | line(ahead >= 2, a + 2 * d) << 1);
  // Only the line goes through the colour swap. The low 16 bits are edge bits, not cell groups,
  // and swapping them would garble them.
  const uint32_t i2 = colours(line(ahead >= 3, a + 3 * d) << 16) | s.patternCodes[o - 1][a];
  if (mask && ((i1 & mask->m[1]) | (i2 & mask->m[2]))) return false;
  w->inner[0] = i0;
  w->inner[1] = i1;
  w->inner[2] = i2;
  w->anchor = a;
  w->savedAnchor = a;
  w->outerReady = false;
  return true;
}

}  // namespace

// The engine state keeps the pointer to w afterwards, and conditions and the outer ring read
// through it, so w must outlive their use.
void PatternWindowBuild(PatternWindow* w, uint16_t a, int o) {
  PatternCodesFlush();
  WindowBuild(w, a, o, nullptr);
}

bool PatternWindowBuildForClass(PatternWindow* w, uint16_t a, int o, int cls) {
  PatternCodesFlush();
  return WindowBuild(w, a, o, &ClassMask(cls));
}

// Clearing the flag forces new masks even when the same address is passed again with other
// contents.
void PatternDatabaseOverride(const PatternRecord* const* table) {
  g_database = table;
  g_masksReady = false;
}

void PatternOuterRing() {
  GoEngineState& s = S();
  PatternWindow& w = W();
  uint32_t own = 0, other = 0, empty = 0;
  for (int j = 0; j < 24; ++j) {
    uint16_t p = CellOnBoard(24 + j);
    // The off-board colour shares a bit with both stone colours, so such cells must be skipped
    // here; they stay clear in all three sets and break no record.
    if (p == 0) continue;
    uint32_t word = s.points[p];
    uint32_t bit = 1u << (23 - j);
    if (word & s.patColour) {
      own |= bit;
    } else if (word & kPwColour) {
      other |= bit;
    } else {
      empty |= bit;
    }
  }
  // The three 24-bit sets are laid end to end over the words. Ring cell 10 held by the other side
  // is bit 13 of its set and lands at bit 29 of word 1, as PatRingBit gives it.
  w.outer[0] = own << 8 | other >> 16;
  w.outer[1] = other << 16 | empty >> 8;
  w.outer[2] = empty << 24;
  w.outerReady = true;
}

uint16_t PatternCellPoint(int n) {
  const GoEngineState& s = S();
  uint16_t a = W().savedAnchor;
  uint8_t b = s.orientTable[n & 63];
  int c = s.columnOf[a] + OffsetDx(b);
  int r = s.rowOf[a] + OffsetDy(b);
  if (c < 1 || c > 19 || r < 1 || r > 19) return 1;
  return static_cast<uint16_t>(c + 19 * (r - 1));
}

// Bits 0 to 5 name a cell and bits 6 to 11 a test: 133 is cell 5 with test 2, a stone with at most
// two liberties. Cells 39 and 34 compare the test number with the parameters instead, and 46 is
// the anchor itself. Some tests also write state, so the order of a record's two conditions
// matters.
bool PatternConditionHolds(uint32_t condition) {
  GoEngineState& s = S();
  int cell = condition & 63;
  int op = (condition >> 6) & 63;
  if (cell == 39) return op == s.patParamValue;
  if (cell == 34) return (s.patParamFlags & op) == op;
  uint16_t p = cell == 46 ? W().savedAnchor : CellOnBoard(cell);
  if (p == 0) return false;
  uint32_t own = s.patColour;
  uint32_t other = own ^ kGoOffBoard;
  uint32_t word = s.points[p];
  bool stone = (word & kPwColour) != 0;
  switch (op) {
    case 0: case 1: case 2: case 3: case 4: return stone && StringLiberties(p) <= op;
    case 5: case 6: case 7: case 8: return stone && StringLiberties(p) > op - 4;
    case 9: {
      int st = GroupStatus(p);
      return st >= 2 && st <= 5;
    }
    case 10: return TryMoveLibs(p, own) < 2;
    case 11: return PointEdgeLine(p) == 1;
    case 12: return PointEdgeLine(p) != 1;
    case 13: return OwnSideWall(p);
    case 14: return DistanceMapDistance(p, own) < 7;
    case 15: return TryMoveLibs(p, other) < 2;
    case 16: return (word & kPwTerritory) == 0;
    case 17: return PointHeldFor(p);
    case 18: return (word & AreaBit(own)) != 0;
    case 19: return (word & AreaBit(other)) != 0;
    case 20: return DistanceMapDistance(p, other) > 5;
    case 21: return GroupStatus(p) >= 6;
    case 22: return DistanceMapDistance(p, own) > 5;
    case 23: return DiagonalEyeTest(p);
    case 25: {
      if (!stone || StringLiberties(p) != 1) return false;
      // A stone that has just taken a ko can't be retaken at once, so it doesn't count as
      // capturable. Otherwise the window's anchor moves to the last liberty, which a record with
      // position 0 then proposes.
      uint16_t last = HistoryLastWord();
      if (IsKoCapture(last) && (last & 0x1ff) == p) return false;
      W().anchor = StringFirstLiberty(p);
      return true;
    }
    case 26: return NoneInAtari(p, own);
    case 27: return ExtendsSoundly(p);
    case 28: return StringsTouching(p, own) >= 2;
    // Of two points that name each other, this holds only from the lower-numbered one, so a
    // symmetric shape isn't taken from both ends.
    case 29: return W().savedAnchor < p;
    case 30: return OtherGroupNear(p);
    case 31:
      if (!stone || StringLiberties(p) >= 5) return false;
      W().anchor = p;
      return true;
    case 32: s.patParamValue = p; return true;
    case 33: return NoneInAtari(p, other);
    case 34: return stone && FewAreaLiberties(p);
    default: return false;  // 24 never; 35 and above name nothing
  }
}

namespace {

// The tests after the inner cells: the outer ring, then the conditions.
inline bool FitsBeyondInner(const PatternRecord& r, PatternWindow& w) {
  if (!(r.header & kPatNoOuter)) {
    // The ring is gathered for the first record that needs it and shared by the later records of
    // the same window.
    if (!w.outerReady) PatternOuterRing();
    if ((r.outer0 & w.outer[0]) || (r.outer1 & w.outer[1]) ||
        (r.outer2 & 0xff000000u & w.outer[2])) {
      return false;
    }
  }
  // A record whose conditions fail leaves the anchor where it was.
  w.anchor = w.savedAnchor;
  // The low 24 bits of outer2 hold two 12-bit conditions. A zero first condition means none at
  // all; the second is then not looked at.
  uint32_t first = r.outer2 & 0xfff;
  if (first == 0) return true;
  if (!PatternConditionHolds(first)) return false;
  uint32_t second = (r.outer2 >> 12) & 0xfff;
  return second == 0 || PatternConditionHolds(second);
}

}  // namespace

// Tests one record against the window last built, which must be complete.
bool PatternRecordFits(const PatternRecord& r) {
  PatternWindow& w = W();
  if ((r.inner0 & w.inner[0]) || (r.inner1 & w.inner[1]) || (r.inner2 & w.inner[2])) return false;
  return FitsBeyondInner(r, w);
}

namespace {

void MergeProposal(uint16_t entry) {
  GoEngineState& s = S();
  uint16_t* list = s.candCurrent;
  int i = ListFind(entry, list);
  if (i == 0) {
    CandListAdd(entry);
    return;
  }
  // Classes of this kind use the value as a set of flags: proposals of 4 and 2 for the same point
  // join to 6 instead of the larger winning.
  if ((PatternClassFlags[s.patClass % kPatternClassCount] & 15) == 2) {
    list[i] = static_cast<uint16_t>(list[i] | entry);
    return;
  }
  int v = (entry >> 10) & 31;
  int old = (list[i] >> 10) & 31;
  // Otherwise the higher value wins, and a plain 15 replaces what is there, even a veto for that
  // point.
  if (v > old || (v == 15 && !(entry & 0x200))) list[i] = entry;
}

// Scans the class's records against the current window.
void PatternMatchRecords() {
  GoEngineState& s = S();
  PatternWindow& w = W();
  uint8_t flags = PatternClassFlags[s.patClass % kPatternClassCount];
  const PatternRecord* r = s.patRecords;
  for (;;) {
    const PatternRecord& rec = *r;
    if (rec.header == 0) return;
    ++r;
    // Most records fail on the inner cells alone: test those here first.
    if ((rec.inner0 & w.inner[0]) | (rec.inner1 & w.inner[1]) | (rec.inner2 & w.inner[2])) continue;
    if (!FitsBeyondInner(rec, w)) continue;
    int pos = rec.header & 63;
    int v = (rec.header >> 6) & 31;
    bool control = (rec.header & kPatControl) != 0;
    // A control record that fits steers the scan: position 0 ends it, position 3 skips the next
    // two records, and 1 skips none. With value 15 it falls through and becomes a veto on its
    // point.
    if (control && v != 15) {
      if (pos == 0) return;
      // Never past the end record, whatever the count says.
      for (int k = 1; k < pos && r->header != 0; ++k) ++r;
      continue;
    }
    if (v == 0) return;
    uint16_t point;
    if (pos == 0) {
      // The anchor may have been moved by a condition; it is put back once read.
      point = w.anchor;
      w.anchor = w.savedAnchor;
    } else {
      point = CellOnBoard(pos - 1);
    }
    // A proposal off the board (a record without its edge probes) is dropped.
    if (point == 0 || !PointOnBoard(point)) continue;
    // The forbidden list counts only while candForbiddenMove still equals history[0]; otherwise it
    // is ignored.
    if (s.candForbiddenMove != 0 && s.candForbiddenMove == s.history[0] &&
        ListFind(point, s.candForbidden)) {
      continue;
    }
    // A plain value of 15 passes the exclusions gathered for this anchor; lower values and further
    // vetoes don't.
    if (ListFind(point, s.patExcluded) && (v < 15 || control)) continue;
    // In classes with a high flag nibble, a move left with one liberty or none is excluded, so
    // later records can't propose it either. Value 15 is exempt.
    if ((flags >> 4) != 0 && v < 15 && TryMoveLibs(point, s.patColour) <= 1) {
      ListAddUnique(point, s.patExcluded, 11);
      continue;
    }
    MergeProposal(static_cast<uint16_t>(point | v << 10 | 0x8000 | (control ? 0x200 : 0)));
    if (control) {
      ListAddUnique(point, s.patExcluded, 11);
      continue;
    }
    // One proposal ends the scan of this orientation only; the anchor's other orientations are
    // still tried. Records dropped above and vetoes don't end it.
    if ((flags & 15) == 1) return;
  }
}

void PatternScanOrientation(uint16_t anchor, int o, const ClassInnerMask* mask) {
  // Most windows fit no record: those skip the rest of the window and the scan.
  if (WindowBuild(S().patWindow, anchor, o, mask)) PatternMatchRecords();
}

void PatternMatchAnchor(int i, const ClassInnerMask* mask) {
  GoEngineState& s = S();
  uint16_t* list = s.candCurrent;
  uint16_t e = list[i];
  uint16_t anchor = e & 0x1ff;
  int sel = (e >> 9) & 31;
  if (sel >= 22) sel = 0;
  uint8_t b = GoOrientationSelector[sel];
  // Exclusions are cleared per anchor, not per orientation, so a veto found in one orientation
  // also binds the ones scanned after it.
  s.patExcluded[0] = 0;
  // The entry is marked as done with value 0, which PatternResultsCompact drops, so an anchor is
  // not mistaken for a proposed move.
  list[i] = static_cast<uint16_t>(anchor | 0x8000);
  if (!PointOnBoard(anchor)) return;
  PatternScanOrientation(anchor, b & 15, mask);
  int second = b >> 4;
  if (second >= 1 && second <= 8) {
    PatternScanOrientation(anchor, second, mask);
  } else if (second > 8) {
    // For 0xd8 orientation 8 has been scanned above and 7 down to 1 follow; for 0x94 it is 4, then
    // 3 down to 1.
    for (int o = second - 6; o >= 1; --o) PatternScanOrientation(anchor, o, mask);
  }
}

}  // namespace

// The current list is both input and output: anchors go in, and what remains after compaction are
// proposals with the point in bits 0 to 8 and the value from bit 10. Returns the first entry, or 0
// when there is none or no list is current.
uint16_t PatternMatchClass(int cls, uint32_t colour, int mode) {
  GoEngineState& s = S();
  uint16_t* list = s.candCurrent;
  if (!list) return 0;
  // Matching may run inside another match's caller; keep its selection.
  uint16_t savedClass = s.patClass;
  uint32_t savedColour = s.patColour;
  const PatternRecord* savedRecords = s.patRecords;
  PatternWindow* savedWindow = s.patWindow;
  const uint8_t* savedTable = s.orientTable;
  uint16_t savedIndex = s.orientIndex;

  int n = list[0];
  // One flush serves all the windows below, so tests run while matching must take back any stone
  // they try.
  PatternCodesFlush();
  PatternSelectClass(cls, colour);
  PatternWindow window{};
  s.patWindow = &window;
  const ClassInnerMask* mask = &ClassMask(cls);
  for (int i = 1; i <= n; ++i) {
    if (!(list[i] & 0x8000)) PatternMatchAnchor(i, mask);
  }
  PatternResultsCompact(mode, list);

  s.patClass = savedClass;
  s.patColour = savedColour;
  s.patRecords = savedRecords;
  // The window lives on this call's stack, so the old pointer has to be back in the state before
  // returning.
  s.patWindow = savedWindow;
  s.orientTable = savedTable;
  s.orientIndex = savedIndex;
  return list[0] ? list[1] : 0;
}

// The anchor may carry a selector in bits 9 to 13; a bare point is tried in all eight
// orientations.
uint16_t PatternMatchAtPoint(uint16_t anchor, int cls, uint32_t colour, int mode, uint16_t* out,
                             int limit) {
  CandListPush(out, limit);
  AnchorAdd(anchor & 0x1ff, (anchor >> 9) & 31);
  uint16_t r = PatternMatchClass(cls, colour, mode);
  CandListPop();
  return r;
}

// The seed runs after the push, so the anchors it adds land in out. Without a seed, a limit of 0
// matches the anchors the caller has already put there.
uint16_t PatternMatchWith(int cls, uint32_t colour, int mode, uint16_t* out, int limit,
                          PatternSeed seed) {
  CandListPush(out, limit);
  if (seed) seed();
  uint16_t r = PatternMatchClass(cls, colour, mode);
  CandListPop();
  return r;
}

// Takes two passes, because a veto may stand later in the list than the proposal it strikes. Kept
// entries are written over the list itself, which is sound since out never passes i. Value 15
// survives a veto.
int PatternResultsCompact(int mode, uint16_t* list) {
  GoEngineState& s = S();
  s.patVetoList[0] = 0;
  int n = list[0];
  for (int i = 1; i <= n; ++i) {
    if (list[i] & 0x200) ListPushBounded(list[i] & 0x1ff, s.patVetoList, 49);
  }
  int out = 0;
  int best = 0;
  for (int i = 1; i <= n; ++i) {
    uint16_t e = list[i];
    if (e & 0x200) continue;
    int v = (e >> 10) & 31;
    if (v == 0) continue;
    if (v != 15 && ListFind(e & 0x1ff, s.patVetoList)) continue;
    if (mode > 0) {
      if (v > best) {
        // A better value trims the kept entries to mode - 1 before it is added; equal values are
        // then added without limit. Mode 1 with values 3, 5, 5, 4 on different points keeps both
        // fives; mode 0 keeps every value.
        if (out > mode - 1) out = mode - 1;
        best = v;
      } else if (v < best) {
        continue;
      }
    }
    int found = 0;
    for (int j = 1; j <= out; ++j) {
      if (((list[j] ^ e) & 0x1ff) == 0) {
        found = j;
        break;
      }
    }
    if (found) {
      // Both entries share point and flag bits here, so comparing whole words compares their
      // values.
      if (e > list[found]) list[found] = e;
    } else {
      list[++out] = e;
    }
  }
  list[0] = static_cast<uint16_t>(out);
  if (out == 0) list[1] = 0;
  return out;
}
