// The board-wide and region proposers on positions where each one's rule
// picks a single answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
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

// A string of more than one stone that either side can settle by moving
// first is offered its tactical move while its group is alive; late in a
// lopsided game also when dead, but only if it is the opponent's.
TEST_F(GoProposers, CriticalStringsOfferTheStringsTacticalMove) {
  const std::vector<std::string> two = {
      ".........", ".........", ".........", "...OX....", "...OXO...",
      "....O....", ".........", ".........", ".........",
  };
  const std::vector<std::string> one = {
      ".........", ".........", ".........", ".........", "...OXO...",
      "....O....", ".........", ".........", ".........",
  };
  struct Case {
    const char* name;
    const std::vector<std::string>* rows;
    uint32_t side;
    int status;
    bool late;
    bool offered;
  };
  const Case cases[] = {
      {"alive, black to move", &two, kGoBlack, 3, false, true},
      {"alive, white to move", &two, kGoWhite, 2, false, true},
      {"dead", &two, kGoWhite, 1, false, false},
      {"dead, late, the opponent's", &two, kGoWhite, 1, true, true},
      {"dead, late, its own", &two, kGoBlack, 1, true, false},
      {"one stone", &one, kGoBlack, 3, false, false},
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

}  // namespace
