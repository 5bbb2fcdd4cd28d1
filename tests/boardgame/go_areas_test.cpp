// Areas, capturing races and eye space: race results on hand-made
// positions, region marks of the area count, region eye values by size,
// the diagonal eye test and the group outline.
#include <gtest/gtest.h>

#include <cstdlib>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoAreas : public gotest::GoEngineTest {
 protected:
  void Analyse() {
    S().groups[0] = 0;
    GoAnalysePosition(1);
  }
};

struct RaceCase {
  const char* name;
  std::vector<std::string> rows;
  int ac, ar, bc, br;  // a stone of group A and of group B
  uint16_t want;
};

TEST_F(GoAreas, RaceResults) {
  const RaceCase cases[] = {
      {"both in atari, equal size: whoever moves first",
       {".XO......", ".OX......", ".........", ".........", ".........", ".........",
        ".........", ".........", "........."},
       2, 9, 3, 9, 0x600},
      // Black's lone stone against white's pair, both in atari.
      {"both in atari, the smaller side loses",
       {".XOO.....", ".OXX.....", ".........", ".........", ".........", ".........",
        ".........", ".........", "........."},
       2, 9, 3, 9, 0x200},
      {"both in atari, the larger side wins",
       {".XOO.....", ".OXX.....", ".........", ".........", ".........", ".........",
        ".........", ".........", "........."},
       3, 9, 2, 9, 0x400},
      {"in atari against two liberties: always lost",
       {".XO......", ".O.......", ".........", ".........", ".........", ".........",
        ".........", ".........", "........."},
       2, 9, 3, 9, 0x200},
      {"the same with the groups exchanged",
       {".XO......", ".O.......", ".........", ".........", ".........", ".........",
        ".........", ".........", "........."},
       3, 9, 2, 9, 0x400},
      {"two liberties against seven: the longer side wins",
       {"..XO.....", "XXXO.....", "OOOO.....", ".........", ".........", ".........",
        ".........", ".........", "........."},
       1, 8, 4, 9, 0x200},
      {"the same from the other side",
       {"..XO.....", "XXXO.....", "OOOO.....", ".........", ".........", ".........",
        ".........", ".........", "........."},
       4, 9, 1, 8, 0x400},
  };
  for (const RaceCase& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    Analyse();
    EXPECT_EQ(RaceEvaluate(P(c.ac, c.ar), P(c.bc, c.br)), c.want) << c.name;
  }
}

// A region along the top edge marked by hand as black's territory, closed
// by black stones below and beside it, with white further down.
struct RegionCase {
  int size;
  bool openEnd;  // the point after the region stays empty and unmarked
  int flag;
  uint16_t want;  // eyes << 4 | potential
};

TEST_F(GoAreas, RegionValuesBySizeAndBoundary) {
  const RegionCase cases[] = {
      // Up to seven points the generated shape classes give the value (one
      // eye for one or two points, a vital point in three, two eyes in a
      // straight five); they look at the region's points only, so an open
      // end changes nothing. The straight seven is longer than a pattern
      // window and eight points have no shape class: both are counted by
      // size.
      {1, false, 0, 0x11}, {2, false, 0, 0x11}, {3, false, 0, 0x12}, {5, false, 0, 0x22},
      {3, true, 0, 0x12},  {3, true, 1, 0x12},  {7, false, 0, 0x22}, {8, false, 0, 0x22},
  };
  for (const RegionCase& c : cases) {
    NewBoard(9);
    std::vector<std::string> rows(9, std::string(9, '.'));
    for (int i = 0; i < c.size; ++i) rows[1][i] = 'X';
    if (c.size < 9) {
      rows[1][c.size] = 'X';
      if (!c.openEnd) rows[0][c.size] = 'X';
      else if (c.size + 1 < 9) rows[0][c.size + 1] = 'X';
    }
    rows[3] = "OOOOOOOOO";
    Setup(rows);
    for (int i = 1; i <= c.size; ++i) S().points[P(i, 9)] |= kPwBlackTerritory;
    PointListOf<29> region, boundary;
    uint16_t status = 0xffff;
    uint16_t r = EmptyRegionAnalyse(P(1, 9), kGoBlack, region, nullptr, boundary, nullptr,
                                    &status, c.flag);
    EXPECT_EQ(r, c.want) << c.size << (c.openEnd ? " open" : "") << " flag " << c.flag;
    EXPECT_EQ(region[0], c.size);
    EXPECT_EQ(boundary[0], c.openEnd ? 1 : 0);
    if (r & 15) {
      EXPECT_EQ(status & 0x1ff, P(1, 9));
      EXPECT_EQ((status >> 9) & 3, r >> 4);
      EXPECT_EQ((status >> 11) & 3, r & 15);
      EXPECT_EQ((status & 0x8000) != 0, c.size > 1);
    } else {
      EXPECT_EQ(status, 0xffff) << "no status word without potential";
    }
  }
}

// A one-point region is an eye only while its diagonals hold: with the
// other colour on two of them (or on the one diagonal inside the board at
// the edge) the wall can be cut and the point filled, as in a lost game
// whose group counted such a point as its second eye.
TEST_F(GoAreas, LonePointIsNoEyeWithTheOtherColourOnItsDiagonals) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int col, row;
    uint16_t want;
  };
  const Case cases[] = {
      {"open diagonals", {".........", ".........", ".........", "..X......", ".X.X.....",
                          "..X......", ".........", ".........", "........."},
       3, 5, 0x11},
      {"two enemy diagonals", {".........", ".........", ".........", ".OXO.....", ".X.X.....",
                               "..X......", ".........", ".........", "........."},
       3, 5, 0},
      // The other diagonals are empty and the other colour could hold them.
      {"one enemy diagonal and open ones", {".........", ".........", ".........", ".OX......",
                                            ".X.X.....", "..X......", ".........", ".........",
                                            "........."},
       3, 5, 0},
      {"edge point, own diagonals", {".........", ".........", ".........", "XX.......",
                                     ".X.......", "XX.......", ".........", ".........",
                                     "........."},
       1, 5, 0x11},
      {"edge point with an enemy diagonal", {".........", ".........", ".........", "XO.......",
                                             ".X.......", "XX.......", ".........", ".........",
                                             "........."},
       1, 5, 0},
  };
  for (const Case& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    S().points[P(c.col, c.row)] |= kPwBlackTerritory;
    PointListOf<29> region, boundary;
    uint16_t r = EmptyRegionAnalyse(P(c.col, c.row), kGoBlack, region, nullptr, boundary, nullptr,
                                    nullptr, 0);
    EXPECT_EQ(r, c.want) << c.name;
  }
}

TEST_F(GoAreas, DiagonalEyeTest) {
  struct Case {
    std::vector<std::string> rows;
    int col, row;
    bool want;
  };
  const Case cases[] = {
      // Two enemy diagonals in the open: no real eye.
      {{".........", ".........", ".........", ".OXO.....", ".X.X.....", "..X......",
        ".........", ".........", "........."},
       3, 5, false},
      // A corner with its one diagonal an own stone.
      {{".........", ".........", ".........", ".........", ".........", ".........",
        ".........", "XX.......", ".X......."},
       1, 1, true},
      // The same corner with an enemy on the diagonal.
      {{".........", ".........", ".........", ".........", ".........", ".........",
        ".........", "XO.......", ".X......."},
       1, 1, false},
  };
  for (const Case& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    S().patColour = kGoBlack;
    EXPECT_EQ(DiagonalEyeTest(P(c.col, c.row)), c.want) << c.col << "," << c.row;
  }
}

TEST_F(GoAreas, OutlineClosesOnItsFirstPoint) {
  NewBoard(9);
  Setup({".........", ".........", ".........", "...XX....", "...XX....", ".........",
         ".........", ".........", "........O"});
  Analyse();
  FillList fill;
  GroupAreaFill(P(4, 5), &fill);
  PointListOf<100> outline;
  GroupOutline(&fill, outline);
  ASSERT_GE(outline[0], 4);
  EXPECT_EQ(outline[outline[0] + 1], outline[1]);
  // Each step goes to one of the eight surrounding points.
  for (int i = 1; i < outline[0]; ++i) {
    int dc = S().columnOf[outline[i + 1]] - S().columnOf[outline[i]];
    int dr = S().rowOf[outline[i + 1]] - S().rowOf[outline[i]];
    EXPECT_LE(std::abs(dc), 1);
    EXPECT_LE(std::abs(dr), 1);
    EXPECT_NE(dc | dr, 0);
  }
}

}  // namespace

namespace {

class GoRaceMoves : public gotest::GoEngineTest {};

TEST_F(GoRaceMoves, TheSideToMoveFillsTheOtherStringsLiberty) {
  NewBoard(9);
  // Black (2,9) and white (3,9) are both in atari; white is to move.
  Setup({".XO......", ".OX......", ".........", ".........", ".........", ".........",
         ".........", ".........", "........."});
  S().genColour = S().computeSide = kGoWhite;
  CandListsReset();
  S().groups[0] = 0;
  GoAnalysePosition(0);
  CatSetSelectA();
  CatSetClear();
  // Either order of the two groups gives white's moves: take black's
  // last liberty.
  RaceMoves(P(2, 9), P(3, 9));
  ASSERT_EQ(CatCount(0x40), 1);
  EXPECT_EQ(CatBest(0x40) & 0x1ff, P(1, 9));
  EXPECT_EQ(S().history[0], 4);
}

}  // namespace
