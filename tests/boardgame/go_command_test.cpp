// The command interface: commands 0-7 on a GoGameBoard, the dispatcher's
// opcodes, the message sink, handicap and the end of the game.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomove.h"

namespace {

using XY = std::pair<int, int>;  // 0-based column and row

class GoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    GoEngineReset();
    std::memset(&board_, 0, sizeof board_);
    board_.size = 9;
  }
  void TearDown() override {
    GoEngineCommand(6, &board_);
    GoEngineReset();
  }

  void NewGame(int handicap = 0, int komi = 0) {
    board_.handicap = handicap;
    board_.komiSetting = komi;
    GoEngineCommand(0, &board_);
    ClearChanged();
  }
  // Plays (x, y) or a pass for colour code 1 or 2; returns moveOk.
  int Play(int x, int y, int colour) {
    board_.moveX = static_cast<uint8_t>(x);
    board_.moveY = static_cast<uint8_t>(y);
    board_.moveColour = static_cast<uint8_t>(colour);
    board_.movePass = 0;
    GoEngineCommand(2, &board_);
    return board_.moveOk;
  }
  int Pass(int colour) {
    board_.moveColour = static_cast<uint8_t>(colour);
    board_.movePass = 1;
    GoEngineCommand(2, &board_);
    board_.movePass = 0;
    return board_.moveOk;
  }
  int Legal(int x, int y, int colour) {
    board_.moveX = static_cast<uint8_t>(x);
    board_.moveY = static_cast<uint8_t>(y);
    board_.moveColour = static_cast<uint8_t>(colour);
    GoEngineCommand(1, &board_);
    return board_.moveOk;
  }
  uint8_t& Cell(int x, int y) { return board_.cells[x * 19 + y]; }
  void ClearChanged() {
    for (uint8_t& c : board_.cells) c &= static_cast<uint8_t>(~kGoCellChanged);
  }
  std::set<XY> BlackStones() {
    std::set<XY> s;
    for (int x = 0; x < 19; ++x) {
      for (int y = 0; y < 19; ++y) {
        if ((Cell(x, y) & 3) == 1) s.insert({x, y});
      }
    }
    return s;
  }
  GoEngineState& S() { return *board_.state; }
  // Black wall on column 3, white wall on column 5, both the full height.
  void PlayWalls() {
    for (int y = 0; y < 9; ++y) {
      ASSERT_EQ(Play(3, y, 1), 1);
      ASSERT_EQ(Play(5, y, 2), 1);
    }
  }

  GoGameBoard board_;
};

TEST_F(GoCommand, NewGameWritesEveryCellAndKomiFive) {
  board_.komiSetting = 7;
  GoEngineCommand(0, &board_);
  ASSERT_NE(board_.state, nullptr);
  int fours = 0;
  for (int x = 0; x < 19; ++x) {
    for (int y = 0; y < 19; ++y) {
      if (x < 9 && y < 9) {
        EXPECT_EQ(Cell(x, y), 4) << x << "," << y;
        ++fours;
      } else {
        EXPECT_EQ(Cell(x, y), 0) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(fours, 81);
  EXPECT_EQ(board_.whiteScore, 5);
  EXPECT_EQ(board_.blackScore, 0);
  EXPECT_EQ(board_.gameOver, 0);
  EXPECT_EQ(S().boardSize, 9);
  EXPECT_EQ(S().reportOn, 1);
}

TEST_F(GoCommand, OccupiedPointsAreRefused) {
  NewGame();
  ASSERT_EQ(Play(2, 3, 1), 1);
  EXPECT_EQ(Cell(2, 3), 5);
  EXPECT_EQ(board_.changedCells, 1);
  ClearChanged();
  uint8_t before[361];
  std::memcpy(before, board_.cells, sizeof before);
  EXPECT_EQ(Play(2, 3, 2), 0);  // the other colour: an error message
  EXPECT_EQ(Play(2, 3, 1), 0);  // the same colour: nothing at all
  EXPECT_EQ(std::memcmp(before, board_.cells, sizeof before), 0);
  EXPECT_EQ(board_.changedCells, 0);
  EXPECT_EQ(HistoryCount(), 1);
  EXPECT_EQ(Legal(2, 3, 2), 0);
  EXPECT_EQ(Legal(3, 3, 2), 1);
  EXPECT_EQ(HistoryCount(), 1);  // the legality test plays nothing
}

TEST_F(GoCommand, CapturingTwoStonesWritesThreeCells) {
  NewGame();
  ASSERT_EQ(Play(0, 1, 1), 1);
  ASSERT_EQ(Play(0, 0, 2), 1);
  ASSERT_EQ(Play(1, 1, 1), 1);
  ASSERT_EQ(Play(1, 0, 2), 1);
  ClearChanged();
  ASSERT_EQ(Play(2, 0, 1), 1);
  EXPECT_EQ(board_.changedCells, 3);
  EXPECT_EQ(Cell(2, 0), 5);
  EXPECT_EQ(Cell(0, 0), 4);
  EXPECT_EQ(Cell(1, 0), 4);
  EXPECT_EQ(S().capturedWhite, 2);
}

TEST_F(GoCommand, TwoPassesEndTheGame) {
  NewGame(0, 0);
  int komi = board_.whiteScore;
  PlayWalls();
  ASSERT_EQ(Pass(1), 1);
  EXPECT_EQ(board_.gameOver, 0);
  ClearChanged();
  ASSERT_EQ(Pass(2), 1);
  EXPECT_EQ(board_.gameOver, 1);
  // Columns 0-2 are black's, 6-8 white's; column 4 is shared.
  EXPECT_EQ(board_.blackScore, 27);
  EXPECT_EQ(board_.whiteScore, 27 + komi);
  for (int x = 0; x < 9; ++x) {
    for (int y = 0; y < 9; ++y) EXPECT_EQ(Legal(x, y, 1), 0) << x << "," << y;
  }
  board_.movePass = 1;
  GoEngineCommand(1, &board_);
  EXPECT_EQ(board_.moveOk, 0);
  EXPECT_EQ(board_.gameOver, 1);
}

TEST_F(GoCommand, DeadMarksFollowTheGroupStatus) {
  NewGame();
  PlayWalls();
  ASSERT_EQ(Play(1, 4, 2), 1);  // a lone white stone inside black's side
  ASSERT_EQ(Pass(1), 1);
  ClearChanged();
  ASSERT_EQ(Pass(2), 1);
  EXPECT_EQ(Cell(1, 4), 2 | kGoCellChanged | kGoCellDead);
  EXPECT_EQ(Cell(3, 4), 1);
  EXPECT_EQ(Cell(5, 4), 2);
  EXPECT_EQ(board_.changedCells, 1);
  uint16_t dead = 1 + 19 * 4 + 1;
  uint16_t wall = 3 + 19 * 4 + 1;
  EXPECT_EQ(S().deadMarksDone, 1);
  EXPECT_EQ(S().deadMark[dead], 1);
  EXPECT_EQ(S().deadMark[wall], 0);

  // A group judged alive loses its mark at the next command; the dead
  // marks of the engine are computed only once.
  GroupSetStatus(GroupIndex(dead), 7);
  ClearChanged();
  EXPECT_EQ(Legal(0, 0, 1), 0);
  EXPECT_EQ(Cell(1, 4), 2 | kGoCellChanged);
  EXPECT_EQ(board_.changedCells, 1);
  EXPECT_EQ(S().deadMark[dead], 1);
}

TEST_F(GoCommand, ToggleForcesTheJudgementOfAString) {
  NewGame();
  PlayWalls();
  ASSERT_EQ(Play(1, 4, 2), 1);
  ASSERT_EQ(Play(1, 5, 2), 1);
  ASSERT_EQ(Pass(1), 1);
  ASSERT_EQ(Pass(2), 1);
  uint16_t p = 1 + 19 * 4 + 1;
  ASSERT_EQ(S().deadMark[p], 1);
  board_.moveX = 1;
  board_.moveY = 5;
  GoEngineCommand(7, &board_);
  EXPECT_EQ(S().deadToggled[p], 2);
  EXPECT_EQ(S().deadToggled[p + 19], 2);
  EXPECT_EQ(S().deadMark[p], 0);
  GoEngineCommand(7, &board_);
  EXPECT_EQ(S().deadToggled[p], 1);
  EXPECT_EQ(S().deadMark[p + 19], 1);
  board_.moveX = 0;  // an empty point: nothing
  board_.moveY = 0;
  GoEngineCommand(7, &board_);
  EXPECT_EQ(S().deadToggled[1], 0);
}

TEST_F(GoCommand, HandicapStonesOnNineByNine) {
  const std::set<XY> sides = {{6, 4}, {2, 4}};
  const std::set<XY> ends = {{4, 6}, {4, 2}};
  const XY centre = {4, 4};
  for (int n = 2; n <= 9; ++n) {
    std::set<XY> want = {{6, 2}, {2, 6}};
    if (n >= 3) want.insert({2, 2});
    if (n >= 4) want.insert({6, 6});
    if (n >= 5 && (n % 2 == 1 || n > 8)) want.insert(centre);
    if (n >= 6) want.insert(sides.begin(), sides.end());
    if (n >= 8) want.insert(ends.begin(), ends.end());
    NewGame(n, 7);
    EXPECT_EQ(BlackStones(), want) << n;
    EXPECT_EQ(static_cast<int>(want.size()), n);
    EXPECT_EQ(board_.whiteScore, 0) << n;
    EXPECT_EQ(SideToMove(), kGoWhite) << n;
  }
  NewGame(1, 7);
  EXPECT_TRUE(BlackStones().empty());
  EXPECT_EQ(board_.whiteScore, 0);
  NewGame(12, 7);
  EXPECT_TRUE(BlackStones().empty());
  EXPECT_EQ(board_.whiteScore, 7);
  NewGame(-3, 7);
  EXPECT_TRUE(BlackStones().empty());
}

TEST_F(GoCommand, HandicapOnNineteenByNineteen) {
  board_.size = 19;
  NewGame(9, 0);
  std::set<XY> want;
  for (int x : {3, 9, 15}) {
    for (int y : {3, 9, 15}) want.insert({x, y});
  }
  EXPECT_EQ(BlackStones(), want);
}

TEST_F(GoCommand, WithNoLegalMoveTheEngineSuggestsAndPlaysAPass) {
  NewGame();
  // White fills the board but for nine single-point eyes: every empty point
  // is suicide for black.
  for (int x = 0; x < 9; ++x) {
    for (int y = 0; y < 9; ++y) {
      if (x % 3 != 1 || y % 3 != 1) {
        ASSERT_EQ(Play(x, y, 2), 1);
      }
    }
  }
  int moves = HistoryCount();
  board_.movePass = 0;
  GoEngineCommand(5, &board_);
  EXPECT_EQ(board_.movePass, 1);
  EXPECT_EQ(board_.moveColour, 1);
  EXPECT_EQ(HistoryCount(), moves);
  GoEngineCommand(3, &board_);
  EXPECT_EQ(board_.movePass, 1);
  EXPECT_EQ(board_.moveColour, 1);  // black just moved
  EXPECT_EQ(HistoryCount(), moves + 1);
}

TEST_F(GoCommand, ComputeTwiceDeliversTheSameMoveAgain) {
  NewGame(0, 5);
  // Black's stone at column 5, row 5 is in atari; its liberty above saves it.
  const char* rows[9] = {".........", "XXXXXXXXX", "....X....", ".........", "...OXO...",
                         "....O....", "OOOOOOOOO", ".........", "........."};
  for (int r = 0; r < 9; ++r) {
    for (int x = 0; x < 9; ++x) {
      char ch = rows[r][x];
      if (ch == 'X' || ch == 'O') {
        ASSERT_EQ(Play(x, 8 - r, ch == 'X' ? 1 : 2), 1);
      }
    }
  }
  if (SideToMove() != kGoBlack) {
    ASSERT_EQ(Pass(2), 1);
  }
  for (int ask = 0; ask < 2; ++ask) {
    board_.moveX = 0;
    board_.moveY = 0;
    GoEngineCommand(5, &board_);
    EXPECT_EQ(board_.movePass, 0) << "ask " << ask;
    EXPECT_EQ(board_.moveX, 4) << "ask " << ask;
    EXPECT_EQ(board_.moveY, 5) << "ask " << ask;
    EXPECT_EQ(board_.cells[4 * 19 + 5], 12) << "ask " << ask;
  }
  // Once played, the point shows the stone.
  GoEngineCommand(3, &board_);
  EXPECT_EQ(board_.movePass, 0);
  EXPECT_EQ(board_.cells[4 * 19 + 5] & kGoCellColour, 1);
}

TEST_F(GoCommand, ASuggestionBeyondTheBoardMarksNothing) {
  NewGame();
  GoEngineState& s = S();
  uint32_t before[kGoPointCount];
  std::memcpy(before, s.lastSent, sizeof before);
  uint8_t marks[kGoPointCount];
  std::memcpy(marks, s.reportMark, sizeof marks);
  s.suggested[0] = 3;
  s.suggested[1] = 0x1ff;  // would land in the report bookkeeping after the marks
  s.suggested[2] = 0;      // a pass
  s.suggested[3] = 10 | 3u << 11;  // column 10: off a 9x9 board
  GoReportPosition(1);
  // Off-board points keep their bookkeeping; nothing was delivered.
  for (int p = 0; p < kGoPointCount; ++p) {
    if (PointOnBoard(static_cast<uint16_t>(p))) continue;
    EXPECT_EQ(s.lastSent[p], before[p]) << p;
    EXPECT_EQ(s.reportMark[p], marks[p]) << p;
  }
  EXPECT_EQ(board_.movePass, 0);
}

TEST_F(GoCommand, MoveListSinkStaysInsideTheCells) {
  NewGame(0, 3);
  ASSERT_EQ(Pass(1), 1);
  ASSERT_EQ(Play(0, 0, 2), 1);
  ASSERT_EQ(Play(8, 8, 1), 1);
  ClearChanged();
  board_.changedCells = 0;
  GoGameBoard before = board_;
  GoPostCommand(11u << 27);
  GoEmitMessage(1u << 27 | 511 | 1u << 9);  // a point beyond the grid
  EXPECT_EQ(board_.size, before.size);
  EXPECT_EQ(board_.handicap, before.handicap);
  EXPECT_EQ(board_.komiSetting, before.komiSetting);
  EXPECT_EQ(board_.blackScore, before.blackScore);
  EXPECT_EQ(board_.whiteScore, before.whiteScore);
  EXPECT_EQ(board_.changedCells, 2);  // the two stones, not the pass
  for (int i = 0; i < 361; ++i) {
    if (i == 0 || i == 8 * 19 + 8) continue;
    EXPECT_EQ(board_.cells[i], before.cells[i]) << i;
  }
}

TEST_F(GoCommand, FullHistoryEndsTheGame) {
  NewGame();
  GoEngineState& s = S();
  for (int i = 1; i <= kGoHistoryMoves - 2; ++i) {
    s.history[i] = static_cast<uint16_t>(i % 2 ? kGoBlack : kGoWhite);
  }
  s.history[0] = kGoHistoryMoves - 2;
  s.history[kGoHistoryMoves - 1] = 0;
  ASSERT_EQ(Play(3, 3, 1), 1);
  EXPECT_EQ(board_.gameOver, 0);
  ASSERT_EQ(Play(4, 4, 2), 1);
  EXPECT_EQ(HistoryCount(), kGoHistoryMoves);
  EXPECT_EQ(board_.gameOver, 1);  // nothing can be recorded any more
  EXPECT_EQ(Pass(1), 0);
  EXPECT_EQ(board_.gameOver, 1);
  EXPECT_EQ(Legal(5, 5, 1), 0);
}

TEST_F(GoCommand, BadInputsAreRefused) {
  // A board without a state takes no command but the new game.
  GoEngineCommand(2, &board_);
  EXPECT_EQ(board_.moveOk, 0);
  EXPECT_EQ(board_.state, nullptr);
  GoEngineCommand(1, &board_);
  EXPECT_EQ(board_.state, nullptr);
  GoEngineCommand(6, &board_);

  NewGame();
  EXPECT_EQ(Play(20, 0, 1), 0);   // would wrap onto another row
  EXPECT_EQ(Play(12, 0, 1), 0);   // off the 9 x 9 board
  EXPECT_EQ(Legal(0, 200, 1), 0);
  EXPECT_EQ(HistoryCount(), 0);
  GoPostCommand(1u << 27 | 1u << 9 | 400);
  GoPostCommand(1u << 27 | 3u << 9 | 30);  // no colour
  GoPostCommand(31u << 27);
  EXPECT_EQ(HistoryCount(), 0);

  board_.size = 40;
  GoEngineCommand(0, &board_);
  EXPECT_EQ(S().boardSize, 19);
  EXPECT_EQ(Cell(18, 18), 4);
}

TEST_F(GoCommand, TakeBacks) {
  NewGame();
  ASSERT_EQ(Play(1, 1, 1), 1);
  ASSERT_EQ(Play(2, 2, 2), 1);
  ASSERT_EQ(Play(3, 3, 1), 1);
  ClearChanged();
  GoPostCommand(7u << 27 | (2 + 19 * 2 + 1));
  EXPECT_EQ(HistoryCount(), 1);
  EXPECT_EQ(Cell(2, 2), 4);  // emptied again
  EXPECT_EQ(Cell(3, 3), 4);
  EXPECT_EQ(Cell(1, 1), 1);
  EXPECT_EQ(S().reportOn, 1);
  GoPostCommand(2u << 27 | 1);
  EXPECT_EQ(HistoryCount(), 0);
  ASSERT_EQ(Play(1, 1, 1), 1);
  GoPostCommand(2u << 27 | 5);  // more than were played: a new game
  EXPECT_EQ(HistoryCount(), 0);
  EXPECT_EQ(S().boardSize, 9);
}

TEST_F(GoCommand, SelfPlayStopsAtTwoPasses) {
  NewGame();
  ASSERT_EQ(Play(1, 1, 1), 1);
  GoPostCommand(9u << 27);
  // The engine plays on until both sides pass in a row, and stops there.
  int n = HistoryCount();
  ASSERT_GE(n, 2);
  EXPECT_EQ(HistoryLastMove(), 0);
  EXPECT_EQ(HistoryPrevMove(), 0);
  for (int i = 2; i < n; ++i) {
    EXPECT_FALSE((S().history[i] & 0x1ff) == 0 && (S().history[i - 1] & 0x1ff) == 0) << i;
  }
}

TEST_F(GoCommand, SettingsAndModes) {
  NewGame();
  GoPostCommand(4u << 27 | 3u << 16 | 2);
  EXPECT_EQ(S().seed, 2u * 65537u);
  EXPECT_EQ(S().seedCopy, 2u * 65537u);
  GoPostCommand(4u << 27 | 2u << 16 | 0xfffd);
  EXPECT_EQ(S().komi, -3);
  GoPostCommand(4u << 27 | 4u << 16 | 6);
  EXPECT_EQ(S().strategyMode, 6);
  EXPECT_EQ(S().activeMode, -1);
  GoPostCommand(4u << 27 | 9u << 16 | 6);  // unknown: nothing changes
  EXPECT_EQ(S().boardSize, 9);
  GoPostCommand(5u << 27 | 'T');
  EXPECT_EQ(S().readTrace, 9);
  EXPECT_EQ(S().modeLetter, 'T');
  GoPostCommand(5u << 27 | ' ');
  EXPECT_EQ(S().modeLetter, 0);
  EXPECT_EQ(S().readTrace, 0);
  GoPostCommand(4u << 27 | 1u << 16 | 13);
  EXPECT_EQ(S().boardSize, 13);
}

TEST_F(GoCommand, TerritoryMarksLeaveEmptyCellsAlone) {
  NewGame();
  ASSERT_EQ(Play(1, 1, 1), 1);
  // The marks are set by hand: no analysis bits, one group judged dead.
  for (uint32_t& w : S().points) {
    if (w != kGoOffBoard) w &= 0xffff;
  }
  uint16_t stone = 1 + 19 * 1 + 1;
  S().groups[0] = 1;
  S().groups[1] = stone;
  S().groupAlias[1] = 1;
  S().points[stone] |= 1u << 24;
  uint16_t p = 5 + 19 * 5 + 1;
  S().points[p] |= kPwBlackTerritory;
  SetTerritoryMark(p);
  EXPECT_EQ(S().reportMark[p], 64);
  S().points[p] ^= kPwTerritory;
  SetTerritoryMark(p);
  EXPECT_EQ(S().reportMark[p], 192);
  // Both marks, no stone near either: the larger flooded region decides.
  S().points[p] |= kPwTerritory;
  S().points[p + 1] |= kPwWhiteTerritory;
  S().distBlack[p] = kGoDistNone;
  S().distWhite[p] = kGoDistNone;
  SetTerritoryMark(p);
  EXPECT_EQ(S().reportMark[p], 192);
  S().points[p - 1] |= kPwBlackTerritory;
  SetTerritoryMark(p);
  EXPECT_EQ(S().reportMark[p], 0);  // equal regions
  // A stone of a dead group carries the other colour's mark.
  SetTerritoryMark(1 + 19 * 1 + 1);
  EXPECT_EQ(S().reportMark[1 + 19 + 1], 192);

  S().points[p - 1] &= ~kPwTerritory;
  S().points[p + 1] &= ~kPwTerritory;
  S().points[p] = (S().points[p] & ~kPwTerritory) | kPwBlackTerritory;
  ClearChanged();
  board_.changedCells = 0;
  GoPostCommand(5u << 27 | 'S');
  EXPECT_EQ(Cell(5, 5), 0);
  EXPECT_EQ(Cell(1, 1), 1 | kGoCellChanged);  // sent again with its dead mark
  EXPECT_EQ(board_.changedCells, 1);
}

TEST_F(GoCommand, MessagesPackSignedPairs) {
  int a = 0, b = 0;
  uint32_t w = GoPackMessage(4, -7, 300);
  EXPECT_EQ(w >> 27, 2u);
  EXPECT_EQ((w >> 20) & 15, 4u);
  GoUnpackPair(w, &a, &b);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(b, 300);
  GoUnpackPair(GoPackMessage(5, 600, -1), &a, &b);
  EXPECT_EQ(a, 600 & 511);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(GoColourCode(kGoBlack), 1);
  EXPECT_EQ(GoColourCode(kGoWhite), 2);
  EXPECT_EQ(GoColourCode(0x3fff), 0);
}

}  // namespace

namespace {

// Openings after which the engine once passed: the stones stand far apart,
// and in the side modes nothing proposed a move.
TEST_F(GoCommand, EveryStrategyFindsAMoveOnANearlyEmptyBoard) {
  const std::vector<std::vector<XY>> openings = {
      {{6, 0}, {3, 8}},          // G1, D9
      {{1, 7}, {0, 2}},          // B8, A3
      {{5, 1}, {1, 5}, {2, 2}},  // F2, B6, C3
      {{7, 4}, {0, 7}, {7, 5}},  // H5, A8, H6: no proposer has a move at all
  };
  for (const auto& opening : openings) {
    for (int mode = 1; mode <= 8; ++mode) {
      NewGame();
      int colour = 1;
      for (XY p : opening) {
        ASSERT_EQ(Play(p.first, p.second, colour), 1);
        colour = 3 - colour;
      }
      GoPostCommand(4u << 27 | 4u << 16 | static_cast<uint32_t>(mode));
      GoEngineCommand(5, &board_);
      EXPECT_EQ(board_.movePass, 0) << "mode " << mode << " after " << opening.size() << " stones from column " << opening[0].first;
      EXPECT_EQ(Cell(board_.moveX, board_.moveY) & 3, 0);
      EXPECT_EQ(board_.moveColour, colour);
    }
  }
}

}  // namespace
