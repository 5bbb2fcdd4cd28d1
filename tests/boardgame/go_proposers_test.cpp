// The board-wide and region proposers on positions where each one's rule
// picks a single answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/goselect.h"
#include "boardgame/go/gotactics.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoProposers : public gotest::GoEngineTest {
 protected:
  void Prepare(uint32_t side) {
    if (SideToMove() != side) {
      ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
    }
    S().strategyMode = 2;
    S().activeMode = -1;
    MoveGenPrepare();
    CandListPop();
    S().suggested[0] = 0;
  }
  void TearDown() override {
    if (state_) {
      LookaheadResetIfActive();
      state_->candDepth = 0;
    }
    GoEngineTest::TearDown();
  }
};

// Black's pair, and a lone black stone, pressed by white: either side
// settles it by moving first.
const std::vector<std::string> kTwoInPress = {
    ".........", ".........", ".........", "...OX....", "...OXO...",
    "....O....", ".........", ".........", ".........",
};
const std::vector<std::string> kOneInPress = {
    ".........", ".........", ".........", ".........", "...OXO...",
    "....O....", ".........", ".........", ".........",
};

// A string of more than one stone that either side can settle by moving
// first is offered its tactical move while its group is alive; late in a
// lopsided game also when dead, but only if it is the opponent's.
TEST_F(GoProposers, CriticalStringsOfferTheStringsTacticalMove) {
  struct Case {
    const char* name;
    const std::vector<std::string>* rows;
    uint32_t side;
    int status;
    bool late;
    bool offered;
  };
  const Case cases[] = {
      {"alive, black to move", &kTwoInPress, kGoBlack, 3, false, true},
      {"alive, white to move", &kTwoInPress, kGoWhite, 2, false, true},
      {"dead", &kTwoInPress, kGoWhite, 1, false, false},
      {"dead, late, the opponent's", &kTwoInPress, kGoWhite, 1, true, true},
      {"dead, late, its own", &kTwoInPress, kGoBlack, 1, true, false},
      {"one stone", &kOneInPress, kGoBlack, 3, false, false},
  };
  for (const Case& c : cases) {
    NewBoard(9, 5);
    Setup(*c.rows);
    if (c.late) {
      while (HistoryCount() <= 150) ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
    }
    Prepare(c.side);
    uint16_t p = P(5, 5);
    ASSERT_TRUE(StringCapturable(p)) << c.name;
    ASSERT_TRUE(StringEscapes(p)) << c.name;
    GroupSetStatus(GroupIndex(p), c.status);
    S().scoreBalance = c.late ? 21 : 0;
    uint16_t move = TacticalMoveFor(p, c.side);
    ASSERT_NE(move, 0) << c.name;
    MoveGenCriticalStrings();
    if (!c.offered) {
      EXPECT_EQ(S().suggested[0], 0) << c.name;
      continue;
    }
    ASSERT_EQ(S().suggested[0], 1) << c.name;
    EXPECT_EQ(S().suggested[1] & 0x1ff, move) << c.name;
    EXPECT_EQ(S().suggested[1] & 0x600, 0x600) << c.name;
  }
}

// The unsettled strings of groups not yet dead or alive (status 4 and up)
// are offered their tactical move for the side to move, with flag B only;
// lone stones too.
TEST_F(GoProposers, WeakStringsOfferTheTacticalMoveOfUrgentStrings) {
  struct Case {
    const char* name;
    const std::vector<std::string>* rows;
    uint32_t side;
    int status;
    bool offered;
  };
  const Case cases[] = {
      {"status 4, black to move", &kTwoInPress, kGoBlack, 4, true},
      {"status 5, white to move", &kTwoInPress, kGoWhite, 5, true},
      {"status 3", &kTwoInPress, kGoBlack, 3, false},
      {"lone stone", &kOneInPress, kGoWhite, 4, true},
  };
  for (const Case& c : cases) {
    NewBoard(9, 5);
    Setup(*c.rows);
    Prepare(c.side);
    uint16_t p = P(5, 5);
    ASSERT_TRUE(StringCapturable(p) && StringEscapes(p)) << c.name;
    GroupSetStatus(GroupIndex(p), c.status);
    S().prioShift = 0;
    S().prioOffset = 0;
    S().prioMax = 0;
    uint16_t move = TacticalMoveFor(p, c.side);
    MoveGenWeakStrings();
    if (!c.offered) {
      EXPECT_EQ(S().suggested[0], 0) << c.name;
      continue;
    }
    ASSERT_EQ(S().suggested[0], 1) << c.name;
    EXPECT_EQ(S().suggested[1] & 0x1ff, move) << c.name;
    EXPECT_EQ(S().suggested[1] & 0x600, kCandFlagB) << c.name;
  }
}

// Black's corner group, cut off by white: a straight three (one eye, two
// with the vital point) or a straight four (two eyes already).
const std::vector<std::string> kStraightThree = {
    ".........", ".........", ".........", ".........", ".........",
    "......OO.", "OOOO.....", "XXXXO....", "...X.....",
};
const std::vector<std::string> kStraightFour = {
    ".........", ".........", ".........", ".........", ".........",
    "......OO.", "OOOOO....", "XXXXXO...", "....X....",
};

// The region proposers offer the vital point of a region whose eyes fall
// short of its potential, in the group-region category, and nothing for a
// region that already has what it can have.
TEST_F(GoProposers, RegionProposersOfferTheVitalPointOfAnUnsettledRegion) {
  struct Case {
    const char* name;
    const std::vector<std::string>* rows;
    uint16_t offered;
  };
  // Lone black stones in the open: the corner's count equals its potential
  // (none), so nothing is offered though the stones could be captured.
  const std::vector<std::string> openCorner = {
      ".........", ".........", "X........", ".........", ".........",
      "..X.O....", ".........", ".....X...", ".X.......",
  };
  for (const Case& c : {Case{"straight three", &kStraightThree, P(2, 1)},
                        Case{"straight four", &kStraightFour, 0},
                        Case{"open corner", &openCorner, 0}}) {
    for (auto proposer : {&RegionVitalOffer, &RegionReadMoves}) {
      NewBoard(9, 5);
      Setup(*c.rows);
      Prepare(kGoWhite);
      S().regionColour = kGoBlack;
      PointListOf<29> region = {}, boundary = {};
      uint16_t status = 0;
      uint16_t v = EmptyRegionAnalyse(P(1, 1), kGoBlack, region, nullptr, boundary, nullptr,
                                      &status, 0);
      ASSERT_NE(status, 0) << c.name;
      EXPECT_EQ(v >> 4 == (v & 15), c.offered == 0) << c.name;
      CatSetClear();
      proposer(status);
      const char* which = proposer == &RegionVitalOffer ? " (vital)" : " (read)";
      ASSERT_EQ(S().catSetA[0] + S().catSetB[0], c.offered ? 1 : 0) << c.name << which;
      if (!c.offered) continue;
      bool inA = S().catSetA[0] == 1;
      EXPECT_EQ((inA ? S().catSetA[1] : S().catSetB[1]) & 0x1ff, c.offered) << c.name << which;
      EXPECT_EQ(inA ? S().catFlagsA[1] : S().catFlagsB[1], 0x400) << c.name << which;
    }
  }
}

// A lopsided score presses the losing side's groups (the opponent's when
// ahead, one's own when behind), with a score growing in bands of the
// balance.
TEST_F(GoProposers, BalancePressesTheGroupsOfTheSideBehind) {
  // A white pair on the first lines near a black stone; black stones alone.
  const std::vector<std::string> whitePair = {
      ".........", ".........", ".........", ".X.......", ".....O...",
      ".........", ".........", "..X.OO...", ".........",
  };
  // A white stone in the open; a lone black stone near the lower edge.
  const std::vector<std::string> blackLow = {
      ".........", ".........", "......X..", ".........", "....O....",
      "...O.....", ".........", "..X......", ".........",
  };
  struct Case {
    const std::vector<std::string>* rows;
    int balance;
    uint16_t point;
    int score;
  };
  const Case cases[] = {
      {&whitePair, 20, P(4, 3), 4},  {&whitePair, 21, P(4, 3), 8},
      {&whitePair, 30, P(4, 3), 8},  {&whitePair, 31, P(4, 3), 15},
      {&whitePair, -25, 0, 0},       {&blackLow, -25, P(2, 3), 8},
      {&blackLow, 25, 0, 0},
  };
  for (const Case& c : cases) {
    NewBoard(9, 5);
    Setup(*c.rows);
    Prepare(kGoBlack);
    // A fresh scale, so that the entries carry their scores as they are.
    S().prioShift = 0;
    S().prioOffset = 0;
    S().prioMax = 0;
    MoveGenBalance(static_cast<int16_t>(c.balance));
    std::string name = (c.rows == &whitePair ? "white pair, " : "black low, ") +
                       std::to_string(c.balance);
    if (!c.point) {
      EXPECT_EQ(S().suggested[0], 0) << name;
      continue;
    }
    ASSERT_EQ(S().suggested[0], 1) << name;
    EXPECT_EQ(S().suggested[1] & 0x1ff, c.point) << name;
    EXPECT_EQ(CandRawValue(S().suggested[1]), c.score) << name;
  }
}

// The points the balance proposer works from lie exactly two from the
// group's stones: the shapes of its first step are sought there only, and
// its last step keeps the highest-lying of them, never a point beside a
// stone even when it lies higher.
TEST_F(GoProposers, BalanceWorksFromPointsTwoAwayFromTheGroup) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    uint32_t side;
    int balance;
    std::vector<uint16_t> offered;
    int score;
  };
  const std::vector<Case> cases = {
      // White's scattered stones, behind: the shapes two away from them.
      {"shapes",
       {".O..O....", ".....X...", "O.......O", "O.O......", "....O.O..", "........O", ".....X...",
        "..XXXO...", "......O.."},
       kGoWhite, -25,
       {P(8, 2), P(8, 3), P(6, 6), P(4, 4), P(8, 8), P(4, 7), P(2, 5), P(4, 8), P(3, 8)}, 8},
      // Three lone black stones, ahead of white: no shape and no eye space,
      // so the open points two from the centre stone on the fourth line.
      {"open points",
       {".........", ".........", ".........", "........X", ".........", "....X....", ".........",
        ".........", ".......X."},
       kGoWhite, 25, {P(5, 6), P(6, 5), P(4, 5)}, 6},
  };
  for (const Case& c : cases) {
    NewBoard(9, 5);
    Setup(c.rows);
    Prepare(c.side);
    S().prioShift = 0;
    S().prioOffset = 0;
    S().prioMax = 0;
    MoveGenBalance(static_cast<int16_t>(c.balance));
    std::vector<uint16_t> got;
    for (int i = 1; i <= S().suggested[0]; ++i) {
      got.push_back(S().suggested[i] & 0x1ff);
      EXPECT_EQ(CandRawValue(S().suggested[i]), c.score) << c.name;
    }
    std::vector<uint16_t> want = c.offered;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
  }
}

// Open-area shapes are sought at the edge of an area, on points both
// colours reach within four steps: above white's lone stone, but not on the
// point five from it.
TEST_F(GoProposers, OpenAreasSeekShapesWhereBothColoursReach) {
  const std::vector<std::string> rows = {
      ".........", ".........", "X........", ".........", ".........",
      "..X.O....", ".........", ".....X...", ".X.......",
  };
  for (uint32_t side : {kGoBlack, kGoWhite}) {
    NewBoard(9, 5);
    Setup(rows);
    Prepare(side);
    S().prioShift = 0;
    S().prioOffset = 0;
    S().prioMax = 0;
    MoveGenOpenAreas();
    std::vector<uint16_t> got;
    for (int i = 1; i <= S().suggested[0]; ++i) got.push_back(S().suggested[i] & 0x1ff);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<uint16_t>{P(5, 6), P(5, 7)})) << side;
    ASSERT_GT(S().suggested[0], 0);
    EXPECT_EQ(CandRawValue(S().suggested[1]), side == kGoBlack ? 5 : 6);
  }
}

// Eye space is sought towards another group of the same colour: the empty
// points nearest both groups, clear of every stone, as plain points (no
// flags) in the eye-space category.
TEST_F(GoProposers, EyeSpaceMovesReachTowardsAnotherOwnGroup) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<uint16_t> offered;
  };
  const std::vector<Case> cases = {
      {"two lone stones",
       {".........", ".........", ".........", ".........", ".X.....X.", ".........", ".........",
        ".........", "........."},
       {P(6, 5)}},
      // The point beside the own pair is nearest its own group: passed over.
      {"a pair and a stone",
       {".........", ".........", ".........", ".........", "XX....X..", ".........", ".........",
        ".........", "........."},
       {P(5, 5)}},
      // Three points tie on the diagonal towards the lower stone; those
      // beside white's stones are left out.
      {"past white stones",
       {".........", ".........", ".........", "......O..", ".X.......", "......O..", ".........",
        ".....X...", "........."},
       {P(5, 4), P(4, 3), P(3, 2)}},
  };
  for (const Case& c : cases) {
    NewBoard(9, 5);
    Setup(c.rows);
    Prepare(kGoWhite);
    FillList fill;
    GroupAreaFill(P(2, 5), &fill);
    CatSetClear();
    GroupEyeSpaceMoves(&fill);
    std::vector<uint16_t> got;
    for (const auto* set : {&S().catSetA, &S().catSetB}) {
      const uint16_t* flags = set == &S().catSetA ? S().catFlagsA : S().catFlagsB;
      for (int i = 1; i <= (*set)[0]; ++i) {
        got.push_back((*set)[i] & 0x1ff);
        EXPECT_EQ((*set)[i] & 0x600, 0) << c.name;
        EXPECT_EQ(flags[i], 0x80) << c.name;
      }
    }
    std::sort(got.begin(), got.end());
    std::vector<uint16_t> want = c.offered;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
  }
}

// Walls of both colours facing each other: white's frontier move reaches
// into the open ground between them, in the categories asked for, and the
// area marks the scan sets are gone afterwards. With white's stones spread
// so that no point lies farther than 4 from them, black's frontier is not
// sought; nor white's, with black's wall as near.
TEST_F(GoProposers, BoundaryExtendsIntoTheOpenGroundBetweenWalls) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    uint16_t whiteMove;
  };
  const std::vector<Case> cases = {
      {"long white wall",
       {"..X......", "..X......", "..X...O..", "..X...O..", "..X...O..", "..X...O..", "..X...O..",
        "..X......", "..X......"},
       P(5, 5)},
      {"short white wall",
       {"..X......", "..X......", "..X......", "..X...O..", "..X...O..", "..X...O..", "..X......",
        "..X......", "..X......"},
       P(5, 5)},
      {"white spread",
       {"..X....O.", "..X......", "..X...O..", "..X......", "..X...O..", "..X......", "..X...O..",
        "..X......", "..X....O."},
       0},
  };
  for (const Case& c : cases) {
    for (uint32_t side : {kGoBlack, kGoWhite}) {
      NewBoard(9, 5);
      Setup(c.rows);
      Prepare(side);
      std::vector<uint32_t> before(S().points, S().points + kGoPointCount);
      for (uint16_t categories : {uint16_t{16}, uint16_t{32}}) {
        for (uint32_t colour : {kGoBlack, kGoWhite}) {
          CatSetClear();
          MoveGenBoundary(colour, categories);
          EXPECT_EQ(std::vector<uint32_t>(S().points, S().points + kGoPointCount), before)
              << c.name;
          uint16_t want = colour == kGoWhite ? c.whiteMove : 0;
          const uint16_t* set = S().catSetA[0] ? S().catSetA : S().catSetB;
          const uint16_t* flags = S().catSetA[0] ? S().catFlagsA : S().catFlagsB;
          ASSERT_EQ(S().catSetA[0] + S().catSetB[0], want ? 1 : 0)
              << c.name << (colour == kGoWhite ? " white" : " black");
          if (!want) continue;
          EXPECT_EQ(set[1] & 0x1ff, want) << c.name;
          EXPECT_EQ(flags[1], categories) << c.name;
        }
      }
    }
  }
}

// The frontier region grows from the point the other colour's rings reach
// last, through points more than four rings from the other colour and
// nearer the colour's own stones; it is sought only while the other colour
// leaves a point farther than four from its stones.
TEST_F(GoProposers, BoundaryFollowsTheRingsOfBothColours) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    uint32_t colour;
    std::vector<uint16_t> offered;
  };
  const std::vector<std::string> scattered = {
      ".........", "........X", "X..O.....", ".........", "....O....",
      ".........", ".........", "O........", ".........",
  };
  const std::vector<Case> cases = {
      {"black, five rings out",
       {".........", ".O.......", ".O.......", "........X", ".....X...", ".........", "......X..",
        ".........", "...O....O"},
       kGoBlack, {P(6, 7), P(4, 5)}},
      {"black, four rings from white", scattered, kGoBlack, {}},
      {"white", scattered, kGoWhite, {P(7, 5), P(5, 3), P(3, 5)}},
      {"black, rings level",
       {"....O....", ".........", ".......X.", ".........", "X.X......", "....X...O", ".O.O....O",
        "........X", "........."},
       kGoBlack, {P(3, 7)}},
      {"white, black far",
       {".O.......", "...O....X", "....O....", ".X.......", ".........", "........O", ".........",
        ".........", "..O......"},
       kGoWhite, {P(7, 4)}},
  };
  for (const Case& c : cases) {
    for (uint32_t side : {kGoBlack, kGoWhite}) {
      NewBoard(9, 5);
      Setup(c.rows);
      Prepare(side);
      CatSetClear();
      MoveGenBoundary(c.colour, 16);
      std::vector<uint16_t> got;
      for (const auto* set : {&S().catSetA, &S().catSetB}) {
        for (int i = 1; i <= (*set)[0]; ++i) got.push_back((*set)[i] & 0x1ff);
      }
      std::vector<uint16_t> want = c.offered;
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << c.name;
    }
  }
}

// Black's pair has two liberties and runs out of either; white's stone at
// the right one ataris it and the stone above at once. The scan offers that
// liberty (score 20), unless the list has it already (its entry is left as
// it stands), the stone above keeps enough liberties, or a white string
// beside the pair is in atari.
TEST_F(GoProposers, TwoLibertyScanFindsTheDoubleThreat) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    bool listed;
    uint16_t offered;
  };
  const std::vector<Case> cases = {
      {"double atari",
       {".........", ".........", ".....O...", "...OOX...", "...XX....", "...OO....", ".........",
        ".........", "........."},
       false, P(6, 5)},
      {"already listed",
       {".........", ".........", ".....O...", "...OOX...", "...XX....", "...OO....", ".........",
        ".........", "........."},
       true, 0},
      {"stone above keeps two liberties",
       {".........", ".........", ".........", "...OOX...", "...XX....", "...OO....", ".........",
        ".........", "........."},
       false, 0},
      {"white beside in atari",
       {".........", ".........", ".....O...", "...OOX...", "...XX....", "..XOO....", "...XX....",
        ".........", "........."},
       false, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t side : {kGoBlack, kGoWhite}) {
      NewBoard(9, 5);
      Setup(c.rows);
      Prepare(side);
      S().prioShift = 0;
      S().prioOffset = 0;
      S().prioMax = 0;
      uint16_t list[12] = {};
      CandListPush(list, 11);
      if (c.listed) CandListAdd(P(6, 5));
      const uint16_t listed = list[1];
      TwoLibertyScan(P(4, 5));
      CandListPop();
      if (!c.offered) {
        ASSERT_EQ(list[0], c.listed ? 1 : 0) << c.name;
        // A listed liberty is not tried again: its entry keeps its value.
        if (c.listed) {
          EXPECT_EQ(list[1], listed) << c.name;
        }
        continue;
      }
      ASSERT_EQ(list[0], 1) << c.name;
      EXPECT_EQ(list[1] & 0x1ff, c.offered) << c.name;
      EXPECT_EQ(CandRawValue(list[1]), 20) << c.name;
      EXPECT_EQ(S().twoLibString, P(4, 5)) << c.name;
    }
  }
}

}  // namespace
