// Incremental maps (owner marks, distance maps, links) and the edge and
// line codes and current-list helpers they use.
#include <gtest/gtest.h>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

using gotest::P;

namespace {

class GoMaps : public gotest::GoEngineTest {
 protected:
  void ExpectMapsExact() {
    auto black = gotest::NaiveDistanceMap(S(), kGoBlack);
    auto white = gotest::NaiveDistanceMap(S(), kGoWhite);
    for (int p = 0; p < kGoPointCount; ++p) {
      EXPECT_EQ(S().distBlack[p], black[p]) << p;
      EXPECT_EQ(S().distWhite[p], white[p]) << p;
    }
  }
};

TEST_F(GoMaps, LoneStoneGivesStepDistances) {
  NewBoard(9);
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoBlack), P(5, 5));
  for (int c = 1; c <= 9; ++c) {
    for (int r = 1; r <= 9; ++r) {
      int d = (c > 5 ? c - 5 : 5 - c) + (r > 5 ? r - 5 : 5 - r);
      EXPECT_EQ(DistanceMapDistance(P(c, r), kGoBlack), d);
      EXPECT_EQ(DistanceMapNearest(P(c, r), kGoBlack), P(5, 5));
      EXPECT_EQ(S().distWhite[P(c, r)], kGoDistNone);
    }
  }
  BoardUndoMove();
  for (int p = 0; p < kGoPointCount; ++p) EXPECT_EQ(S().distBlack[p], kGoDistNone) << p;
}

TEST_F(GoMaps, AStoneBetweenCutsTheWave) {
  NewBoard(9);
  ASSERT_EQ(BoardTryMove(P(2, 5), kGoBlack), P(2, 5));
  ASSERT_EQ(BoardTryMove(P(4, 5), kGoWhite), P(4, 5));
  EXPECT_EQ(DistanceMapDistance(P(4, 5), kGoBlack), 2);  // blocked points still receive one
  EXPECT_EQ(DistanceMapDistance(P(5, 5), kGoBlack), 5);  // around the white stone
  ExpectMapsExact();
  ASSERT_EQ(BoardTryMove(P(4, 6), kGoWhite), P(4, 6));
  ASSERT_EQ(BoardTryMove(P(4, 4), kGoWhite), P(4, 4));
  EXPECT_EQ(DistanceMapDistance(P(5, 5), kGoBlack), 7);
  ExpectMapsExact();
  ASSERT_EQ(BoardTryMove(P(8, 5), kGoBlack), P(8, 5));
  EXPECT_EQ(DistanceMapNearest(P(5, 5), kGoBlack), P(8, 5));
  ASSERT_EQ(BoardTryMove(P(2, 9), kGoBlack), P(2, 9));
  ExpectMapsExact();
  BoardUndoMove();
  BoardUndoMove();
  ExpectMapsExact();
}

TEST_F(GoMaps, OwnerMarks) {
  NewBoard(9);
  // (5,5) between two black and two white stones: the stone above decides.
  Setup({".........", ".........", ".........", "....O....", "...X.X...", "....O....",
         ".........", ".........", "........."});
  EXPECT_EQ(S().points[P(5, 5)] & kPwOwnerMarks, 0x1000u);
  EXPECT_EQ(PointOwnerMark(P(5, 5)), 0x1000u);
  BoardUndoMove();  // (5,4)
  BoardUndoMove();  // (6,5)
  // Now one black and one white neighbour: the diagonals count too.
  EXPECT_EQ(S().points[P(5, 5)] & kPwOwnerMarks, 0u);
  ASSERT_EQ(BoardTryMove(P(6, 4), kGoBlack), P(6, 4));
  EXPECT_EQ(S().points[P(5, 5)] & kPwOwnerMarks, 0x2000u);
  EXPECT_EQ(S().points[P(6, 4)] & kPwOwnerMarks, 0x2000u);  // a stone: its colour
  EXPECT_EQ(S().points[P(5, 6)] & kPwOwnerMarks, 0x1000u);
  // Inside lookahead the marks stay as they were.
  uint32_t before = S().points[P(5, 4)] & kPwOwnerMarks;
  EXPECT_EQ(before, 0x2000u);
  LookaheadEnter();
  ASSERT_EQ(BoardTryMove(P(5, 4), kGoWhite), P(5, 4));
  EXPECT_EQ(S().points[P(5, 4)] & kPwOwnerMarks, before);
  BoardUndoMove();
  LookaheadLeave();
}

TEST_F(GoMaps, LinkCodesAndSetup) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "..X.XO...", ".........",
         "..X......", ".........", "........."});
  uint16_t jump = LinkCode(P(5, 5), P(3, 5));
  EXPECT_EQ(jump & 0x1ff, P(3, 5));
  EXPECT_EQ(jump >> 10, 2);
  EXPECT_EQ(jump & 0x200, 0);
  EXPECT_EQ(LinkClassOf(jump), 3);
  EXPECT_EQ(LinkOther(jump), P(5, 5));
  EXPECT_EQ(LinkCode(P(5, 5), P(6, 5)) & 0x200, 0x200);  // different colours
  EXPECT_EQ(LinkCode(P(5, 5), P(4, 5)) & 0x200, 0x200);  // an empty point
  struct Case {
    int offset, cls;
  };
  for (Case c : {Case{1, 1}, Case{19, 1}, Case{18, 2}, Case{20, 2}, Case{2, 3}, Case{38, 3},
                 Case{17, 4}, Case{39, 4}, Case{3, 5}, Case{57, 5}, Case{16, 6}, Case{58, 6},
                 Case{4, 0}, Case{40, 0}}) {
    EXPECT_EQ(LinkClassOf(static_cast<uint16_t>(c.offset << 10 | 1)), c.cls) << c.offset;
  }

  LinkSetup(jump);
  EXPECT_EQ(S().linkLow, P(3, 5));
  EXPECT_EQ(S().linkHigh, P(5, 5));
  EXPECT_EQ(S().linkColour, kGoBlack);
  EXPECT_EQ(S().linkMidA, P(4, 5));
  EXPECT_EQ(S().linkMidB, P(4, 5));
  EXPECT_EQ(S().linkClass, 3);
  uint16_t a = 0, b = 0;
  LinkOuterPoints(jump, &a, &b);
  EXPECT_EQ(a, P(4, 4));
  EXPECT_EQ(b, P(4, 6));

  uint16_t knight = LinkCode(P(3, 3), P(3, 5) + 1);  // (3,3) to (4,5)
  LinkSetup(knight);
  EXPECT_EQ(S().linkClass, 4);
  EXPECT_EQ(S().linkMidA, P(3, 4));
  EXPECT_EQ(S().linkMidB, P(4, 4));

  // An empty low end with a stone at the high end swaps the two.
  LinkSetup(LinkCode(P(4, 5), P(5, 5)));
  EXPECT_EQ(S().linkLow, P(5, 5));
  EXPECT_EQ(S().linkMidA, P(4, 5));

  LinkSetup(0);
  EXPECT_EQ(S().linkLow, 0);
  EXPECT_EQ(S().linkColour, 0u);
}

TEST_F(GoMaps, LinkMarksAndTheLinkThroughAPoint) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "..X.XO...", ".........",
         ".........", ".........", "........."});
  EXPECT_EQ(LinkValue(LinkCode(P(3, 5), P(5, 5))), 2);  // no cut can be read yet
  EXPECT_EQ(LinkValue(LinkCode(P(5, 5), P(6, 5))), 16);
  EXPECT_EQ(LinkShapeGood(0), 1);
  // The jump's midpoint carries black's strong link and blocks white's wave.
  EXPECT_EQ(S().points[P(4, 5)] & kPwLinkMarks, 0x800u);
  EXPECT_EQ(S().points[P(4, 4)] & kPwLinkMarks, 0u);
  StringLinkCandidates(P(3, 5));
  EXPECT_EQ(LinkFromPattern(P(4, 5), 0xc00), 0);  // nothing along the column
  EXPECT_EQ(LinkFromPattern(P(4, 5), 0x400), LinkCode(P(3, 5), P(5, 5)));
  // White cuts in: the mark goes, and comes back when the cut is taken back.
  ASSERT_EQ(BoardTryMove(P(4, 5), kGoWhite), P(4, 5));
  EXPECT_EQ(S().points[P(4, 5)] & kPwLinkMarks, 0u);
  BoardUndoMove();
  EXPECT_EQ(S().points[P(4, 5)] & kPwLinkMarks, 0x800u);
  // A diagonal pair marks both points between them weakly.
  ASSERT_EQ(BoardTryMove(P(4, 4), kGoBlack), P(4, 4));
  EXPECT_EQ(S().points[P(3, 4)] & kPwLinkMarks, 0x200u);
  EXPECT_EQ(S().points[P(4, 5)] & kPwLinkMarks, 0xa00u);
  ExpectMapsExact();
}

TEST_F(GoMaps, EdgeAndLineCodes) {
  NewBoard(9);
  // Orientation 1 at the lower left corner: every probe to the left or
  // below lies off the board.
  EXPECT_EQ(S().patternCodes[0][P(1, 1)], 0x03f3);
  EXPECT_EQ(S().patternCodes[0][P(5, 5)], 0);
  EXPECT_EQ(S().patternCodes[0][P(5, 9)], 0xe000 | 0x0008);  // (0,1..3) and (0,4)
  EXPECT_EQ(PatternCodeAt(P(9, 9), 4), 0x03f3);  // mirrored both ways
  EXPECT_EQ(S().lineCodeRow[P(1, 1)], 1 << 13 | 1 << 4 | 1 << 1);
  ASSERT_EQ(BoardTryMove(P(1, 1), kGoBlack), P(1, 1));
  ASSERT_EQ(BoardTryMove(P(2, 1), kGoWhite), P(2, 1));
  EXPECT_EQ(S().lineCodeRow[P(1, 1)], 4 << 13 | 2 << 4 | 1 << 1);
  EXPECT_EQ(S().lineCodeRow[P(3, 1)], 1 << 13 | 2 << 10 | 4 << 7 | 1 << 4 | 1 << 1);
  EXPECT_EQ(S().lineCodeColumn[P(1, 2)], 1 << 13 | 1 << 10 | 1 << 7 | 4 << 4);
  BoardUndoMove();
  BoardUndoMove();
  EXPECT_EQ(S().lineCodeRow[P(1, 1)], 1 << 13 | 1 << 4 | 1 << 1);
}

TEST_F(GoMaps, CurrentListStackAndCompaction) {
  NewBoard(9);
  PointListOf<10> outer{}, inner{};
  CandListPush(outer, 11);
  CandListAdd(P(2, 2));
  CandListAdd(P(2, 2));  // unique
  CandListPush(inner, 3);
  CandListAdd(P(3, 3));
  CandListAdd(P(4, 4));
  CandListAdd(P(5, 5));  // beyond the limit
  EXPECT_EQ(inner[0], 2);
  CandListPop();
  CandListAdd(P(6, 6));
  EXPECT_EQ(outer[0], 2);
  // Pushes beyond eleven levels are only counted.
  for (int i = 0; i < 12; ++i) CandListPush(inner, 0);
  EXPECT_EQ(S().candCurrent, inner);
  for (int i = 0; i < 12; ++i) CandListPop();
  EXPECT_EQ(S().candCurrent, outer);
  CandListPop();
  EXPECT_EQ(S().candDepth, 0);

  auto entry = [](uint16_t p, int v, bool veto) {
    return static_cast<uint16_t>(p | v << 10 | 0x8000 | (veto ? 0x200 : 0));
  };
  PointListOf<10> list{};
  for (uint16_t e : {entry(P(1, 1), 5, false), entry(P(2, 2), 9, false), entry(P(1, 1), 0, true),
                     entry(P(3, 3), 15, false), entry(P(3, 3), 0, true), entry(P(4, 4), 9, false),
                     entry(P(5, 5), 0, false)}) {
    ListPush(e, list);
  }
  PointListOf<10> copy{};
  ListCopyLimited(list, copy, 11);
  EXPECT_EQ(PatternResultsCompact(0, list), 3);
  EXPECT_EQ(list[1], entry(P(2, 2), 9, false));
  EXPECT_EQ(list[2], entry(P(3, 3), 15, false));  // value 15 survives its veto
  EXPECT_EQ(list[3], entry(P(4, 4), 9, false));
  EXPECT_EQ(PatternResultsCompact(1, copy), 1);
  EXPECT_EQ(copy[1], entry(P(3, 3), 15, false));

  // Without a pattern database every class matches nothing.
  PointListOf<10> out{};
  EXPECT_EQ(PatternMatchAtPoint(P(5, 5), 42, kGoBlack, 0, out, 11), 0);
  EXPECT_EQ(out[0], 0);
}

TEST_F(GoMaps, SelectorsFromDirections) {
  NewBoard(19);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(10, 11), 0), 9);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(13, 13), 0), 10);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(14, 10), 0), 10000);
  // A hint on one side picks one of the two orientations.
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(10, 11), P(9, 10)), 3);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(10, 11), P(11, 10)), 1);
  PointListOf<10> list{};
  CandListPush(list, 11);
  AnchorAddToward(P(10, 10), P(10, 12), 0);
  AnchorAddToward(P(10, 10), P(15, 10), 0);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], P(10, 10) | 9 << 9);
  CandListPop();
  // Orientation tables: orientation 6 swaps dx and dy.
  EXPECT_EQ(GoOrientationTable[0][4], 0x01);  // (0,1)
  EXPECT_EQ(GoOrientationTable[5][4], 0x10);  // (1,0)
  EXPECT_EQ(GoOrientationTable[1][4], 0x0f);  // (0,-1)
}

}  // namespace
