// Link and cut evaluation on hand-made positions: a diagonal link between
// two black stones, its cutting point and what each side is offered.
#include <gtest/gtest.h>

#include <string>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gopatlang.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoLinkEval : public gotest::GoEngineTest {
 protected:
  // Black (3,3) and (4,4) on a diagonal with both middle points empty.
  uint16_t OpenDiagonal() {
    NewBoard(9);
    Setup({".........", ".........", ".........", ".........", ".........", "...X.....",
           "..X......", ".........", "........."});
    return LinkCode(P(3, 3), P(4, 4));
  }
};

TEST_F(GoLinkEval, DiagonalWithTwoOpenMiddlePointsCannotBeCut) {
  uint16_t link = OpenDiagonal();
  ASSERT_NE(link, 0);
  EXPECT_EQ(LinkCuttable(link), 0);
  // Black, to keep it, is offered no more than the reading's own point, as
  // a link that holds; white, to cut it, nothing.
  for (int i = 0; i < 2; ++i) {
    uint16_t out[12];
    LinkMoves(link, out);
    if (SideToMove() == kGoBlack) {
      ASSERT_LE(out[0], 1);
      if (out[0]) {
        S().windowMinCol = 0;
        EXPECT_EQ(out[1] & 0x1ff, GoTacticalRead(2, link, kGoBlack));
        EXPECT_EQ((out[1] >> 10) & 31, 14);
      }
    } else {
      EXPECT_EQ(out[0], 0);
    }
    ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
  }
}

TEST_F(GoLinkEval, CuttingPointKeepsItsReading) {
  // Without its shape class the diagonal is judged by reading its cutting
  // point (the shape class calls it sound before any reading).
  const PatternRecord* table[kPatternClassCount];
  for (int c = 0; c < kPatternClassCount; ++c) table[c] = c == 62 ? nullptr : PatternClassTable[c];
  PatternDatabaseOverride(table);
  uint16_t link = OpenDiagonal();
  LinkSetup(link);
  // The later middle point is the cutting point; each carries one mark.
  uint16_t cut = S().linkMidA < S().linkMidB ? S().linkMidB : S().linkMidA;
  ASSERT_EQ(__builtin_popcount(S().points[cut] & kPwLinkMarks), 1);
  ASSERT_EQ(LinkCuttable(link), 0);
  ASSERT_NE(S().tactResult[cut], 0);
  EXPECT_EQ(S().tactResult[cut] & 1, 0);
  // The cached entry answers without reading again.
  S().tactResult[cut] |= 1;
  EXPECT_EQ(LinkCuttable(link), 1);
}

}  // namespace

namespace {

class GoLinkShape : public gotest::GoEngineTest {};

TEST_F(GoLinkShape, ShapeClassesJudgeTheLinks) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // the link joins C3 and the other X
    int otherCol, otherRow;
    int good;
  };
  const Case cases[] = {
      {"side by side", {".....", ".....", "..XX.", ".....", "....."}, 4, 3, 1},
      {"open diagonal", {".....", "...X.", "..X..", ".....", "....."}, 4, 4, 1},
      {"peeped diagonal", {".....", "..OX.", "..X..", ".....", "....."}, 4, 4, 0},
      {"open jump", {"..X..", ".....", "..X..", ".....", "....."}, 3, 5, 1},
      {"peeped jump", {"..X..", "...O.", "..X..", ".....", "....."}, 3, 5, 0},
  };
  for (const Case& c : cases) {
    NewBoard(5);
    Setup(c.rows);
    uint16_t link = LinkCode(P(3, 3), P(c.otherCol, c.otherRow));
    ASSERT_NE(link, 0) << c.name;
    EXPECT_EQ(LinkShapeGood(link), c.good) << c.name;
  }
}

TEST_F(GoLinkShape, LongerLinksByShape) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // the link joins C3 and the other X
    int otherCol, otherRow;
    int good;
  };
  const std::string e = ".........";
  const Case cases[] = {
      {"open knight", {e, e, e, e, "...X.....", e, "..X......", e, e}, 4, 5, 1},
      {"knight, one point between taken", {e, e, e, e, "...X.....", "..O......", "..X......", e, e}, 4, 5, 0},
      {"knight, both points taken", {e, e, e, e, "...X.....", "..OO.....", "..X......", e, e}, 4, 5, 0},
      {"open two-point jump", {e, e, e, "..X......", e, e, "..X......", e, e}, 3, 6, 1},
      {"two-point jump peeped", {e, e, e, "..X......", e, "...O.....", "..X......", e, e}, 3, 6, 0},
      {"open large knight", {e, e, e, "...X.....", e, e, "..X......", e, e}, 4, 6, 1},
      {"large knight approached", {e, e, e, "...X.....", ".O.......", e, "..X......", e, e}, 4, 6, 0},
  };
  for (const Case& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    uint16_t link = LinkCode(P(3, 3), P(c.otherCol, c.otherRow));
    ASSERT_NE(link, 0) << c.name;
    EXPECT_EQ(LinkShapeGood(link), c.good) << c.name;
  }
}

TEST_F(GoLinkShape, HalfCutKnightIsReadOut) {
  // Black C3-D5 with white on C4: D4 decides, and each side is offered it.
  NewBoard(9);
  const std::string e = ".........";
  Setup({e, e, e, e, "...X.....", "..O......", "..X......", e, e});
  uint16_t link = LinkCode(P(3, 3), P(4, 5));
  EXPECT_EQ(LinkCuttable(link), 1);
  for (uint32_t side : {kGoBlack, kGoWhite}) {
    if (SideToMove() != side) {
      ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
    }
    uint16_t out[12];
    LinkMoves(link, out);
    ASSERT_GE(out[0], 1) << side;
    EXPECT_EQ(out[1] & 0x1ff, P(4, 4)) << side;
  }
  // An open knight's move is sound without reading.
  NewBoard(9);
  Setup({e, e, e, e, "...X.....", e, "..X......", e, e});
  EXPECT_EQ(LinkCuttable(link), 0);
}

}  // namespace

namespace {

class GoLinkLists : public gotest::GoEngineTest {};

TEST_F(GoLinkLists, LinksAreSortedByTheirDistanceToTheLastMove) {
  struct Case {
    int lastCol, lastRow;
    bool near;
  };
  // The middle points of the diagonal C3-D4 are C4 and D3. The test
  // compares signed differences: a middle point at most one line right of
  // and above the last move is near, so a last move far up and to the right
  // counts too, while one down and to the left does not.
  const Case cases[] = {{5, 5, true}, {9, 9, true}, {1, 1, false}};
  for (const Case& c : cases) {
    NewBoard(9);
    Setup({".........", ".........", ".........", ".........", ".........", "...X.....",
           "..X......", ".........", "........."});
    ASSERT_EQ(BoardTryMove(P(c.lastCol, c.lastRow), kGoWhite), P(c.lastCol, c.lastRow));
    S().genColour = S().computeSide = kGoBlack;
    S().groups[0] = 0;
    GoAnalysePosition(0);
    CatSetSelectA();
    CatSetClear();
    CandListsResetLinks();
    uint16_t link = LinkCode(P(3, 3), P(4, 4));
    PointListOf<2> list = {};
    ListInitOne(link, list);
    LinksEvaluateAll(list);
    EXPECT_EQ(ListFind(link, S().linksNearLast) != 0, c.near) << c.lastCol;
    EXPECT_EQ(ListFind(link, S().linksQuiet) != 0, !c.near) << c.lastCol;
    EXPECT_EQ(S().history[0], 3);
  }
}

TEST_F(GoLinkLists, CutValueTriesTheOtherColourInTheGap) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", "..OX.....",
         "..X......", ".........", "........."});
  uint16_t link = LinkCode(P(3, 3), P(4, 4));
  // C4 is taken: the cut is tried at D3.
  int16_t v = LinkCutValue(link);
  EXPECT_EQ(v, TryMoveScore(P(4, 3), kGoWhite));
  EXPECT_NE(v, 0);
}

}  // namespace

namespace {

class GoLinkMovesRead : public gotest::GoEngineTest {};

TEST_F(GoLinkMovesRead, WithoutPatternMovesTheReadingsOwnPointIsOffered) {
  // Black C3 and D5 with white C4 between: the reading keeps (or cuts) the
  // link at D4, and that point is what either side is offered.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "...X.....", "..O......", "..X......", ".........",
         "........."});
  const uint16_t link = LinkCode(P(3, 3), P(4, 5));
  ASSERT_NE(link, 0);
  for (int i = 0; i < 2; ++i) {
    const uint32_t side = SideToMove();
    S().windowMinCol = 0;
    const uint16_t read = GoTacticalRead(2, link, side);
    EXPECT_EQ(read, P(4, 4)) << i;
    uint16_t out[12];
    LinkMoves(link, out);
    ASSERT_GE(out[0], 1) << i;
    bool offered = false;
    for (int k = 1; k <= out[0]; ++k) offered |= (out[k] & 0x1ff) == P(4, 4);
    EXPECT_TRUE(offered) << i;
    ASSERT_EQ(BoardTryMove(0, side), 0);
  }
}

}  // namespace

namespace {

class GoLinkCutPoint : public gotest::GoEngineTest {};

TEST_F(GoLinkCutPoint, AJumpsCuttingPointNeedsTheMiddlePointBesideItEmpty) {
  // Without the jump's shape class the two-point jump C5-F5 is read at its
  // cutting point, the later middle point E5, only while the point one
  // step on from it (D5, towards the other stone) is empty; a stone beyond
  // the far stone does not matter.
  const PatternRecord* table[kPatternClassCount];
  for (int c = 0; c < kPatternClassCount; ++c) table[c] = c == 65 ? nullptr : PatternClassTable[c];
  PatternDatabaseOverride(table);
  struct Case {
    const char* row5;
    bool cached;
  } cases[] = {{"..X..XO..", true}, {"..XO.X...", false}};
  for (const Case& c : cases) {
    NewBoard(9);
    Setup({".........", ".........", ".........", ".........", c.row5, ".........", ".........", ".........",
           "........."});
    const uint16_t link = LinkCode(P(3, 5), P(6, 5));
    LinkSetup(link);
    ASSERT_EQ(S().linkClass, 5);
    // The cutting point carries one mark of the link, as the link maps
    // give a jump they know.
    S().points[P(5, 5)] |= 0x200;
    LinkCuttable(link);
    EXPECT_EQ(S().tactResult[P(5, 5)] != 0, c.cached) << c.row5;
  }
}

}  // namespace

namespace {

class GoLinkMoveTrial : public gotest::GoEngineTest {};

TEST_F(GoLinkMoveTrial, TheSideThatTriesAMoveReadsOnFirst) {
  // The one-point jump C5-E5 with white stones above and below its middle
  // point D5. A keeping shape that offers the point behind each end stone
  // (not D5) is tried: after the offered move the keeper reads on first and
  // connects at D5, so each offer is a move that keeps the link.
  const std::string text =
      "class 83\n"
      "pattern \"behind the end stone\"\n"
      "  value 5\n"
      "  at 0,-1\n"
      "  diagram\n"
      "    ? ? ? ? ? ? ?\n"
      "    ? ? ? ? ? ? ?\n"
      "    ? ? ? ? ? ? ?\n"
      "    ? ? ? @ ? ? ?\n"
      "    ? ? ? . ? ? ?\n"
      "    ? ? ? ? ? ? ?\n"
      "    ? ? ? ? ? ? ?\n";
  PatternSource src;
  std::string error;
  ASSERT_TRUE(PatternCompile(text, &src, &error)) << error;
  PatternDatabase db(src);
  const PatternRecord* table[kPatternClassCount];
  for (int c = 0; c < kPatternClassCount; ++c) table[c] = c == 83 ? db.table[c] : PatternClassTable[c];
  PatternDatabaseOverride(table);
  NewBoard(9);
  Setup({".........", ".........", ".........", "...O.....", "..X.X....", "...O.....", ".........",
         ".........", "........."});
  ASSERT_EQ(SideToMove(), kGoBlack);
  const uint16_t link = LinkCode(P(3, 5), P(5, 5));
  uint16_t out[12];
  LinkMoves(link, out);
  int offers = 0;
  for (int i = 1; i <= out[0]; ++i) {
    if (out[i] & 0x8000) continue;  // a rescue, not a trial
    const uint16_t m = out[i] & 0x1ff;
    EXPECT_TRUE(m == P(2, 5) || m == P(6, 5)) << m;
    EXPECT_EQ((out[i] >> 10) & 31, 14) << m;
    ++offers;
  }
  EXPECT_GT(offers, 0);
  PatternDatabaseOverride(nullptr);
}

}  // namespace
