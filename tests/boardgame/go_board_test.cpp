// Board representation and primitives: geometry, iterators, lists, flood
// fill, new game, random picks, snapshot and lookahead counters.
#include <gtest/gtest.h>

#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "go_test_util.h"
#include "shell/timer.h"

using gotest::P;

namespace {

// Checks the board primitives that the rest of the engine builds on, mostly on a 9x9 board stored
// in rows 19 cells apart, so column c of row r is cell (r - 1) * 19 + c. Each test starts a new
// game, may lay out stones, calls one family of helpers and compares return values and raw state
// words. The iterator tests pass a recording callback that appends to one shared vector, which
// therefore has to be cleared before every walk. The later tests depend on the move history,
// because undo, lookahead and the saved analysis are all tied to how many moves have been played.
class GoBoard : public gotest::GoEngineTest {};

std::vector<uint32_t> g_visits;
int Record(uint32_t p) {
  g_visits.push_back(p);
  return 0;
}
// Ignores the point and records the iterator's running number from the global state, which is the
// only way a callback can learn which direction it was called for.
int RecordIndex(uint32_t) {
  g_visits.push_back(GoCurrentState->iterIndex);
  return 0;
}

TEST_F(GoBoard, NewGameMarksOffBoardPointsAndSetsGeometry) {
  NewBoard(9);
  EXPECT_EQ(S().points[10], kGoOffBoard);  // column 10 of row 1
  EXPECT_EQ(S().points[20], 0u);           // column 1 of row 2
  EXPECT_EQ(S().points[P(9, 9)], 0u);
  EXPECT_EQ(S().points[P(1, 10)], kGoOffBoard);
  // Cell 0 stands for "no point" and stays 0 instead of carrying the off-board mark, which is why
  // the count below starts at cell 1.
  EXPECT_EQ(S().points[0], 0u);
  // On 9x9 the last point is 8 * 19 + 9 = 161, the centre 4 * 19 + 5 = 81 and the top row starts
  // at 8 * 19 + 1 = 153.
  EXPECT_EQ(S().lastPoint, 161);
  EXPECT_EQ(S().midLine, 5);
  EXPECT_EQ(S().centrePoint, 81);
  EXPECT_EQ(S().lastRowStart, 153);
  int onBoard = 0;
  for (int p = 1; p < kGoPointCount; ++p) onBoard += PointOnBoard(static_cast<uint16_t>(p));
  EXPECT_EQ(onBoard, 81);
  // The free list links 1..127 and ends at the terminator.
  EXPECT_EQ(S().strings[0], 1);
  // A free cell holds 0xf800 plus the number of the next free one: cell 1 links to 2, cell 127 to
  // 128 (0x80), and cell 128 links to 0, which ends the list.
  EXPECT_EQ(S().strings[1], 0xf802);
  EXPECT_EQ(S().strings[127], 0xf880);
  EXPECT_EQ(S().strings[128], 0xf800);
  EXPECT_EQ(StringFreeCount(), 127);
  EXPECT_EQ(SideToMove(), kGoBlack);  // empty history
  EXPECT_EQ(S().distBlack[P(5, 5)], kGoDistNone);
  EXPECT_EQ(S().lastSent[P(5, 5)], 0x00ffffffu);
  EXPECT_EQ(S().activeMode, -1);
  EXPECT_EQ(S().readDepth, -1);
}

TEST_F(GoBoard, NewGameSizeBeyondTheGridIsNineteen) {
  NewBoard(25);
  EXPECT_EQ(S().boardSize, 19);
  EXPECT_EQ(S().lastPoint, 361);
  NewBoard(0);
  EXPECT_EQ(S().boardSize, 19);
}

TEST_F(GoBoard, StepsStopAtTheEdges) {
  NewBoard(9);
  // Leaving the board gives 0, so callers can test the result directly. Cell 10 exists in the
  // 19-wide grid but is off a 9x9 board, so the step right from 9 must fail.
  EXPECT_EQ(PointRight(9), 0);
  EXPECT_EQ(S().scratchWord, 0u);
  EXPECT_EQ(PointAbove(153), 0);
  EXPECT_EQ(PointBelow(5), 0);
  // Cell 20 is column 1 of row 2. Plain subtraction would land on 19, the far end of row 1.
  EXPECT_EQ(PointLeft(20), 0);
  EXPECT_EQ(PointAbove(P(5, 5)), P(5, 6));
  EXPECT_EQ(PointStep(P(5, 5), 0x0f0f), P(6, 6));  // +20
  EXPECT_EQ(PointStep(P(5, 5), 0xf0f0), P(4, 4));  // -20
  EXPECT_EQ(PointStep(P(9, 5), 0x0f0f), 0);
  EXPECT_EQ(PointStep(P(5, 9), 0x0f0f), 0);
  EXPECT_EQ(PointFromXY(9, 9), 161);
  EXPECT_EQ(PointFromXY(10, 1), 0);
  EXPECT_EQ(PointEdgeLine(81), 5);
  EXPECT_EQ(PointEdgeLine(21), 2);
  EXPECT_EQ(PointEdgeLine(P(9, 5)), 1);
  EXPECT_EQ(PointEdgeLineMax(P(2, 4)), 4);
  EXPECT_EQ(PointBeyond(P(5, 5), P(4, 5)), P(6, 5));
  // The step follows the longer axis: one column and four rows give +19, while three columns left
  // and one row up give -1. Equal points also give -1, so a caller must rule that case out first.
  EXPECT_EQ(StepToward(P(2, 2), P(3, 6)), 19);
  EXPECT_EQ(StepToward(P(2, 2), P(2, 2)), -1);
  EXPECT_EQ(StepToward(P(5, 2), P(2, 3)), -1);
}

TEST_F(GoBoard, DirectionHelpers) {
  NewBoard(19);
  struct Case {
    int offset;
    uint16_t mask;
  };
  // Each nibble of a mask is one direction: 0x000f up, 0x00f0 down, 0x0f00 right, 0xf000 left. A
  // diagonal combines two of them, so up and left is 0xf00f, or 19 - 1 = 18.
  for (Case c : {Case{1, 0x0f00}, Case{18, 0xf00f}, Case{19, 0x000f}, Case{20, 0x0f0f},
                 Case{-20, 0xf0f0}, Case{-19, 0x00f0}, Case{-18, 0x0ff0}, Case{-1, 0xf000}}) {
    EXPECT_EQ(DirMaskFromOffset(c.offset), c.mask) << c.offset;
    // Stepping with the mask from the centre moves by the offset.
    EXPECT_EQ(PointStep(181, c.mask), 181 + c.offset) << c.offset;
  }
  EXPECT_EQ(DirMaskReverse(0x0f0f), 0xf0f0);
  EXPECT_EQ(DirMaskReverse(0xf00f), 0x0ff0);
  // Repeated turns run right, up, left, down and back to right.
  EXPECT_EQ(DirMaskTurn(1), 19);
  EXPECT_EQ(DirMaskTurn(19), -1);
  EXPECT_EQ(DirMaskTurn(-1), -19);
  EXPECT_EQ(DirMaskTurn(-19), 1);
  EXPECT_EQ(DirOffsetFromBits(5u << 9), 18);
  // From the first point the other two lie at (2,0) and (1,4). The usual product is 2 * 4 - 0 * 1
  // = 8, and the result has the opposite sign, so a third point above this line gives a negative
  // value.
  EXPECT_EQ(CrossProduct(P(1, 1), P(3, 1), P(2, 5)), -8);
  EXPECT_EQ(AreAdjacent(P(5, 5), P(5, 6)), 1);
  EXPECT_EQ(AreAdjacent(P(5, 5), P(6, 6)), 0);
  EXPECT_EQ(AreAdjacent(0, 1), 0);
  // Points 19 and 20 differ by one but lie on opposite edges.
  EXPECT_EQ(AreAdjacent(19, 20), 0);
}

TEST_F(GoBoard, IteratorsVisitInTheirOrderAndSkipOffBoard) {
  NewBoard(9);
  g_visits.clear();
  ForEachNeighbour(P(5, 5), Record);
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{P(5, 6), P(6, 5), P(5, 4), P(4, 5)}));
  g_visits.clear();
  ForEachDiagonal(P(5, 5), Record);
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{P(6, 6), P(4, 6), P(6, 4), P(4, 4)}));
  g_visits.clear();
  ForEachAroundSelf(P(1, 1), Record);
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{P(1, 1), P(1, 2), P(2, 1), P(2, 2)}));
  g_visits.clear();
  S().iterIndex = 77;
  ForEachNeighbourNumbered(P(9, 9), RecordIndex);  // only -19 and -1 exist
  // The numbers belong to the directions, not to the visits made: down is 3 and left is 4 even
  // though the first two neighbours are off the board. The previous iterIndex must come back
  // afterwards so that walks can nest.
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(S().iterIndex, 77);
  g_visits.clear();
  ForEachFarPoint(P(5, 5), Record, 0xffffffff ^ kGoOffBoard ^ kPwVisited);
  EXPECT_TRUE(g_visits.empty());  // nothing matches on an empty board
  g_visits.clear();
  BoardForEachPoint(Record);
  EXPECT_EQ(g_visits.size(), 81u);
  EXPECT_EQ(g_visits.front(), 1u);
  EXPECT_EQ(g_visits.back(), 161u);
  g_visits.clear();
  BoardForEachRow(Record);
  EXPECT_EQ(g_visits.front(), P(1, 9));
  EXPECT_EQ(g_visits.back(), P(9, 1));
}

TEST_F(GoBoard, MatchingIteratorsFollowTheWord) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", "...O.X...",
         "..O......", ".........", "........."});
  g_visits.clear();
  ForEachNeighbourMatching(P(5, 4), Record, kGoBlack);
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{P(5, 5), P(6, 4)}));
  g_visits.clear();
  ForEachNeighbourWithout(P(5, 4), Record, kPwColour);
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{P(5, 3)}));
  g_visits.clear();
  ForEachFarPoint(P(5, 4), Record, kPwColour);  // two steps away and beside
  // The white stone at (3,3) lies two columns and one row away. The three stones directly beside
  // (5,4) are not reported.
  EXPECT_EQ(g_visits, (std::vector<uint32_t>{P(3, 3)}));
}

TEST_F(GoBoard, ListOperations) {
  NewBoard(9);
  PointListOf<30> list{};
  // The limit counts the cell holding the length, so 31 leaves room for 30 entries and the last
  // ten pushes are dropped.
  for (int i = 0; i < 40; ++i) ListPushBounded(static_cast<uint16_t>(i + 1), list, 31);
  EXPECT_EQ(list[0], 30);
  PointListOf<4> empty{};
  EXPECT_EQ(ListPop(empty), 0);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(ListPop(list), 30);
  EXPECT_EQ(list[30], 30);  // the cell keeps its value
  // ListFind ignores the flag bit 0x8000 and returns the position of the match. The exact variant
  // compares the whole word and finds nothing.
  EXPECT_EQ(ListFind(static_cast<uint16_t>(5 | 0x8000), list), 5);
  EXPECT_EQ(ListFindExact(static_cast<uint16_t>(5 | 0x8000), list), 0);
  EXPECT_EQ(ListAddUnique(5, list, 31), 0);
  EXPECT_EQ(ListAddUniqueExact(0, list, 31), 0);
  // Only live entries count: the 30 still lying in its cell after the pop is not seen.
  EXPECT_EQ(ListMax(list), 29);

  PointListOf<8> sorted{};
  for (uint16_t v : {3, 9, 1, 7, 7, 2}) ListPush(v, sorted);
  ListSortDescending(sorted);
  EXPECT_EQ(std::vector<uint16_t>(sorted + 1, sorted + 1 + sorted[0]),
            (std::vector<uint16_t>{9, 7, 7, 3, 2, 1}));

  PointListOf<8> remove{};
  ListPush(7, remove);
  ListPush(1, remove);
  // Both copies of 7 go, and holes are filled from the end of the list, so 2 lands ahead of 3 and
  // the descending order is lost.
  ListRemoveAll(remove, sorted);
  EXPECT_EQ(std::vector<uint16_t>(sorted + 1, sorted + 1 + sorted[0]),
            (std::vector<uint16_t>{9, 2, 3}));
  EXPECT_EQ(ListsIntersect(remove, sorted), 0);
  PointListOf<8> copy{};
  ListCopyLimited(sorted, copy, 3);
  EXPECT_EQ(copy[0], 2);
  EXPECT_EQ(ListAfter(copy), copy + 3);

  // ListPushMark refuses a point whose visited bit is set.
  PointListOf<8> marked{};
  EXPECT_EQ(ListPushMark(P(2, 2), marked, 9), 1);
  EXPECT_EQ(ListPushMark(P(2, 2), marked, 9), 0);
  ListUnmarkAll(marked);
  EXPECT_EQ(S().points[P(2, 2)] & kPwVisited, 0u);
}

// A nonzero result tells ListFilter to remove the entry.
int DropEven(uint32_t e) { return (e & 1) == 0; }

TEST_F(GoBoard, ListFilterVisitsTheMovedEntry) {
  NewBoard(9);
  PointListOf<8> list{};
  for (uint16_t v : {2, 3, 4, 6, 5}) ListPush(v, list);
  // Dropping 2 moves 5 into its place, dropping 4 moves 6 in, and that 6 must be tested too or it
  // would survive.
  ListFilter(list, DropEven);
  EXPECT_EQ(std::vector<uint16_t>(list + 1, list + 1 + list[0]), (std::vector<uint16_t>{5, 3}));
  EXPECT_EQ(S().iterList, nullptr);
}

TEST_F(GoBoard, FloodFillOfALoneStone) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", ".........",
         ".........", ".........", "........."});
  FillList& fill = S().scratchFill;
  uint16_t highest = FloodFill(P(5, 5), &fill, kGoBlack, kGoOffBoard, FillCollect);
  EXPECT_EQ(highest, P(5, 5));
  EXPECT_EQ(fill.cell[0], 1);
  EXPECT_EQ(fill.cell[1], P(5, 5));
  EXPECT_EQ(fill.cell[2], 0);  // no other heads
  EXPECT_EQ(fill.cell[364], 4);
  uint16_t* boundary = FillBoundary(&fill);
  EXPECT_EQ(boundary[0], 4);
  // The liberty count is in cell 364 and the first liberty lies just below it, so use FillBoundary
  // to get a list with its length in front.
  EXPECT_EQ(fill.cell[363], P(5, 6));  // first liberty found
  // A visited bit left behind would make a later ListPushMark refuse that point.
  for (int p = 0; p < kGoPointCount; ++p) EXPECT_EQ(S().points[p] & kPwVisited, 0u) << p;
}

TEST_F(GoBoard, FloodFillCollectsEnemyHeads) {
  NewBoard(9);
  Setup({".........", ".........", ".........", "....OO...", "...OXX...", "....O....",
         ".........", ".........", "........."});
  FillList& fill = S().scratchFill;
  uint16_t highest = FloodFill(P(5, 5), &fill, kGoBlack, kGoOffBoard, FillCollect);
  EXPECT_EQ(highest, P(6, 5));
  EXPECT_EQ(fill.cell[0], 2);
  uint16_t* heads = ListAfter(fill.cell);
  // Four white stones touch the black pair but form three strings, and each string is listed once.
  EXPECT_EQ(heads[0], 3);  // (5,6)-(6,6), (4,5), (5,4)
  EXPECT_EQ(fill.cell[364], 2);  // (7,5) and (6,4)
}

TEST_F(GoBoard, PickRandomCandidateDrawsFromTheGameGenerator) {
  NewBoard(9);
  GameRandSeed(1);
  uint32_t calls = GameRandCallCount;
  EXPECT_EQ(PickRandomCandidate(5), 5);  // the first draw after seed 1 is 41: 41 & 31 = 9 -> 4
  EXPECT_EQ(GameRandCallCount, calls + 1);
  for (int i = 0; i < 2000; ++i) {
    // Only the low five bits of a draw are used, so candidates past the 32nd can never be picked.
    int r = PickRandomCandidate(40);
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 32);
    int s = PickRandomCandidate(5);
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 5);
  }
  calls = GameRandCallCount;
  EXPECT_EQ(PickRandomCandidate(1), 1);
  S().deterministic = 1;
  EXPECT_EQ(PickRandomCandidate(8), 1);
  EXPECT_EQ(GameRandCallCount, calls);  // neither draws
}

TEST_F(GoBoard, HistoryAccessors) {
  NewBoard(9);
  BoardTryMove(P(3, 3), kGoBlack);
  BoardTryMove(0, kGoWhite);
  EXPECT_EQ(HistoryLastMove(), 0);
  EXPECT_EQ(HistoryPrevMove(), P(3, 3));
  EXPECT_EQ(SideToMove(), kGoBlack);
  EXPECT_TRUE(IsSideToMove(P(3, 3)));
  BoardUndoMove();
  EXPECT_EQ(HistoryNextPoint(), 0);
  BoardUndoMove();
  EXPECT_EQ(HistoryNextPoint(), P(3, 3));  // the move most recently taken back
  // The 0x2000 bit needs 0x200 beside it to mean a ko capture; alone it is read as suicide.
  EXPECT_TRUE(IsKoCapture(0x2000 | 0x200));
  EXPECT_FALSE(IsKoCapture(0x2000));
  EXPECT_TRUE(IsSuicideWord(0x2000));
}

TEST_F(GoBoard, LookaheadCountersRecordWhereTheyStarted) {
  NewBoard(9);
  BoardTryMove(P(3, 3), kGoBlack);
  LookaheadEnter();
  EXPECT_EQ(S().lookAStart, 1);
  BoardTryMove(P(4, 4), kGoWhite);
  LookaheadEnterBC();
  // One call leaves 2 here, matching the two moves played by then, so the value is not a nesting
  // depth.
  EXPECT_EQ(S().lookB, 2);
  EXPECT_EQ(S().lookA, 1);
  EXPECT_FALSE(LinksActive());
  LookaheadLeaveBC();
  LookaheadLeave();
  EXPECT_TRUE(LinksActive());
  LookaheadEnter();
  LookaheadResetIfActive();
  EXPECT_EQ(S().lookA + S().lookB + S().lookC, 0);
}

TEST_F(GoBoard, SnapshotRestoresTheAnalysisAfterTrialMoves) {
  NewBoard(9);
  BoardTryMove(P(3, 3), kGoBlack);
  S().groups[0] = 1;
  // A group word keeps a point in its low nine bits, here 41, with further fields from bit 9 up.
  // The top byte of a board word holds the group's number.
  S().groups[1] = static_cast<uint16_t>(P(3, 3) | 7 << 9);
  S().points[P(3, 3)] |= 1u << 24;
  S().scoreBalance500 = 512;
  AnalysisSave();
  BoardTryMove(P(5, 5), kGoWhite);  // a top-level move empties the group list
  EXPECT_EQ(S().groups[0], 0);
  BoardUndoMove();
  EXPECT_EQ(S().groups[0], 1);
  EXPECT_EQ(S().points[P(3, 3)] >> 24, 1u);
  EXPECT_EQ(S().scoreBalance500, 512);
}

TEST_F(GoBoard, SnapshotIsNeverRestoredIntoAnotherPosition) {
  NewBoard(9);
  BoardTryMove(P(3, 3), kGoBlack);
  S().groups[0] = 1;
  AnalysisSave();  // at one move
  BoardUndoMove();  // the saved position is gone
  BoardTryMove(P(7, 7), kGoBlack);
  BoardTryMove(P(5, 5), kGoWhite);
  BoardUndoMove();  // back at one move, but another position
  // The move count matches the saved one, but the stone is now at (7,7). Restoring would bring
  // back a group whose stone at (3,3) is gone, so undoing past the save has to discard it.
  EXPECT_EQ(S().groups[0], 0);

  // A forgotten snapshot stays forgotten even at an empty history.
  S().groups[0] = 1;
  AnalysisSave();
  S().groups[0] = 0;
  AnalysisForget();
  BoardUndoMove();
  EXPECT_EQ(S().groups[0], 0);
}

}  // namespace
