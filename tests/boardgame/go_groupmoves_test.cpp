// Defending and attacking one group, the saved group-move lists and their
// flushing, and the selectors that pick the groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gogroupmoves.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goselect.h"
#include "go_test_util.h"

namespace {

using gotest::P;

// Black's two stones at (5,5) and (5,4) are in atari after white's last
// move at (6,5) (a lone stone there would read as harmless);
// (5,6) connects them home for black and captures them for white.
const std::vector<std::string> kBeforeAtari = {
    ".........", "XXXXXXXXX", "....X....", ".........", "...OX....",
    "...OXO...", "OOOOOOOOO", ".........", ".........",
};

class GoGroupMoves : public gotest::GoEngineTest {
 protected:
  // The position after white's move at (6,5), prepared for `side`.
  void Position(uint32_t side) {
    NewBoard(9, 5);
    Setup(kBeforeAtari);
    if (SideToMove() != kGoWhite) {
      ASSERT_EQ(BoardTryMove(0, kGoBlack), 0);
    }
    ASSERT_EQ(BoardTryMove(P(6, 5), kGoWhite), P(6, 5));
    if (side == kGoWhite) {
      ASSERT_EQ(BoardTryMove(0, kGoBlack), 0);
    }
    S().strategyMode = 2;
    S().activeMode = -1;
    MoveGenPrepare();
    // The strip behind the wall gives black's group two eyes; the tests
    // read it as weak, so that the stones in atari are worth defending.
    GroupSetStatus(GroupIndex(P(5, 5)), 3);
  }
  void TearDown() override {
    if (state_) {
      LookaheadResetIfActive();
      state_->candDepth = 0;
    }
    GoEngineTest::TearDown();
  }
  uint16_t Entry(int col, int row) { return GroupWord(P(col, row)); }
};

TEST_F(GoGroupMoves, DefenceSavesTheConnectingMoveWithTheGroupsAnchor) {
  Position(kGoBlack);
  MoveGenDefendGroup(Entry(5, 5));
  ASSERT_EQ(S().groupMovesCount, 1);
  EXPECT_TRUE(ListFind(P(5, 6), S().groupMoves[1]));
  EXPECT_EQ(S().groupAnchors[1], GroupPoint(P(5, 5)));
  EXPECT_EQ(S().groupAnchors[0], 1);
  // The samples are the heads of white groups around it.
  ASSERT_GE(S().groupSamples[1][0], 1);
  for (int i = 1; i <= S().groupSamples[1][0]; ++i) {
    EXPECT_EQ(PointColour(S().groupSamples[1][i]), kGoWhite);
  }
  // Both category sets are empty afterwards.
  EXPECT_EQ(S().catSetA[0] + S().catSetB[0], 0);
  // The flush offers it to the main list.
  GroupMovesFlush();
  EXPECT_TRUE(ListFind(P(5, 6), S().suggested));
}

// A saved attack on white's group whose samples touch black's anchored group
// is offered only through the link filter, which looks at the position with
// black's stone on the move: the look leaves no trace on the board.
TEST_F(GoGroupMoves, TheLinkFilterLeavesTheBoardAsItWas) {
  Position(kGoBlack);
  GoEngineState& s = S();
  s.groupMovesCount = 2;
  s.groupAnchors[1] = GroupPoint(P(5, 5));
  s.groupMoves[1][0] = 0;
  s.groupSamples[1][0] = 0;
  s.groupAnchors[2] = GroupPoint(P(4, 5));
  s.groupSamples[2][0] = 1;
  s.groupSamples[2][1] = GroupPoint(P(5, 5));
  s.groupMoves[2][0] = 2;
  s.groupMoves[2][1] = P(5, 6);  // next to black's anchored stones
  s.groupMoves[2][2] = P(6, 4);
  const std::vector<uint32_t> points(s.points, s.points + kGoPointCount);
  PatternCodesFlush();
  const std::vector<uint16_t> rows(s.lineCodeRow, s.lineCodeRow + kGoPointCount);
  const std::vector<uint16_t> columns(s.lineCodeColumn, s.lineCodeColumn + kGoPointCount);
  GroupMovesFlush();
  PatternCodesFlush();
  EXPECT_TRUE(std::equal(points.begin(), points.end(), s.points));
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), s.lineCodeRow));
  EXPECT_TRUE(std::equal(columns.begin(), columns.end(), s.lineCodeColumn));
}

TEST_F(GoGroupMoves, HandledGroupsAreSkippedAndFiveListsAreTheMost) {
  Position(kGoBlack);
  ListAddUnique(GroupPoint(P(5, 5)), S().groupsDone, 10);
  MoveGenDefendGroup(Entry(5, 5));
  EXPECT_EQ(S().groupMovesCount, 0);
  S().groupsDone[0] = 0;
  S().groupMovesCount = 5;
  MoveGenDefendGroup(Entry(5, 5));
  EXPECT_EQ(S().groupMovesCount, 5);
}

TEST_F(GoGroupMoves, TheGroupNextToTheLastMoveIsDefendedAndMarkedDone) {
  Position(kGoBlack);
  MoveGenNearLastMove();
  EXPECT_TRUE(ListFind(GroupPoint(P(5, 5)), S().groupsDone));
  ASSERT_GE(S().groupMovesCount, 1);
  bool saved = false;
  for (int i = 1; i <= S().groupMovesCount; ++i) saved = saved || ListFind(P(5, 6), S().groupMoves[i]);
  EXPECT_TRUE(saved);
  EXPECT_GT(S().groupDefendFloor, 0);
}

TEST_F(GoGroupMoves, OnlyAnUnsettledGroupOfTheLastMoveIsAttacked) {
  Position(kGoWhite);
  // Black's last move was a pass: nothing to attack.
  MoveGenAttackLastMove();
  EXPECT_EQ(S().groupsDone[0], 0);
  // Connected to the wall, the stone is alive and left alone.
  BoardUndoMove();
  ASSERT_EQ(BoardTryMove(P(5, 6), kGoBlack), P(5, 6));
  MoveGenPrepare();
  ASSERT_GE(GroupStatus(P(5, 6)), 6);
  MoveGenAttackLastMove();
  EXPECT_EQ(S().groupsDone[0], 0);
  // A lone stone in white's area is attacked.
  BoardUndoMove();
  ASSERT_EQ(BoardTryMove(P(3, 1), kGoBlack), P(3, 1));
  MoveGenPrepare();
  ASSERT_LT(GroupStatus(P(3, 1)), 6);
  MoveGenAttackLastMove();
  EXPECT_TRUE(ListFind(GroupPoint(P(3, 1)), S().groupsDone));
}

// Black's move before last, in an unsettled group, pressed on white's stone
// at (5,5): the follow-up attacks it; a stone that does not press leaves it.
TEST_F(GoGroupMoves, FollowUpAttacksOnlyAfterAMoveThatPressed) {
  struct Case {
    const char* name;
    uint16_t black;
    bool attacked;
  };
  for (Case c : {Case{"shoulder hit", P(4, 4), true}, Case{"contact", P(5, 4), true},
                 Case{"one-point jump", P(3, 5), false}}) {
    NewBoard(9);
    ASSERT_EQ(BoardTryMove(P(5, 5), kGoWhite), P(5, 5));
    if (c.black == P(5, 4)) {
      // Short of liberties, so touching it presses.
      ASSERT_EQ(BoardTryMove(P(6, 5), kGoBlack), P(6, 5));
      ASSERT_EQ(BoardTryMove(0, kGoWhite), 0);
      ASSERT_EQ(BoardTryMove(P(4, 5), kGoBlack), P(4, 5));
      ASSERT_EQ(BoardTryMove(0, kGoWhite), 0);
    }
    ASSERT_EQ(BoardTryMove(c.black, kGoBlack), c.black);
    ASSERT_EQ(BoardTryMove(P(8, 8), kGoWhite), P(8, 8));
    S().strategyMode = 2;
    S().activeMode = -1;
    MoveGenPrepare();
    GroupSetStatus(GroupIndex(c.black), 4);
    ASSERT_LT(GroupStatus(P(5, 5)), 6) << c.name;
    MoveGenFollowUp();
    EXPECT_EQ(ListFind(GroupPoint(P(5, 5)), S().groupsDone) != 0, c.attacked) << c.name;
  }
}

TEST_F(GoGroupMoves, UnsettledStringsAreCollectedOnce) {
  Position(kGoBlack);
  FillList fill;
  GroupAreaFill(P(5, 5), &fill);
  int own = GroupStringsCollect(&fill);
  EXPECT_GE(own, 1);
  // The black stone in atari can escape: it is unsettled and listed once.
  int found = 0;
  for (int i = 1; i <= S().groupStrings[0]; ++i) found += (S().groupStrings[i] & 0x1ff) == P(5, 5);
  EXPECT_EQ(found, 1);
}

}  // namespace
