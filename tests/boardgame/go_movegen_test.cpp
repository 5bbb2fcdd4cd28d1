// Move generation: preparation and strategy modes, the final ranking, and
// whole positions where the proposers' rules pick one move.
#include <gtest/gtest.h>

#include <cstring>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goselect.h"
#include "go_test_util.h"
#include "shell/timer.h"

namespace {

using gotest::P;

class GoMoveGen : public gotest::GoEngineTest {
 protected:
  void Passes(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
  }
  // The preparation alone: it leaves suggested as the current list.
  void Prepare() {
    MoveGenPrepare();
    CandListPop();
  }
  // The engine's suggestion for the side to move, without playing it.
  uint16_t Suggest() {
    GoGenerateMove(0);
    return S().suggested[0] ? S().suggested[1] & 0x1ff : 0;
  }
};

TEST_F(GoMoveGen, StrategyModeIsDrawnEveryTwentyMovesWhenNoneIsSet) {
  NewBoard(9);
  S().strategyMode = 0;
  S().activeMode = -1;
  GameRandSeed(7);
  Prepare();
  EXPECT_GE(S().activeMode, 1);
  EXPECT_LE(S().activeMode, 8);
  // Between multiples of 20 the mode stays.
  int seen[9] = {};
  int changes = 0;
  int mode = S().activeMode;
  for (int m = 1; m <= 100; ++m) {
    Passes(1);
    Prepare();
    if (S().activeMode != mode) {
      ++changes;
      EXPECT_EQ(m % 20, 0) << "mode changed after " << m << " moves";
    }
    mode = S().activeMode;
    ++seen[mode];
  }
  EXPECT_GE(changes, 1);
  // A configured mode is kept.
  S().strategyMode = 6;
  S().activeMode = -1;
  Passes(20 - HistoryCount() % 20);
  Prepare();
  EXPECT_EQ(S().activeMode, 6);
}

TEST_F(GoMoveGen, LateInTheGameTheBalanceForcesTheMode) {
  // Black owns the board but for a white corner stone.
  const std::vector<std::string> rows = {
      ".........", "XXXXXXXXX", ".........", ".........", ".........",
      ".........", ".........", "XXXXXXXXX", "........O",
  };
  struct Case {
    uint32_t side;
    int mode;
  };
  for (Case c : {Case{kGoBlack, 4}, Case{kGoWhite, 3}}) {
    NewBoard(9);
    Setup(rows);
    S().strategyMode = 2;
    S().activeMode = -1;
    Passes(141 - HistoryCount());
    if (SideToMove() != c.side) Passes(1);
    Prepare();
    if (c.side == kGoBlack) {
      EXPECT_GE(S().scoreBalance, 16);
    } else {
      EXPECT_LT(S().scoreBalance, -15);
    }
    EXPECT_EQ(S().activeMode, c.mode);
  }
}

TEST_F(GoMoveGen, FinalRankingKeepsTheEntriesWithinAQuarterOfTheBest) {
  NewBoard(9);
  MoveGenPrepare();
  // Raw scores 100, 70 and 80 on one scale.
  CandPriority(124);
  S().prioShift = 2;
  S().prioOffset = 0;
  S().suggested[0] = 0;
  for (auto [point, raw] : {std::pair{P(3, 3), 100}, {P(7, 7), 72}, {P(5, 5), 80}}) {
    ListPushBounded(static_cast<uint16_t>(point | (raw >> 2) << 11), S().suggested, 50);
  }
  MoveGenFinalRank(0);
  ASSERT_EQ(S().suggested[0], 2);
  EXPECT_EQ(S().suggested[1] & 0x1ff, P(3, 3));
  EXPECT_EQ(S().suggested[2] & 0x1ff, P(5, 5));
  EXPECT_EQ(S().candDepth, 0);
  EXPECT_EQ(S().candForbidden[0], 0);
}

// A move on the edge with nothing near is lifted a line; one near stones
// keeps its point.
TEST_F(GoMoveGen, FinalRankingLiftsAnEdgeMoveInOpenGround) {
  struct Case {
    const char* name;
    uint16_t stone;
    uint16_t offered, played;
  };
  for (Case c : {Case{"first line", 0, P(5, 1), P(5, 2)},
                 Case{"corner", 0, P(9, 9), P(8, 8)},
                 Case{"first line near a stone", P(6, 3), P(5, 1), P(5, 1)},
                 Case{"second line", 0, P(5, 2), P(5, 2)}}) {
    NewBoard(9);
    if (c.stone) {
      ASSERT_EQ(BoardTryMove(c.stone, kGoWhite), c.stone);
    }
    MoveGenPrepare();
    S().suggested[0] = 0;
    ListPushBounded(static_cast<uint16_t>(c.offered | 9 << 11), S().suggested, 50);
    MoveGenFinalRank(0);
    ASSERT_EQ(S().suggested[0], 1) << c.name;
    EXPECT_EQ(S().suggested[1] & 0x1ff, c.played) << c.name;
    EXPECT_EQ(S().suggested[1] >> 11, 9) << c.name;
  }
}

// 2 for a stone that keeps the other colour apart, 0 for one not worth
// saving, 1 when its shape says nothing.
TEST_F(GoMoveGen, StoneShapeProbeJudgesTheStone) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int col, row;
    int want;
  };
  const std::vector<Case> cases = {
      {"cross-cut", {".....", ".XO..", ".OX..", ".....", "....."}, 3, 3, 2},
      {"cut between two", {".....", ".....", ".OXO.", ".....", "....."}, 3, 3, 2},
      {"first line under a stone", {".....", ".....", ".....", "..O..", "..X.."}, 3, 1, 0},
      {"hemmed in on three sides", {".....", "..O..", ".OXO.", ".....", "....."}, 3, 3, 0},
      {"hemmed in but cross-cut", {".....", ".XO..", ".OXO.", ".....", "....."}, 3, 3, 2},
      {"alone in the open", {".....", ".....", "..X..", ".....", "....."}, 3, 3, 1},
      {"first line beside an own stone", {".....", ".....", ".....", "..O..", ".XX.."}, 3, 1, 1},
  };
  for (const Case& c : cases) {
    for (bool swap : {false, true}) {
      std::vector<std::string> rows = c.rows;
      for (std::string& r : rows) {
        for (char& ch : r) {
          if (swap && (ch == 'X' || ch == 'O')) ch = ch == 'X' ? 'O' : 'X';
        }
      }
      NewBoard(5);
      Setup(rows);
      EXPECT_EQ(StoneShapeProbe(P(c.col, c.row)), c.want) << c.name << (swap ? " white" : " black");
      EXPECT_EQ(S().candDepth, 0) << c.name;
    }
  }
}

TEST_F(GoMoveGen, NothingOfferedMeansAPass) {
  NewBoard(9);
  MoveGenPrepare();
  S().suggested[0] = 0;
  MoveGenFinalRank(1);
  EXPECT_EQ(HistoryCount(), 1);
  EXPECT_EQ(HistoryLastMove(), 0);
  EXPECT_EQ(HistoryLastWord() & kPwColour, kGoBlack);
}

// Black's stone in atari connects home by its last liberty; the same point
// captures it for white.
const std::vector<std::string> kAtari = {
    ".........", "XXXXXXXXX", "....X....", ".........", "...OXO...",
    "....O....", "OOOOOOOOO", ".........", ".........",
};

TEST_F(GoMoveGen, AStringInAtariIsSavedOrTakenAtItsLiberty) {
  for (int mode = 1; mode <= 8; ++mode) {
    for (uint32_t side : {kGoBlack, kGoWhite}) {
      NewBoard(9, 5);
      Setup(kAtari);
      if (SideToMove() != side) Passes(1);
      S().strategyMode = static_cast<uint8_t>(mode);
      S().activeMode = -1;
      int before = HistoryCount();
      EXPECT_EQ(Suggest(), P(5, 6)) << (side == kGoBlack ? "black" : "white") << " mode " << mode;
      EXPECT_EQ(HistoryCount(), before);
      EXPECT_EQ(S().candDepth, 0);
    }
  }
}

// The capture proposer on its own: the liberty of the other colour's string
// in atari, while the groups on both sides still count.
TEST_F(GoMoveGen, CapturesOfferTheLibertyOfTheStringInAtari) {
  NewBoard(9, 5);
  Setup(kAtari);
  if (SideToMove() != kGoWhite) Passes(1);
  Prepare();
  MoveGenCaptures();
  ASSERT_GE(S().suggested[0], 1);
  EXPECT_EQ(S().suggested[1] & 0x1ff, P(5, 6));
  for (int i = 2; i <= S().suggested[0]; ++i) EXPECT_NE(S().suggested[i] & 0x1ff, P(5, 6));
}

}  // namespace
