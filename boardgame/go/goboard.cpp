/*
 * Provides the board primitives: geometry on a grid 19 wide, walks over points and lists, flood
 * fill, new-game setup, the analysis snapshot and the lookahead counters. All of it works on the
 * single state behind GoCurrentState, so BoardNewGame has to set the size and the column and row
 * tables before the geometry is usable. Walks hand a callback the point as its argument and the
 * point's word in scratchWord. Lists keep their count in cell 0 and their entries from cell 1. The
 * kPwVisited bit in the point words is a shared temporary mark, which whoever sets it must clear
 * again.
 */
#include "boardgame/go/goboard.h"

#include <cstring>

#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "shell/timer.h"

namespace {

inline GoEngineState& S() { return *GoCurrentState; }

// Off-board points carry exactly the colour bits 0xc000.
inline bool OffWord(uint32_t w) { return (w & kPwColour) == kGoOffBoard; }

// Relies on scratchWord already holding the word of q. The callers get this by passing the step
// call as the argument, so it runs before the body. A callback may therefore overwrite
// scratchWord, because the next step loads it again.
inline bool Visit(uint16_t q, GoCallback fn) {
  if (q == 0 || OffWord(S().scratchWord)) return false;
  fn(q);
  return true;
}

// With want true, one bit of the mask is enough for a visit; with want false, no bit of it may be
// set. A zero mask thus visits nothing when want is true, unlike in BoardForEachPointMatching,
// where zero means no filter.
inline bool VisitIf(uint16_t q, GoCallback fn, uint32_t mask, bool want) {
  if (q == 0 || OffWord(S().scratchWord)) return false;
  if (((S().scratchWord & mask) != 0) != want) return false;
  fn(q);
  return true;
}

// Each mask joins two straight direction masks: 0x0f0f is 0x000f (+19) with 0x0f00 (+1), giving
// +20.
constexpr uint16_t kDiagonalMasks[4] = {0x0f0f, 0xf00f, 0x0ff0, 0xf0f0};  // +20 +18 -18 -20

}  // namespace

// ---- Steps and geometry ----

uint16_t PointFromXY(int x, int y) {
  // Rows are always 19 apart, even on a smaller board. Column 3, row 4 gives 3 + 76 - 19 = 60, and
  // 0 stands for no point.
  int n = S().boardSize;
  if (x < 1 || x > n || y < 1 || y > n) return 0;
  return static_cast<uint16_t>(x + 19 * y - 19);
}

namespace {
int LineOf(int k) {
  const GoEngineState& s = S();
  return k > s.midLine ? s.boardSize - k + 1 : k;
}
}  // namespace

int PointEdgeLine(uint16_t p) {
  int c = LineOf(S().columnOf[p]);
  int r = LineOf(S().rowOf[p]);
  return c < r ? c : r;
}

int PointEdgeLineMax(uint16_t p) {
  int c = LineOf(S().columnOf[p]);
  int r = LineOf(S().rowOf[p]);
  return c > r ? c : r;
}

int ColumnDiff(uint16_t a, uint16_t b) { return S().columnOf[a] - S().columnOf[b]; }
int RowDiff(uint16_t a, uint16_t b) { return S().rowOf[a] - S().rowOf[b]; }

// Zero means that the three points lie on one line, and the sign tells on which side of the line
// from a to b the point d lies. With a at (1,1), b at (3,1) and d at (1,3) the result is 0 * 0 - 2
// * 2 = -4.
int CrossProduct(uint16_t a, uint16_t b, uint16_t d) {
  return ColumnDiff(d, a) * RowDiff(b, a) - ColumnDiff(b, a) * RowDiff(d, a);
}

// Steps along the longer of the two distances. A tie goes to the column step, and two equal points
// give -1, so callers that need a real direction must pass different points.
int StepToward(uint16_t a, uint16_t b) {
  int dc = ColumnDiff(b, a);
  int dr = RowDiff(b, a);
  int adc = dc < 0 ? -dc : dc;
  int adr = dr < 0 ? -dr : dr;
  if (adr > adc) return dr > 0 ? 19 : -19;
  return dc > 0 ? 1 : -1;
}

// Continues the line from b through a by one step: a = 60 and b = 59 give the offset 1 and so the
// point 61. It needs a and b to touch, straight or diagonally, since other offsets fall into the
// default direction.
uint16_t PointBeyond(uint16_t a, uint16_t b) { return PointStep(a, DirMaskFromOffset(a - b)); }

uint16_t DirMaskFromOffset(int d) {
  switch (d) {
    case 1: return 0x0f00;
    case 18: return 0xf00f;
    case 19: return 0x000f;
    case 20: return 0x0f0f;
    case -20: return 0xf0f0;
    case -19: return 0x00f0;
    case -18: return 0x0ff0;
    // Meant for -1, but every offset not listed above ends here too.
    default: return 0xf000;
  }
}

uint16_t DirMaskReverse(uint16_t m) {
  uint16_t r = 0;
  if (m & 0xf000) r |= 0x0f00;
  if (m & 0x0f00) r |= 0xf000;
  if (m & 0x00f0) r |= 0x000f;
  if (m & 0x000f) r |= 0x00f0;
  return r;
}

// Straight steps turn a quarter in one sense: 1, 19, -1, -19 and back to 1. Diagonal steps turn
// only an eighth the same way, onto a straight step, such as 20 to 19 or 18 to -1.
int DirMaskTurn(int d) {
  switch (d) {
    case 1:
    case 20: return 19;
    case 18:
    case 19: return -1;
    case -20:
    case -1: return -19;
    default: return 1;
  }
}

// Bits 9 to 11 of the word index the table: the values 0 to 3 are the straight steps, 4 to 7 the
// diagonal ones.
int DirOffsetFromBits(uint32_t w) {
  static constexpr int kOffsets[8] = {1, 19, -1, -19, 20, 18, -20, -18};
  return kOffsets[(w >> 9) & 7];
}

// Points one apart must also share a row: 19 and 20 lie on opposite edges.
int AreAdjacent(uint16_t a, uint16_t b) {
  if (a == 0 || b == 0 || a >= kGoPointCount || b >= kGoPointCount) return 0;
  int d = a > b ? a - b : b - a;
  if (d == 19) return 1;
  return d == 1 && S().rowOf[a] == S().rowOf[b] ? 1 : 0;
}

// ---- Iterators ----

void ForEachNeighbour(uint16_t p, GoCallback fn) {
  Visit(PointAbove(p), fn);
  Visit(PointRight(p), fn);
  Visit(PointBelow(p), fn);
  Visit(PointLeft(p), fn);
}

void ForEachNeighbourMatching(uint16_t p, GoCallback fn, uint32_t mask) {
  VisitIf(PointAbove(p), fn, mask, true);
  VisitIf(PointRight(p), fn, mask, true);
  VisitIf(PointBelow(p), fn, mask, true);
  VisitIf(PointLeft(p), fn, mask, true);
}

void ForEachNeighbourWithout(uint16_t p, GoCallback fn, uint32_t mask) {
  VisitIf(PointAbove(p), fn, mask, false);
  VisitIf(PointRight(p), fn, mask, false);
  VisitIf(PointBelow(p), fn, mask, false);
  VisitIf(PointLeft(p), fn, mask, false);
}

// The number belongs to the direction, not to the count of visits, so a neighbour beyond the edge
// leaves a gap. The old iterIndex comes back at the end, which lets this run inside another
// indexed walk.
void ForEachNeighbourNumbered(uint16_t p, GoCallback fn) {
  uint16_t saved = S().iterIndex;
  S().iterIndex = 1;
  Visit(PointAbove(p), fn);
  S().iterIndex = 2;
  Visit(PointRight(p), fn);
  S().iterIndex = 3;
  Visit(PointBelow(p), fn);
  S().iterIndex = 4;
  Visit(PointLeft(p), fn);
  S().iterIndex = saved;
}

void ForEachDiagonal(uint16_t p, GoCallback fn) {
  for (uint16_t m : kDiagonalMasks) Visit(PointStep(p, m), fn);
}

void ForEachDiagonalMatching(uint16_t p, GoCallback fn, uint32_t mask) {
  for (uint16_t m : kDiagonalMasks) VisitIf(PointStep(p, m), fn, mask, true);
}

void ForEachDiagonalWithout(uint16_t p, GoCallback fn, uint32_t mask) {
  for (uint16_t m : kDiagonalMasks) VisitIf(PointStep(p, m), fn, mask, false);
}

void ForEachAround(uint16_t p, GoCallback fn) {
  ForEachNeighbour(p, fn);
  ForEachDiagonal(p, fn);
}

// PointReach puts the word of p itself into scratchWord, where Visit looks for it.
void ForEachAroundSelf(uint16_t p, GoCallback fn) {
  Visit(PointReach(p), fn);
  ForEachAround(p, fn);
}

void ForEachAroundMatching(uint16_t p, GoCallback fn, uint32_t mask) {
  ForEachNeighbourMatching(p, fn, mask);
  ForEachDiagonalMatching(p, fn, mask);
}

// Covers up to twelve points: the four that lie two steps away in a straight line, and the two
// beside each of them, a knight's move from p.
void ForEachFarPoint(uint16_t p, GoCallback fn, uint32_t mask) {
  struct Far {
    uint16_t dir, side1, side2;
  };
  static constexpr Far kFar[4] = {
      {0x000f, 0x0f00, 0xf000}, {0x00f0, 0x0f00, 0xf000},
      {0x0f00, 0x000f, 0x00f0}, {0xf000, 0x000f, 0x00f0}};
  for (const Far& f : kFar) {
    uint16_t one = PointStep(p, f.dir);
    if (one == 0) continue;
    uint16_t two = PointStep(one, f.dir);
    if (two == 0) continue;
    // VisitIf judges by scratchWord, which must hold the word of this point here. The side steps
    // below load their own words.
    PointReach(two);
    VisitIf(two, fn, mask, true);
    VisitIf(PointStep(two, f.side1), fn, mask, true);
    VisitIf(PointStep(two, f.side2), fn, mask, true);
  }
}

void BoardForEachPoint(GoCallback fn) { BoardForEachPointMatching(fn, 0); }

void BoardForEachPointMatching(GoCallback fn, uint32_t mask) {
  uint16_t saved = S().iterIndex;
  // Runs in ascending point order and reads each word only when its turn comes, so changes a
  // callback makes to later points are seen.
  for (uint16_t q = 1; q < kGoPointCount; ++q) {
    uint32_t w = S().points[q];
    if (OffWord(w)) continue;
    if (mask != 0 && (w & mask) == 0) continue;
    S().iterIndex = q;
    S().scratchWord = w;
    fn(q);
  }
  S().iterIndex = saved;
}

void BoardForEachRow(GoCallback fn) {
  int n = S().boardSize;
  // Goes from the highest row down and from left to right within a row. Unlike BoardForEachPoint
  // it leaves iterIndex alone.
  for (int row = n; row >= 1; --row) {
    for (int col = 1; col <= n; ++col) {
      uint16_t q = PointFromXY(col, row);
      PointReach(q);
      fn(q);
    }
  }
}

void ListForEach(uint16_t* list, GoCallback fn) {
  // The count is read again on each pass, so entries the callback appends are visited too. Only
  // the low nine bits of an entry are the point, while the callback receives the entry with its
  // upper bits.
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t e = list[i];
    S().scratchWord = S().points[e & 0x1ff];
    fn(e);
  }
}

void ListForEachMatching(uint16_t* list, GoCallback fn, uint32_t mask) {
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t e = list[i];
    uint32_t w = S().points[e & 0x1ff];
    if ((w & mask) == 0) continue;
    S().scratchWord = w;
    fn(e);
  }
}

void ListForEachWithout(uint16_t* list, GoCallback fn, uint32_t mask) {
  for (int i = 1; i <= list[0]; ++i) {
    uint16_t e = list[i];
    uint32_t w = S().points[e & 0x1ff];
    if ((w & mask) != 0) continue;
    S().scratchWord = w;
    fn(e);
  }
}

// Counts whatever fn adds to cbCount2, so fn must be CountCall2 or a callback that raises the same
// counter. The caller's own value is put back, which allows nested counts.
int ListCount(uint16_t* list, GoCallback fn, uint32_t mask) {
  uint16_t saved = S().cbCount2;
  S().cbCount2 = 0;
  if (mask == 0) {
    ListForEach(list, fn);
  } else {
    ListForEachMatching(list, fn, mask);
  }
  int n = S().cbCount2;
  S().cbCount2 = saved;
  return n;
}

void ListForEachIndexed(uint16_t* list, GoCallback fn) {
  uint16_t savedIndex = S().iterIndex;
  uint16_t* savedList = S().iterList;
  // Setting iterList and iterIndex lets the callback replace the entry being visited through
  // ListSetCurrent.
  for (uint16_t i = 1; i <= list[0]; ++i) {
    S().iterList = list;
    S().iterIndex = i;
    S().scratchWord = S().points[list[i] & 0x1ff];
    fn(list[i]);
  }
  S().iterIndex = savedIndex;
  S().iterList = savedList;
}

void ListFilter(uint16_t* list, GoCallback fn) {
  uint16_t savedIndex = S().iterIndex;
  uint16_t* savedList = S().iterList;
  uint16_t i = 1;
  while (i <= list[0]) {
    S().iterList = list;
    S().iterIndex = i;
    S().scratchWord = S().points[list[i] & 0x1ff];
    // A nonzero result removes the entry. The last entry moves into the gap and i stays put, so
    // the moved entry is tested next; the order of the list is not kept.
    if (fn(list[i])) {
      list[i] = list[list[0]];
      --list[0];
    } else {
      ++i;
    }
  }
  S().iterIndex = savedIndex;
  S().iterList = savedList;
}

int CountCall(uint32_t) {
  ++S().cbCount;
  return 0;
}

int CountCall2(uint32_t) {
  ++S().cbCount2;
  return 0;
}

void ListSetCurrent(uint16_t point) {
  // Meant to be called directly from a callback of ListForEachIndexed or ListFilter. The board
  // walk and the numbered neighbour walk change iterIndex but not iterList, so within them this
  // would write to a different cell of the outer list.
  if (S().iterList) S().iterList[S().iterIndex] = point;
}

// ---- Lists ----

void ListInitOne(uint16_t value, uint16_t* list) {
  list[0] = 1;
  list[1] = value;
}

// Compares all sixteen bits, so the same point with different upper bits does not match. Returns
// the position from 1, or 0 if absent.
int ListFindExact(uint16_t value, const uint16_t* list) {
  for (int i = 1; i <= list[0]; ++i) {
    if (list[i] == value) return i;
  }
  return 0;
}

int ListPush(uint16_t value, uint16_t* list) {
  // There is no limit check, so the caller must make sure that the list has room for one more
  // entry.
  list[++list[0]] = value;
  return list[0];
}


int ListAddUnique(uint16_t point, uint16_t* list, int limit) {
  if (ListFind(point, list)) return 0;
  return ListPushBounded(point, list, limit);
}

int ListAddUniqueExact(uint16_t value, uint16_t* list, int limit) {
  if (value == 0 || ListFindExact(value, list)) return 0;
  return ListPushBounded(value, list, limit);
}

void ListAddAllUnique(const uint16_t* source, uint16_t* list, int limit) {
  for (int i = 1; i <= source[0]; ++i) ListAddUnique(source[i], list, limit);
}

// The visited bit replaces a search through the list. It is set only after the push succeeded, so
// a full list leaves the point unmarked. The marks stay until the caller clears them, for example
// with ListUnmarkAll.
int ListPushMark(uint16_t point, uint16_t* list, int limit) {
  uint32_t& w = S().points[point & 0x1ff];
  if (w & kPwVisited) return 0;
  if (!ListPushBounded(point, list, limit)) return 0;
  w |= kPwVisited;
  return 1;
}

uint16_t ListPop(uint16_t* list) {
  // An empty list yields 0, which cannot be told from a stored 0.
  if (list[0] == 0) return 0;
  return list[list[0]--];
}

uint16_t ListMax(const uint16_t* list) {
  uint16_t m = 0;
  for (int i = 1; i <= list[0]; ++i) {
    if (list[i] > m) m = list[i];
  }
  return m;
}

void ListRemoveAll(const uint16_t* remove, uint16_t* list) {
  int i = 1;
  while (i <= list[0]) {
    if (ListFind(list[i], remove)) {
      list[i] = list[list[0]];
      --list[0];
    } else {
      ++i;
    }
  }
}

int ListsIntersect(const uint16_t* a, const uint16_t* b) {
  for (int i = 1; i <= a[0]; ++i) {
    if (ListFind(a[i], b)) return 1;
  }
  return 0;
}

// Gives the first cell behind the last entry. After FloodFill this is the count cell of the string
// heads: with three region points it is cell 4.
uint16_t* ListAfter(uint16_t* list) { return list + list[0] + 1; }

// FloodFill stores the boundary downwards from cell 363 and puts the count below the last entry.
// Two boundary points fill cells 363 and 362, the count goes into 361 = 363 - 2, and from there it
// reads as an ordinary list, last found first.
uint16_t* FillBoundary(FillList* fill) { return fill->cell + 363 - fill->cell[364]; }

// The mask names the bits to keep, so clearing a bit takes its complement.
void ListAndAll(const uint16_t* list, uint32_t mask) {
  for (int i = 1; i <= list[0]; ++i) S().points[list[i] & 0x1ff] &= mask;
}

void ListOrAll(const uint16_t* list, uint32_t bits) {
  for (int i = 1; i <= list[0]; ++i) S().points[list[i] & 0x1ff] |= bits;
}

void ListMarkAll(const uint16_t* list) { ListOrAll(list, kPwVisited); }
void ListUnmarkAll(const uint16_t* list) { ListAndAll(list, ~kPwVisited); }
void PointMark(uint16_t point) { S().points[point & 0x1ff] |= kPwVisited; }
void PointUnmark(uint16_t point) { S().points[point & 0x1ff] &= ~kPwVisited; }

// Each pass leaves the smallest remaining entry at position k. The entries 2, 5, 3 become 3, 5, 2
// and then 5, 3, 2. Whole entries are compared, including their upper bits.
void ListSortDescending(uint16_t* list) {
  for (int k = list[0]; k >= 2; --k) {
    for (int i = k - 1; i >= 1; --i) {
      if (list[i] < list[k]) {
        uint16_t t = list[i];
        list[i] = list[k];
        list[k] = t;
      }
    }
  }
}

// ---- History ----

uint16_t HistoryPrevMove() {
  const uint16_t* h = S().history;
  return h[0] >= 2 ? (h[h[0] - 1] & 0x1ff) : 0;
}

uint16_t HistoryNextPoint() {
  const uint16_t* h = S().history;
  // Reads the cell just past the count, which may still hold an earlier entry. BoardNewGame clears
  // cell 1 so that a fresh game gives 0 here.
  return h[0] < kGoHistoryMoves ? (h[h[0] + 1] & 0x1ff) : 0;
}


uint32_t SideToMove() {
  if (S().history[0] == 0) return kGoBlack;
  // Flipping both colour bits turns one colour into the other, provided the last history word
  // carries exactly one of them.
  return (HistoryLastWord() & kPwColour) ^ kGoOffBoard;
}

bool IsSideToMove(uint16_t p) { return PointColour(p) == SideToMove(); }

// Does nothing if no more than n moves are on the board. n must not be negative, as the count
// cannot fall below 0.
void UndoToCount(int n) {
  while (S().history[0] > n) BoardUndoMove();
}

// ---- Random ----

int GoRandom() { return GameRand(); }

int PickRandomCandidate(int n) {
  if (S().deterministic || n < 2) return 1;
  // Draws 0 to 31 and reduces it below n, so n should not exceed 32 if every candidate is to have
  // a chance. The lower ones may be slightly favoured: for n = 3 the chances are 11, 11 and 10 in
  // 32. The result counts from 1, like list positions.
  int r = GoRandom() & 31;
  while (r >= n) r -= n;
  return r + 1;
}

// ---- New game ----

void BoardNewGame(int size) {
  GoEngineState& s = S();
  // The grid is 19 wide; anything larger would leave it.
  int n = (size <= 0 || size > 19) ? 19 : size;
  s.computeSide = 0;
  s.safeLibs = 4;
  // The tables and boardSize must be in place before the PointFromXY call and the off-board test
  // below, which read them.
  s.columnOf = GoColumnTable;
  s.rowOf = GoRowTable;
  s.boardSize = static_cast<uint16_t>(n);
  s.lastPoint = PointFromXY(n, n);
  s.midLine = static_cast<uint16_t>((n + 1) / 2);
  s.centrePoint = static_cast<uint16_t>((s.lastPoint + 1) / 2);
  s.lastRowStart = static_cast<uint16_t>(s.lastPoint - n + 1);

  s.history[0] = 0;
  s.history[1] = 0;
  s.undoLogTop = 0;
  s.undoLogging = 0;
  s.guessedFrom = 0;
  s.virtualStones = 0;
  // The counter is not reset here, so the new board gets a stamp of its own instead of repeating
  // the previous game's.
  s.boardStamp = ++s.stampCounter;
  s.groups[0] = 0;
  s.sideRecords[0] = 0;
  s.movesAtCompute = 0;
  s.readDepth = -1;
  LookaheadReset();
  s.capturedWhite = 0;
  s.capturedBlack = 0;
  s.evalBlack = 0;
  s.evalWhite = 0;
  s.scoreBlack = 0;
  s.scoreBalance500 = 0;
  s.scoreWhite = s.komi;
  s.activeMode = -1;
  for (int i = 0; i <= 18; ++i) s.suggested[i] = 0;
  s.changed[0] = 0;
  s.regionSticky = 0;
  s.regionStored = 0;
  // A snapshot of the previous game must never be restored into this one.
  AnalysisForget();

  for (int p = 0; p < kGoPointCount; ++p) {
    s.lastSent[p] = 0x00ffffff;
    s.distBlack[p] = kGoDistNone;
    s.distWhite[p] = kGoDistNone;
    s.tactResult[p] = 0;
    s.tactWindow[p] = 0;
    s.reportMark[p] = 0;
    s.points[p] = (s.columnOf[p] > n || s.rowOf[p] > n) ? kGoOffBoard : 0;
    s.lineCodeRow[p] = 0;
    s.lineCodeColumn[p] = 0;
    s.codePending[p] = 0;
    // Chains the string entries into a free list, each one naming the next: entry 1 holds 2 plus
    // the free flag, and so on up to 127, which names 128.
    if (p < 128) s.strings[p] = static_cast<uint16_t>(kGoStringFree + p + 1);
  }
  // A second loop, so that the words of all points, including the off-board ones, are set before a
  // code is computed from the board.
  for (int p = 1; p < kGoPointCount; ++p) {
    bool on = !OffWord(s.points[p]);
    for (int o = 0; o < 8; ++o) {
      s.patternCodes[o][p] = on ? PatternCodeAt(static_cast<uint16_t>(p), o + 1) : 0;
    }
    if (on) {
      s.lineCodeRow[p] = LineCodeRow(static_cast<uint16_t>(p));
      s.lineCodeColumn[p] = LineCodeColumn(static_cast<uint16_t>(p));
    }
  }
  for (int o = 0; o < 8; ++o) s.patternCodes[o][0] = 0;
  s.codesPendingCount = 0;
  // Entry 0 is the head of the free list and names entry 1 as the first free one; entry 128 names
  // no successor and ends the chain. This has to follow the loop above, which also writes entry 0.
  s.strings[0] = 1;
  s.strings[128] = kGoStringFree;
  std::memset(s.stringExact, 0, sizeof s.stringExact);
}

// ---- Flood fill ----

namespace {

// FillCollect's sorting of a neighbour n whose word is w: the boundary, the
// head of a string of the other kind, or the region itself.
inline void CollectPoint(GoEngineState& s, uint16_t n, uint32_t w) {
  if ((w & s.cbCount3) == 0) {
    *s.fillBack-- = n;
    s.points[n] |= kPwVisited;
  } else if ((w & s.fillMatch) == 0) {
    // The string table gives the head point in its low nine bits. Marking the head makes a string
    // count once, however many of its stones touch the region.
    uint16_t h = s.strings[w & kPwStringIndex] & 0x1ff;
    if (!(s.points[h] & kPwVisited)) {
      *s.fillOther++ = h;
      s.points[h] |= kPwVisited;
    }
  } else {
    *s.fillFront++ = n;
    s.points[n] |= kPwVisited;
  }
}

// The fill's loop with FillCollect as the callback, in the same order and
// with the same trace (the last step's word in scratchWord), kept in locals:
// strings are refilled on every trial move of the reader.
void CollectLoop(GoEngineState& s, uint16_t& highest) {
  uint32_t* points = s.points;
  const uint32_t stop = s.cbCount3;
  const uint32_t match = s.fillMatch;
  const int lastPoint = s.lastPoint;
  const int size = s.boardSize;
  const uint8_t* column = s.columnOf;
  uint16_t* front = s.fillFront;
  uint16_t* back = s.fillBack;
  uint16_t* other = s.fillOther;
  uint16_t* cursor = s.fillCursor;
  uint32_t lastWord = s.scratchWord;
  uint16_t lastPointFilled = s.fillPoint;
  // Takes 0 for a neighbour that does not exist and then clears the traced word. A point is marked
  // as it is stored, so it enters only one of region and boundary, and the two together hold at
  // most 361 points.
  auto step = [&](int n) {
    if (n == 0) {
      lastWord = 0;
      return;
    }
    uint32_t w = points[n];
    lastWord = w;
    if ((w & kPwColour) == kGoOffBoard || (w & kPwVisited)) return;
    if ((w & stop) == 0) {
      *back-- = static_cast<uint16_t>(n);
      points[n] = w | kPwVisited;
    } else if ((w & match) == 0) {
      uint16_t h = s.strings[w & kPwStringIndex] & 0x1ff;
      if (!(points[h] & kPwVisited)) {
        *other++ = h;
        points[h] |= kPwVisited;
      }
    } else {
      *front++ = static_cast<uint16_t>(n);
      points[n] = w | kPwVisited;
    }
  };
  // The front grows while the cursor follows, so the region is filled breadth first and the loop
  // ends when no new point is left to expand.
  while (cursor < front) {
    int q = *cursor++;
    if (q > highest) highest = static_cast<uint16_t>(q);
    lastPointFilled = static_cast<uint16_t>(q);
    step(q != 0 && q + 19 <= lastPoint ? q + 19 : 0);
    // Without the column test the step would wrap into the next row: on size 19, point 19 is the
    // end of row 1 and point 20 the start of row 2.
    step(q != 0 && q < kGoPointCount - 1 && column[q] != size ? q + 1 : 0);
    step(q >= 20 ? q - 19 : 0);
    step(q != 0 && q < kGoPointCount && column[q] != 1 ? q - 1 : 0);
  }
  s.fillFront = front;
  s.fillBack = back;
  s.fillOther = other;
  s.fillCursor = cursor;
  s.scratchWord = lastWord;
  s.fillPoint = lastPointFilled;
}

}  // namespace

// Fills from start, which joins the region without being tested. Other points already marked on
// entry are passed over. The result is the highest point number in the region; the lists stay in
// fill.
uint16_t FloodFill(uint16_t start, FillList* fill, uint32_t match, uint32_t other, GoCallback fn) {
  GoEngineState& s = S();
  uint16_t* cell = fill->cell;
  cell[0] = 0;
  cell[364] = 0;
  cell[363] = 0;
  // One buffer takes three lists: the region grows up from cell 1, the boundary down from 363, and
  // the string heads up from 365. These state fields are not saved, so a callback must not start
  // another fill.
  s.fillFront = cell + 1;
  s.fillBack = cell + 363;
  s.fillOther = cell + 365;
  s.fillMatch = match;
  s.cbCount3 = match | other;

  *s.fillFront++ = start;
  s.points[start] |= kPwVisited;
  uint16_t highest = start;
  s.fillCursor = cell + 1;
  if (fn == FillCollect) {
    CollectLoop(s, highest);
  } else {
    while (s.fillCursor < s.fillFront) {
      uint16_t q = *s.fillCursor++;
      if (q > highest) highest = q;
      // Tells the callback from which region point the neighbour was reached.
      s.fillPoint = q;
      ForEachNeighbourWithout(q, fn, kPwVisited);
    }
  }

  int regionCount = static_cast<int>(s.fillFront - (cell + 1));
  cell[0] = static_cast<uint16_t>(regionCount);
  // The marks served only to avoid duplicates. They are removed from all three lists, or the next
  // fill would skip these points.
  for (int i = 1; i <= regionCount; ++i) s.points[cell[i]] &= ~kPwVisited;

  // With no boundary the count 0 lands in cell 363 itself, so FillBoundary still returns a valid
  // empty list.
  int boundaryCount = static_cast<int>((cell + 363) - s.fillBack);
  *s.fillBack = static_cast<uint16_t>(boundaryCount);
  cell[364] = static_cast<uint16_t>(boundaryCount);
  for (int i = 0; i < boundaryCount; ++i) s.points[cell[363 - i]] &= ~kPwVisited;

  int otherCount = static_cast<int>(s.fillOther - (cell + 365));
  // Moves the heads from their working area to directly behind the region, where ListAfter finds
  // them.
  uint16_t* heads = cell + regionCount + 1;
  heads[0] = static_cast<uint16_t>(otherCount);
  for (int i = 0; i < otherCount; ++i) {
    uint16_t h = cell[365 + i];
    heads[i + 1] = h;
    s.points[h] &= ~kPwVisited;
  }
  return highest;
}

int FillCollect(uint32_t point) {
  GoEngineState& s = S();
  CollectPoint(s, static_cast<uint16_t>(point & 0x1ff), s.scratchWord);
  return 0;
}

// Collects empty points as the region and the heads of adjoining strings of either colour. It
// ignores the match and other masks and never adds to the boundary, so that list stays empty.
int FillEmptyCollect(uint32_t point) {
  GoEngineState& s = S();
  uint16_t n = static_cast<uint16_t>(point & 0x1ff);
  uint32_t w = s.scratchWord;
  if ((w & kPwColour) == 0) {
    *s.fillFront++ = n;
    s.points[n] |= kPwVisited;
  } else {
    uint16_t h = s.strings[w & kPwStringIndex] & 0x1ff;
    if (!(s.points[h] & kPwVisited)) {
      *s.fillOther++ = h;
      s.points[h] |= kPwVisited;
    }
  }
  return 0;
}

// ---- Analysis snapshot ----

void AnalysisSave() {
  GoEngineState& s = S();
  s.snapMoveCount = s.history[0];
  s.snapValid = 1;
  s.snapScoreBalance500 = s.scoreBalance500;
  std::memcpy(s.snapEdgeCounts, s.edgeCounts, sizeof s.edgeCounts);
  s.snapMaxDistWhite = s.maxDistWhite;
  s.snapMaxDistBlack = s.maxDistBlack;
  // Only the upper half of each word is kept. AnalysisRestore leaves the lower half as it stands,
  // so the two functions must go on covering the same fields and halves.
  for (int p = 0; p < kGoPointCount; ++p) s.snapHigh[p] = static_cast<uint16_t>(s.points[p] >> 16);
  std::memcpy(s.snapGroups, s.groups, sizeof s.groups);
  std::memcpy(s.snapGroupValue, s.groupValue, sizeof s.groupValue);
  std::memcpy(s.snapGroupAlias, s.groupAlias, sizeof s.groupAlias);
  std::memcpy(s.snapSideRecords, s.sideRecords, sizeof s.sideRecords);
}

void AnalysisForget() {
  S().snapMoveCount = 0;
  S().snapValid = 0;
}

void AnalysisRestore() {
  GoEngineState& s = S();
  // The position is recognised by its move count alone, so the caller must have returned to the
  // moves that were on the board when the snapshot was taken.
  if (!s.snapValid || s.snapMoveCount != s.history[0]) return;
  s.scoreBalance500 = s.snapScoreBalance500;
  std::memcpy(s.edgeCounts, s.snapEdgeCounts, sizeof s.edgeCounts);
  s.maxDistWhite = s.snapMaxDistWhite;
  s.maxDistBlack = s.snapMaxDistBlack;
  for (int p = 0; p < kGoPointCount; ++p) {
    s.points[p] = (s.points[p] & 0xffff) | (static_cast<uint32_t>(s.snapHigh[p]) << 16);
  }
  std::memcpy(s.groups, s.snapGroups, sizeof s.groups);
  std::memcpy(s.groupValue, s.snapGroupValue, sizeof s.groupValue);
  std::memcpy(s.groupAlias, s.snapGroupAlias, sizeof s.groupAlias);
  std::memcpy(s.sideRecords, s.snapSideRecords, sizeof s.sideRecords);
}

// Writes the mark into the snapshot as well, so that it outlasts a later AnalysisRestore. Bits
// below 0x10000 reach only the live word. p must be a bare point, as it is not masked.
void PointAddMark(uint16_t p, uint32_t bits) {
  S().points[p] |= bits;
  S().snapHigh[p] |= static_cast<uint16_t>(bits >> 16);
}

// ---- Lookahead ----

void LookaheadEnter() {
  GoEngineState& s = S();
  // The starting move count is recorded only by the outermost entry; nested entries just raise the
  // depth.
  if (s.lookA++ == 0) s.lookAStart = s.history[0];
  LookaheadEnterBC();
}

void LookaheadLeave() {
  GoEngineState& s = S();
  // The counter stops at zero, because a LookaheadReset in between may already have cleared it and
  // a further decrement would wrap around.
  if (s.lookA) --s.lookA;
  LookaheadLeaveBC();
}

void LookaheadEnterBC() {
  GoEngineState& s = S();
  if (s.lookB++ == 0) s.lookBStart = s.history[0];
  if (s.lookC++ == 0) s.lookCStart = s.history[0];
}

void LookaheadLeaveBC() {
  GoEngineState& s = S();
  if (s.lookB) --s.lookB;
  if (s.lookC) --s.lookC;
}

void LookaheadReset() {
  S().lookA = 0;
  S().lookB = 0;
  S().lookC = 0;
}

void LookaheadResetIfActive() {
  if (S().lookA || S().lookB || S().lookC) LookaheadReset();
}

// Depends on lookB alone, so it turns false inside both LookaheadEnter and LookaheadEnterBC and
// stays so until the outermost one is left or the counters are reset.
bool LinksActive() { return S().lookB == 0; }
