// Link and cut evaluation on hand-made positions: a diagonal link between
// two black stones, its cutting point and what each side is offered.
#include <gtest/gtest.h>

#include "boardgame/go/golinkeval.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gopattern.h"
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
  // Neither side is offered a move for it.
  for (int i = 0; i < 2; ++i) {
    uint16_t out[12];
    LinkMoves(link, out);
    EXPECT_EQ(out[0], 0) << i;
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

}  // namespace
