/*
 * Gives the engine its shared board access through GoCurrentState: a point is a number, 0 stands
 * for no point, and rows are 19 numbers apart whatever the board size. The step functions return
 * the reached point and leave its word in scratchWord, so a caller can test both without a second
 * lookup. Point lists keep their count in cell 0 and their entries from cell 1 on, and the history
 * has the same layout. List and history words carry the point in the low nine bits and other data
 * above, which is why searches and readers mask with 0x1ff.
 */
#pragma once
// Board primitives of the Go engine: steps, iterators, counted point lists,
// the flood fill, new game, random picks, the analysis snapshot and the
// lookahead counters.
#include <cstdint>

#include "boardgame/go/gostate.h"

// Steps and geometry. Every step writes the reached point's word into
// scratchWord (0 when it leaves the board). The steps are inline: reading
// takes millions of them for one move.
inline uint16_t PointReach(uint16_t q) {
  // Each step overwrites the word, so a caller that needs it has to read it before the next step.
  // Writing 0 for a failed step keeps an earlier point's word from being taken for this one.
  GoEngineState& s = *GoCurrentState;
  s.scratchWord = q ? s.points[q] : 0;
  return q;
}

inline uint16_t PointAbove(uint16_t p) {
  // lastPoint bounds the upward step: with lastPoint 361, point 342 reaches 361 and point 343
  // gives 0.
  return PointReach(p != 0 && p + 19 <= GoCurrentState->lastPoint ? static_cast<uint16_t>(p + 19) : 0);
}

inline uint16_t PointBelow(uint16_t p) { return PointReach(p >= 20 ? static_cast<uint16_t>(p - 19) : 0); }

inline uint16_t PointRight(uint16_t p) {
  const GoEngineState& s = *GoCurrentState;
  // The column test stops at the right edge, where p + 1 would lie in the next row or beyond a
  // smaller board. The range test comes first because columnOf is indexed by p.
  return PointReach(p != 0 && p < kGoPointCount - 1 && s.columnOf[p] != s.boardSize
                        ? static_cast<uint16_t>(p + 1)
                        : 0);
}

inline uint16_t PointLeft(uint16_t p) {
  return PointReach(p != 0 && p < kGoPointCount && GoCurrentState->columnOf[p] != 1
                        ? static_cast<uint16_t>(p - 1)
                        : 0);
}

inline uint16_t PointStep(uint16_t p, uint16_t mask) {
  uint16_t q = p;
  // The vertical half starts from the result of the horizontal one. A step off the board gives 0,
  // which the second half passes on, so a diagonal across the edge ends at 0. On a 19 board, point
  // 41 with mask 0xf00f goes to 40 and then to 59.
  if (mask & 0xf000) {
    q = PointLeft(q);
  } else if (mask & 0x0f00) {
    q = PointRight(q);
  }
  if (mask & 0x00f0) {
    q = PointBelow(q);
  } else if (mask & 0x000f) {
    q = PointAbove(q);
  }
  // Needed for a mask of 0, where no step ran and scratchWord would still hold an earlier word.
  return PointReach(q);
}

uint16_t PointFromXY(int x, int y);
int PointEdgeLine(uint16_t p);
int PointEdgeLineMax(uint16_t p);
int ColumnDiff(uint16_t a, uint16_t b);
int RowDiff(uint16_t a, uint16_t b);
int CrossProduct(uint16_t a, uint16_t b, uint16_t d);
int StepToward(uint16_t a, uint16_t b);
uint16_t PointBeyond(uint16_t a, uint16_t b);
uint16_t DirMaskFromOffset(int d);
uint16_t DirMaskReverse(uint16_t m);
int DirMaskTurn(int d);
int DirOffsetFromBits(uint32_t w);
int AreAdjacent(uint16_t a, uint16_t b);
inline bool PointOnBoard(uint16_t p) {
  return p != 0 && p < kGoPointCount && (GoCurrentState->points[p] & kPwColour) != kGoOffBoard;
}

// Iterators.
void ForEachNeighbour(uint16_t p, GoCallback fn);
void ForEachNeighbourMatching(uint16_t p, GoCallback fn, uint32_t mask);
void ForEachNeighbourWithout(uint16_t p, GoCallback fn, uint32_t mask);
void ForEachNeighbourNumbered(uint16_t p, GoCallback fn);
void ForEachDiagonal(uint16_t p, GoCallback fn);
void ForEachDiagonalMatching(uint16_t p, GoCallback fn, uint32_t mask);
void ForEachDiagonalWithout(uint16_t p, GoCallback fn, uint32_t mask);
void ForEachAround(uint16_t p, GoCallback fn);
void ForEachAroundSelf(uint16_t p, GoCallback fn);
void ForEachAroundMatching(uint16_t p, GoCallback fn, uint32_t mask);
void ForEachFarPoint(uint16_t p, GoCallback fn, uint32_t mask);
void BoardForEachPoint(GoCallback fn);
void BoardForEachPointMatching(GoCallback fn, uint32_t mask);
void BoardForEachRow(GoCallback fn);
void ListForEach(uint16_t* list, GoCallback fn);
void ListForEachMatching(uint16_t* list, GoCallback fn, uint32_t mask);
void ListForEachWithout(uint16_t* list, GoCallback fn, uint32_t mask);
int ListCount(uint16_t* list, GoCallback fn, uint32_t mask);
void ListForEachIndexed(uint16_t* list, GoCallback fn);
void ListFilter(uint16_t* list, GoCallback fn);
int CountCall(uint32_t point);   // cbCount + 1
int CountCall2(uint32_t point);  // cbCount2 + 1
void ListSetCurrent(uint16_t point);

// Counted point lists; a limit is the list's capacity plus one.
void ListInitOne(uint16_t value, uint16_t* list);
// The small list and history helpers run millions of times per move: inline.
inline int ListFind(uint16_t point, const uint16_t* list) {
  // Compares the low nine bits alone, so an entry matches whatever its flags or priority, and the
  // caller may pass a full entry. The result is an index, which leaves 0 free for not found.
  for (int i = 1; i <= list[0]; ++i) {
    if (((list[i] ^ point) & 0x1ff) == 0) return i;
  }
  return 0;
}
int ListFindExact(uint16_t value, const uint16_t* list);
int ListPush(uint16_t value, uint16_t* list);
inline int ListPushBounded(uint16_t value, uint16_t* list, int limit) {
  // With limit 50 the last accepted entry is number 49: at a count of 49 the test reads 50 >= 50
  // and the value is dropped. An array of limit cells is enough, count included.
  if (list[0] + 1 >= limit) return 0;
  list[++list[0]] = value;
  return 1;
}
int ListAddUnique(uint16_t point, uint16_t* list, int limit);
int ListAddUniqueExact(uint16_t value, uint16_t* list, int limit);
void ListAddAllUnique(const uint16_t* source, uint16_t* list, int limit);
int ListPushMark(uint16_t point, uint16_t* list, int limit);
uint16_t ListPop(uint16_t* list);
uint16_t ListMax(const uint16_t* list);
void ListRemoveAll(const uint16_t* remove, uint16_t* list);
int ListsIntersect(const uint16_t* a, const uint16_t* b);
inline void ListAppendLimited(const uint16_t* source, uint16_t* list, int limit) {
  for (int i = 1; i <= source[0] && list[0] < limit - 1; ++i) list[++list[0]] = source[i];
}
inline void ListCopyLimited(const uint16_t* source, uint16_t* list, int limit) {
  // The list is emptied before the source is read, so the two must be different arrays.
  list[0] = 0;
  ListAppendLimited(source, list, limit);
}
uint16_t* ListAfter(uint16_t* list);
uint16_t* FillBoundary(FillList* fill);
void ListAndAll(const uint16_t* list, uint32_t mask);
void ListOrAll(const uint16_t* list, uint32_t bits);
void ListMarkAll(const uint16_t* list);
void ListUnmarkAll(const uint16_t* list);
void PointMark(uint16_t point);
void PointUnmark(uint16_t point);
void ListSortDescending(uint16_t* list);

// History.
inline uint16_t HistoryLastWord() {
  const uint16_t* h = GoCurrentState->history;
  return h[0] ? h[h[0]] : 0;
}
inline uint16_t HistoryLastMove() { return HistoryLastWord() & 0x1ff; }
uint16_t HistoryPrevMove();
uint16_t HistoryNextPoint();
// Bits 9 to 13 are read as one number: 0x2200 in the word gives 17 and passes, while 0x2000 gives
// 16, the value IsSuicideWord tests for.
inline bool IsKoCapture(uint16_t w) { return ((w >> 9) & 0x1f) > 16; }
inline bool IsSuicideWord(uint16_t w) { return ((w >> 9) & 0x1f) == 16; }
uint32_t SideToMove();
bool IsSideToMove(uint16_t p);
void UndoToCount(int n);

// Random: the game's run-time generator (0..32767).
int GoRandom();
int PickRandomCandidate(int n);

// New game of size N (0 means 19).
void BoardNewGame(int size);

// Flood fill of the region connected to start; returns its highest point.
uint16_t FloodFill(uint16_t start, FillList* fill, uint32_t match, uint32_t other, GoCallback fn);
int FillCollect(uint32_t point);
int FillEmptyCollect(uint32_t point);  // region of empty points

// Analysis snapshot.
void AnalysisSave();
void AnalysisForget();
void AnalysisRestore();
void PointAddMark(uint16_t p, uint32_t bits);

// Lookahead counters.
void LookaheadEnter();
void LookaheadLeave();
void LookaheadEnterBC();
void LookaheadLeaveBC();
void LookaheadReset();
void LookaheadResetIfActive();
bool LinksActive();

inline int HistoryCount() { return GoCurrentState->history[0]; }
inline uint32_t PointColour(uint16_t p) { return GoCurrentState->points[p] & kPwColour; }
