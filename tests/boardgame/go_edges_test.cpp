// Edges and sides, and the group geometry: side records with their
// statistics and edge score, the escape direction, rays and cut points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoEdges : public gotest::GoEngineTest {
 protected:
  void Analyse() {
    S().groups[0] = 0;
    GoAnalysePosition(0);
  }
  static uint16_t Record(uint16_t start, int edge, int length) {
    return static_cast<uint16_t>(start | edge << 9 | (length - 1) << 11);
  }
  std::vector<uint16_t> Records() {
    return std::vector<uint16_t>(S().sideRecords + 1, S().sideRecords + 1 + S().sideRecords[0]);
  }
};

TEST_F(GoEdges, EmptyBoardHasNoSides) {
  NewBoard(9);
  Analyse();
  EXPECT_EQ(S().sideRecords[0], 0);
  for (uint8_t c : S().edgeCounts) EXPECT_EQ(c, 0);
}

TEST_F(GoEdges, TinyBoardsStayOnTheBoard) {
  // A one-point board has no sides; on the smallest boards the stones
  // looked for inward of an edge stop at the far edge.
  for (int n = 1; n <= 4; ++n) {
    NewBoard(n);
    if (n > 1) {
      ASSERT_EQ(BoardTryMove(1, kGoBlack), 1);  // alone it would have no liberty
    }
    Analyse();
    EXPECT_LE(S().sideRecords[0], 4) << n;
    for (uint8_t c : S().edgeCounts) EXPECT_LE(c, n) << n;
  }
}

TEST_F(GoEdges, LoneStoneMakesTwoOpenSides) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..X......", ".........", "........."});
  Analyse();
  // Bottom edge from C1 to J1 and left edge from A9 down to A3; the short
  // stretches to the near corner are not recorded.
  EXPECT_EQ(Records(), (std::vector<uint16_t>{Record(P(3, 1), 0, 6), Record(P(1, 9), 3, 6)}));
  EXPECT_EQ(S().edgeCounts[kSideLongest], 6);
  EXPECT_EQ(S().edgeCounts[kOpenSideUnlike], 6);
  EXPECT_EQ(S().edgeCounts[kSideOwnBoth], 0);
  EXPECT_EQ(S().edgeCounts[kSideOtherBoth], 0);

  SideRecordDecode(Records()[0]);
  EXPECT_EQ(S().sideStart, P(3, 1));
  EXPECT_EQ(S().sideEnd, P(9, 1));
  EXPECT_EQ(S().sideStoneA, P(3, 3));
  EXPECT_EQ(S().sideLineA, 3);
  EXPECT_EQ(S().sideStoneB, P(9, 4));  // no stone: the fourth-line point
  EXPECT_EQ(S().sideLineB, 4);
  EXPECT_EQ(S().sideWordB & kPwColour, 0u);

  // The group's records are turned so that stone A is its own.
  PointListOf<10> mine;
  GroupSideRecords(GroupIndex(P(3, 3)), mine, 11);
  ASSERT_EQ(mine[0], 2);
  EXPECT_EQ(mine[1], Records()[0]);
  EXPECT_TRUE(mine[2] & kSideReversed);
  SideRecordDecode(mine[2]);
  EXPECT_EQ(S().sideStart, P(1, 3));
  EXPECT_EQ(S().sideEnd, P(1, 9));
  EXPECT_EQ(S().sideAlong, 19);
  EXPECT_EQ(S().sideStoneA, P(3, 3));
  // Reversing twice gives the record back.
  SideRecordReverse(mine[2]);
  EXPECT_EQ(S().sideStart, P(1, 9));
  EXPECT_EQ(S().sideStoneB, P(3, 3));
  // Two open sides of one colour end: 0x1000 each, the edge value of two.
  EXPECT_EQ(SideRecordsScore(mine), 0x2000);
}

TEST_F(GoEdges, SidesBetweenStonesOfOneGroupAreNotRecorded) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..XXXXX..", ".........", "........."});
  Analyse();
  for (uint16_t r : Records()) EXPECT_NE(SideRecordEdge(r), 0) << std::hex << r;
}

TEST_F(GoEdges, SideBetweenBlackAndWhiteInTheCorners) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..X...O..", ".........", "........."});
  Analyse();
  auto recs = Records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0], Record(P(3, 1), 0, 4));
  EXPECT_EQ(S().edgeCounts[kOpenSideUnlike], 6);
  PointListOf<1> one;
  ListInitOne(recs[0], one);
  // Black and white ends, both in a 3x3 corner square on the third line.
  EXPECT_EQ(SideRecordsScore(one), 0x100);
  // Sides never exceed the board's nine points.
  EXPECT_LE(S().edgeCounts[kSideLongest], 9);
}

TEST_F(GoEdges, EscapeRaysCloseWhenStonesFlankBothSides) {
  NewBoard(9);
  // A black stone at E5 running right (+1, direction index 0).
  Setup({".........", ".........", ".........", ".........", "....X....", ".........",
         ".........", ".........", "........."});
  uint16_t w = P(5, 5);
  EXPECT_EQ(EscapeBlocked(w), 3);  // nothing on either side
  NewBoard(9);
  Setup({".........", ".........", ".....O...", ".........", "....X....", ".........",
         ".........", ".........", "........."});
  PointListOf<35> up, down;
  RayCollect(w, P(6, 5), up, 0);
  RayCollect(w, P(6, 5), down, 1);
  EXPECT_EQ(up[0], 1);
  EXPECT_EQ(up[1], P(6, 7));
  EXPECT_EQ(down[0], 0);
  EXPECT_EQ(EscapeBlocked(w), 3);  // one side open
  NewBoard(9);
  Setup({".........", ".........", ".....O...", ".........", "....X....", ".........",
         ".....O...", ".........", "........."});
  EXPECT_EQ(EscapeBlocked(w), 1);
  for (int p = 1; p <= S().lastPoint; ++p) EXPECT_FALSE(S().points[p] & kPwVisited);
}

TEST_F(GoEdges, NoEscapeWordMeansNoCutPoints) {
  NewBoard(9);
  // Alone on the board the stone's area reaches the edges, and an outline on
  // the first line below the stone's own line is no frontier.
  Setup({".........", ".........", ".........", ".........", "....X....", ".........",
         ".........", ".........", "........."});
  Analyse();
  {
    FillList fill;
    GroupAreaFill(P(5, 5), &fill);
    PointListOf<19> frontier;
    CandListPush(frontier, 20);
    GroupFrontier(&fill);
    CandListPop();
    EXPECT_EQ(frontier[0], 0);
  }
  FillList fill;
  GroupAreaFill(P(5, 5), &fill);
  // No escape pattern fits a lone stone: the word is 0, so nothing blocks.
  EXPECT_EQ(GroupEscapeDirection(&fill), 0);
  PointListOf<19> cuts;
  cuts[0] = 5;
  GroupCutPoints(0, cuts, 1);
  EXPECT_EQ(cuts[0], 0);
}

TEST_F(GoEdges, LoneStoneShapeTest) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....XX...", ".........",
         ".........", "......O..", "........."});
  Analyse();
  EXPECT_EQ(StringShapeTest(P(5, 5)), 0);  // two stones
  // The stone its group would run from is not given up.
  ASSERT_EQ(S().groupValue[GroupIndex(P(7, 2))] & kEscapeStone, P(7, 2));
  EXPECT_EQ(StringShapeTest(P(7, 2)), 0);

  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....XX...", ".........",
         ".........", ".........", "........O"});
  Analyse();
  ASSERT_EQ(S().groupValue[GroupIndex(P(9, 1))], static_cast<int16_t>(kGroupNoEscape));
  EXPECT_EQ(StringShapeTest(P(9, 1)), 1);
  // Two liberties carrying its colour's link marks: not harmless.
  S().points[P(9, 2)] |= 0x100;
  S().points[P(8, 1)] |= 0x400;
  EXPECT_EQ(StringShapeTest(P(9, 1)), 0);
}

TEST_F(GoEdges, LoneStoneShapesThatMatter) {
  struct Case {
    std::vector<std::string> rows;
    uint16_t stone;
    bool matters;
  };
  const Case cases[] = {
      {{".....", ".....", "..X..", ".....", "....."}, P(3, 3), false},
      {{".....", "..O..", "..X..", "..O..", "....."}, P(3, 3), true},   // wedge
      {{".....", "..O..", "..XO.", ".....", "....."}, P(3, 3), true},   // on a diagonal link
      {{".....", ".....", "..X..", ".XO..", "..X.."}, P(3, 1), true},   // touches a stone in atari
      {{".....", "..OO.", "..XO.", ".....", "....."}, P(3, 3), false},  // the pair is joined
  };
  for (const Case& c : cases) {
    NewBoard(5);
    Setup(c.rows);
    EXPECT_EQ(StringShapeMatch(c.stone) != 0, c.matters) << c.rows[1] << "/" << c.rows[2];
  }
}

// Black's wall faces open ground up and to the right; white's corner
// stones have none within reach.
const std::vector<std::string> kOpenGround = {
    ".............", ".............", ".............", ".............", ".............",
    ".............", ".............", ".............", ".............", ".............",
    "OOOXXX.......", "..OX.........", "..OX.........",
};

TEST_F(GoEdges, GroupFacingOpenGroundRunsIntoIt) {
  NewBoard(13);
  Setup(kOpenGround);
  Analyse();
  FillList fill;
  GroupAreaFill(P(4, 3), &fill);
  uint16_t w = GroupEscapeDirection(&fill);
  uint16_t stone = w & kEscapeStone;
  ASSERT_NE(stone, 0);
  EXPECT_EQ(GroupIndex(stone), GroupIndex(P(4, 3)));
  uint16_t t = static_cast<uint16_t>(stone + DirOffsetFromBits(w));
  EXPECT_EQ(S().points[t] & kPwColour, 0u);
  // One step away from white's corner: up, right or diagonally between.
  int dc = S().columnOf[t] - S().columnOf[stone], dr = S().rowOf[t] - S().rowOf[stone];
  EXPECT_TRUE(dc >= 0 && dr >= 0 && dc + dr >= 1 && dc <= 1 && dr <= 1) << dc << "," << dr;
  // Open on both sides and nothing to block with: the analysis keeps the
  // word without flags.
  EXPECT_EQ(EscapeBlocked(w), 3);
  PointListOf<19> cuts;
  GroupCutPoints(w, cuts, 0);
  EXPECT_EQ(cuts[0], 0);
  EXPECT_EQ(static_cast<uint16_t>(S().groupValue[GroupIndex(P(4, 3))]), w);
  EXPECT_EQ(S().groupValue[GroupIndex(P(1, 3))], static_cast<int16_t>(kGroupNoEscape));

  // Both sides find a move on the way out: the runner to run, the other
  // colour to block.
  for (uint32_t colour : {kGoBlack, kGoWhite}) {
    CatSetSelectA();
    CatSetClear();
    S().genColour = colour;  // offers are checked for the side to move
    EscapeDirectionMoves(w, colour);
    EXPECT_NE(CatAny(0x20), 0) << colour;
    uint16_t best = CatBest(0x20) & 0x1ff;
    EXPECT_EQ(S().points[best] & kPwColour, 0u);
    EXPECT_LE(std::abs(S().columnOf[best] - S().columnOf[t]) + std::abs(S().rowOf[best] - S().rowOf[t]), 2);
    CatSetClear();
  }
}

// White stones on both sides of the point ahead of black's stone: a white
// stone there would join them and block the way out. Valued from both
// sides (10 each, with the stones joined solidly), the cut point's value is
// their sum less 5; without valuing (the analysis's quick look) the two
// sides give 1 each, too little to list it.
TEST_F(GoEdges, CutPointsAheadOfTheEscapeAreValuedFromBothSides) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "..O.O....", "...X.....",
         ".........", ".........", "........."});
  const uint16_t escape = static_cast<uint16_t>(1 << 9 | P(4, 4));  // D4, looking up
  ASSERT_EQ(P(4, 4) + DirOffsetFromBits(escape), P(4, 5));
  PointListOf<19> cuts;
  GroupCutPoints(escape, cuts, 1);
  ASSERT_EQ(cuts[0], 1);
  EXPECT_EQ(cuts[1] & 0x1ff, P(4, 5));
  EXPECT_EQ(cuts[1] >> 10, 15);
  GroupCutPoints(escape, cuts, 0);
  EXPECT_EQ(cuts[0], 0);
}

TEST_F(GoEdges, EyeSpaceForTheOwnerAndAgainstIt) {
  NewBoard(9);
  // Black's wall on the third line: two rows above it are its eye space,
  // which white's stones higher up still reach.
  Setup({"..O...O..", ".........", ".........", ".........", ".........", "XXXXXXX..",
         ".........", ".........", "........."});
  Analyse();
  FillList fill;
  GroupAreaFill(P(4, 4), &fill);
  PointListOf<40> mine, theirs;
  EyeSpaceList(&fill, kGoBlack, mine, 41);
  ASSERT_GT(mine[0], 0);
  for (int i = 1; i <= mine[0]; ++i) {
    EXPECT_EQ(mine[i] >> 10 & 31, mine[1] >> 10 & 31);  // only the best value stays
    EXPECT_EQ(S().points[mine[i] & 0x1ff] & kPwColour, 0u);
  }
  GroupAreaFill(P(4, 4), &fill);
  EyeSpaceList(&fill, kGoWhite, theirs, 41);
  ASSERT_GT(theirs[0], 0);
  for (int i = 1; i <= theirs[0]; ++i) {
    uint16_t q = theirs[i] & 0x1ff;
    EXPECT_EQ(S().points[q] & kPwColour, 0u);
    EXPECT_TRUE(ListFind(q, mine)) << q;  // white answers on black's own points
  }
}

TEST_F(GoEdges, KeyPointInsideAClosedRegion) {
  NewBoard(9);
  // Black's corner region of twelve points behind a closed wall.
  Setup({".........", ".........", ".........", ".....O...", "XXXX.....", "...X.....",
         "...X.....", "...X.....", "...X....."});
  Analyse();
  ASSERT_TRUE(S().points[P(1, 1)] & kPwBlackTerritory);
  S().genColour = kGoWhite;
  CatSetSelectA();
  CatSetClear();
  EXPECT_GT(RegionInsideMoves(P(1, 1), kGoBlack, 0x1000), 0);
  uint16_t best = CatBest(0x1000) & 0x1ff;
  EXPECT_TRUE(S().points[best] & kPwBlackTerritory);
  EXPECT_EQ(S().points[best] & kPwColour, 0u);
  CatSetClear();
}

TEST_F(GoEdges, SideProposersLookAlongTheirSides) {
  // Black C3 and white H3 bound the bottom side C1-H1; the shapes are
  // matched with the side's start on the left, so a mirrored look would
  // miss the black stone.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..X....O.", ".........", "........."});
  Analyse();
  S().genColour = S().sideColour = kGoBlack;
  uint16_t side = Record(P(3, 1), 0, 5);
  std::vector<uint16_t> records = Records();
  ASSERT_NE(std::find(records.begin(), records.end(), side), records.end());

  // The group's side move: the two-point extension on the third line.
  CatSetSelectA();
  CatSetClear();
  PointListOf<10> mine = {};
  GroupSideRecords(GroupIndex(P(3, 3)), mine, 11);
  SideMovesForGroup(mine, kGoBlack);
  PointListOf<20> offered = {};
  CatCollect(4, offered, 21);
  EXPECT_NE(ListFind(P(6, 3), offered), 0);

  // Extending along the side from its start, three points out on the third line.
  PointListOf<15> ext = {};
  CandListPush(ext, 16);
  SideExtend(side);
  CandListPop();
  ASSERT_GE(ext[0], 1);
  EXPECT_EQ(ext[1] & 0x1ff, P(6, 3));
}

TEST_F(GoEdges, EdgeShapesSeeTheEdgeBesideTheSide) {
  // Two black stones on the third line, three apart, with the side below
  // them empty: the group's edge shape finds its base from the side record.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..X..X...", ".........", "........."});
  Analyse();
  PointListOf<1> one = {};
  ListInitOne(Record(P(3, 1), 0, 3), one);
  EXPECT_EQ(SideRecordsPatternValue(one), 10);
}

TEST_F(GoEdges, LongOwnSideIsExtendedFromBothEnds) {
  // Black C3 and H3 hold the bottom side: from each end the third line is
  // extended two points toward the other.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..X....X.", ".........", "........."});
  Analyse();
  std::vector<uint16_t> records = Records();
  ASSERT_NE(std::find(records.begin(), records.end(), Record(P(3, 1), 0, 5)), records.end());
  S().genColour = kGoBlack;
  CatSetSelectA();
  CatSetClear();
  MoveGenEdgeExtensions(kGoBlack, 128);
  PointListOf<40> offered = {};
  CatCollect(128, offered, 41);
  EXPECT_NE(ListFind(P(5, 3), offered), 0);
  EXPECT_NE(ListFind(P(6, 3), offered), 0);
}

TEST_F(GoEdges, CornerApproachesFromTheFiveFivePoints) {
  // On the empty large board the side's two corners are approached at
  // their 3-4 and 4-4 points, each facing along the side.
  NewBoard(19);
  Analyse();
  S().genColour = kGoBlack;
  CatSetSelectA();
  CatSetClear();
  SideApproach55(Record(P(6, 1), 0, 9));
  PointListOf<20> offered = {};
  CatCollect(0x100, offered, 21);
  std::vector<uint16_t> got(offered + 1, offered + 1 + offered[0]);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint16_t>{P(4, 3), P(16, 3), P(4, 4), P(16, 4)}));
}

}  // namespace
