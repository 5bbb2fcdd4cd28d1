// Engine rules each pinned by a case that fails when the rule is changed:
// the reading ko rule, liberty classes, snapbacks, the orientation and
// selector tables, the watch list, iterator orders, list and anchor
// helpers, link geometry and the position report's resend argument.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopatoffsets.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

using gotest::P;

namespace {

class GoRules : public gotest::GoEngineTest {
 protected:
  // Black can take a ko at (3,3), capturing white (2,3).
  void KoShape() {
    NewBoard(9);
    Setup({".........", ".........", ".........", ".........", ".........", ".XO......",
           "XO.O.....", ".XO......", "........."});
  }
};

TEST_F(GoRules, ReadingRefusesKoCapturesByTheScoreRule) {
  struct Case {
    uint32_t computeSide;
    int movesAtCompute, balance;
    bool refused;
  };
  const Case cases[] = {
      {kGoBlack, 10, 0, true},     // the computing side may not take a ko early
      {kGoWhite, 10, 0, false},    // its opponent may
      {kGoBlack, 101, -11, false}, // late and behind: the computing side may
      {kGoWhite, 101, -11, true},  // and its opponent may not
      {kGoBlack, 101, -10, true},
  };
  for (const Case& c : cases) {
    KoShape();
    S().readDepth = 0;
    S().computeSide = c.computeSide;
    S().movesAtCompute = static_cast<uint16_t>(c.movesAtCompute);
    S().scoreBalance = static_cast<int16_t>(c.balance);
    uint16_t r = BoardTryMove(P(3, 3), kGoBlack);
    EXPECT_EQ(r == kGoNoPoint, c.refused) << c.movesAtCompute << " " << c.balance;
    if (c.refused) {
      EXPECT_EQ(S().illegalReason, 2);
      EXPECT_EQ(Colour(2, 3), kGoWhite);  // nothing changed
      EXPECT_EQ(S().history[0], 7);
    }
  }
  KoShape();  // no reading: always allowed
  EXPECT_EQ(BoardTryMove(P(3, 3), kGoBlack), P(3, 3));
}

TEST_F(GoRules, LibertyClassOfAStoneThatJustCaptured) {
  KoShape();
  ASSERT_EQ(BoardTryMove(P(3, 3), kGoBlack), P(3, 3));
  EXPECT_EQ(StringLiberties(P(3, 3)), 1);
  EXPECT_EQ(LibertyClass(P(3, 3)), 3);  // the last move captured and it stands alone
  ASSERT_EQ(BoardTryMove(P(9, 9), kGoWhite), P(9, 9));
  EXPECT_EQ(LibertyClass(P(3, 3)), 1);  // the last move captured nothing
}

TEST_F(GoRules, SnapbackOfALoneStoneInAtari) {
  NewBoard(5);
  // White (1,2)-(2,2) has one liberty (1,1); black (2,1) stands alone with
  // the same liberty. White capturing there is left in atari: a snapback.
  for (auto [c, r, b] : std::vector<std::tuple<int, int, bool>>{
           {1, 2, false}, {2, 2, false}, {1, 3, true}, {2, 3, true}, {3, 2, true},
           {2, 1, true}, {3, 1, false}, {4, 2, false}, {4, 1, false}}) {
    ASSERT_EQ(BoardTryMove(P(c, r), b ? kGoBlack : kGoWhite), P(c, r));
  }
  ASSERT_EQ(StringLiberties(P(1, 2)), 1);
  ASSERT_EQ(StringLiberties(P(2, 1)), 1);
  EXPECT_EQ(SnapbackTest(P(2, 1)), 1);
  EXPECT_EQ(LibertyClass(P(2, 1)), 3);
  // Give the white pair a second liberty: the capture is safe, no snapback.
  UndoToCount(4);  // the pair and black (1,3), (2,3)
  ASSERT_EQ(BoardTryMove(P(2, 1), kGoBlack), P(2, 1));
  ASSERT_EQ(BoardTryMove(P(3, 1), kGoWhite), P(3, 1));
  ASSERT_EQ(StringLiberties(P(2, 1)), 1);
  ASSERT_EQ(StringLiberties(P(1, 2)), 2);
  EXPECT_EQ(SnapbackTest(P(2, 1)), 0);
}

TEST_F(GoRules, OrientationTablesTurnTheFirstOne) {
  for (int o = 1; o <= 8; ++o) {
    for (int n = 0; n < 64; ++n) {
      PatOffset d = kPatOrientation1[n];
      int dx = d.dx, dy = d.dy;
      switch (o) {
        case 2: dy = -dy; break;
        case 3: dx = -dx; break;
        case 4: dx = -dx; dy = -dy; break;
        case 5: dx = d.dy; dy = -d.dx; break;
        case 6: dx = d.dy; dy = d.dx; break;
        case 7: dx = -d.dy; dy = -d.dx; break;
        case 8: dx = -d.dy; dy = d.dx; break;
        default: break;
      }
      EXPECT_EQ(GoOrientationTable[o - 1][n], ((dx & 15) << 4) | (dy & 15)) << o << ":" << n;
    }
  }
}

// The orientations a selector expands to, in matching order.
std::vector<int> Sequence(int selector) {
  uint8_t b = GoOrientationSelector[selector];
  std::vector<int> seq{b & 15};
  int h = b >> 4;
  if (h >= 1 && h <= 8) seq.push_back(h);
  if (h > 8) {
    for (int o = h - 6; o >= 1; --o) seq.push_back(o);
  }
  return seq;
}

TEST_F(GoRules, SelectorsExpandToTheirOrientations) {
  const std::vector<std::vector<int>> want = {
      {8, 7, 6, 5, 4, 3, 2, 1}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8},
      {3, 1}, {1, 6}, {2, 4}, {5, 2}, {8, 3}, {4, 7}, {6, 5}, {7, 8},
      {1, 2}, {3, 4}, {5, 7}, {6, 8}, {4, 3, 2, 1}};
  for (int s = 0; s < 22; ++s) EXPECT_EQ(Sequence(s), want[s]) << s;
}

TEST_F(GoRules, DirectionSelectorsLookTowardTheTarget) {
  // Every orientation chosen from A toward B sees B ahead of the anchor.
  NewBoard(19);
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      int sel = PatternSelectorFor(P(10, 10), P(10 + dx, 10 + dy), 0);
      if (dx == 0 && dy == 0) {
        EXPECT_EQ(sel, 0);
        continue;
      }
      for (int o : Sequence(sel)) {
        // The offset in the first orientation's terms: find the turned unit
        // vectors of orientation o and project.
        const uint8_t up = GoOrientationTable[o - 1][4];     // (0,1)
        const uint8_t right = GoOrientationTable[o - 1][2];  // (1,0)
        auto x = [](uint8_t b) { return static_cast<int8_t>(b) >> 4; };
        auto y = [](uint8_t b) { return static_cast<int8_t>(static_cast<uint8_t>(b << 4)) >> 4; };
        int ahead = dx * x(up) + dy * y(up);
        int side = dx * x(right) + dy * y(right);
        EXPECT_GE(ahead, 1) << dx << "," << dy << " o" << o;
        EXPECT_LE(side < 0 ? -side : side, ahead + 2) << dx << "," << dy << " o" << o;
      }
    }
  }
  // Exactly the orientations that turn the offset into the same sector,
  // ahead and to one side within the diagonal: one orientation inside the
  // sector, the two that share it on its edges.
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      if (dx == 0 && dy == 0) continue;
      std::vector<int> want;
      for (int o = 1; o <= 8; ++o) {
        const uint8_t up = GoOrientationTable[o - 1][4];
        const uint8_t right = GoOrientationTable[o - 1][2];
        auto x = [](uint8_t b) { return static_cast<int8_t>(b) >> 4; };
        auto y = [](uint8_t b) { return static_cast<int8_t>(static_cast<uint8_t>(b << 4)) >> 4; };
        int ahead = dx * x(up) + dy * y(up);
        int side = dx * x(right) + dy * y(right);
        if (ahead >= 1 && side >= 0 && side <= ahead) want.push_back(o);
      }
      std::vector<int> got = Sequence(PatternSelectorFor(P(10, 10), P(10 + dx, 10 + dy), 0));
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << dx << "," << dy;
    }
  }
  // A hint on one side of the line picks one of the two orientations.
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(11, 11), P(11, 10)), 6);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(11, 11), P(10, 11)), 1);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(11, 11), P(12, 12)), 10);  // on the line: kept
  // A side's step below the first row leaves the point table: no anchor
  // there, and a hint there is no hint.
  const uint16_t below = static_cast<uint16_t>(P(1, 1) - 19);
  EXPECT_EQ(PatternSelectorFor(P(1, 1), below, 0), 10000);
  EXPECT_EQ(PatternSelectorFor(below, P(1, 1), 0), 10000);
  EXPECT_EQ(PatternSelectorFor(P(10, 10), P(11, 11), below), PatternSelectorFor(P(10, 10), P(11, 11), 0));
}

TEST_F(GoRules, WatchListHoldsFiveLibertyNeighbours) {
  NewBoard(9);
  Setup({".........", ".........", ".........", "...X.....", "..X.O....", "...X.....",
         ".........", ".........", "........."});
  ASSERT_EQ(BoardTryMove(P(5, 6), kGoWhite), P(5, 6));
  ASSERT_EQ(StringLiberties(P(5, 5)), 5);
  // A refused move (an occupied point) leaves the list it built behind.
  GoPostCommand(1u << 27 | 2u << 9 | P(4, 4));
  EXPECT_EQ(S().watchList[0], 0);  // no neighbour of (4,4) has five liberties
  GoPostCommand(1u << 27 | 1u << 9 | P(5, 5));
  ASSERT_EQ(S().watchList[0], 1);
  EXPECT_EQ(S().watchList[1], P(5, 6));
  GoPostCommand(1u << 27 | 1u << 9 | P(4, 6));  // black on black: nothing at all
  EXPECT_EQ(S().watchList[0], 1);
}

TEST_F(GoRules, FarPointsComeInTheirOrder) {
  NewBoard(9);
  static std::vector<uint16_t> seen;
  seen.clear();
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    if (PointOnBoard(p)) S().points[p] |= kPwConsidered;
  }
  S().points[P(4, 3)] &= ~kPwConsidered;  // a point without the mask is left out
  ForEachFarPoint(P(5, 5), [](uint32_t p) {
    seen.push_back(static_cast<uint16_t>(p));
    return 0;
  }, kPwConsidered);
  const std::vector<uint16_t> want = {P(5, 7), P(6, 7), P(4, 7), P(5, 3), P(6, 3),
                                      P(7, 5), P(7, 6), P(7, 4), P(3, 5), P(3, 6), P(3, 4)};
  EXPECT_EQ(seen, want);
}

TEST_F(GoRules, DropBelowMovesTheLastEntryIntoEachHole) {
  NewBoard(9);
  PointListOf<10> list{};
  for (int v : {7, 2, 9, 1, 8, 3}) ListPush(static_cast<uint16_t>(v << 10 | v), list);
  CandListDropBelow(list, 5);
  ASSERT_EQ(list[0], 3);
  EXPECT_EQ(list[1] & 0x1ff, 7);
  EXPECT_EQ(list[2] & 0x1ff, 8);  // 8 filled the hole of 2 (3 went first)
  EXPECT_EQ(list[3] & 0x1ff, 9);
}

TEST_F(GoRules, AnchorNeighboursSkipStonesAndVisitedPoints) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", "....O....",
         ".........", ".........", "........."});
  PointMark(P(6, 5));
  PointListOf<10> list{};
  CandListPush(list, 11);
  AnchorAddNeighbours(P(5, 5));
  CandListPop();
  PointUnmark(P(6, 5));
  ASSERT_EQ(list[0], 2);  // (5,6) and (4,5): (6,5) is visited, (5,4) a stone
  EXPECT_EQ(list[1], P(5, 6) | PatternSelectorFor(P(5, 5), P(5, 6), 0) << 9);
  EXPECT_EQ(list[2], P(4, 5) | PatternSelectorFor(P(5, 5), P(4, 5), 0) << 9);
}

TEST_F(GoRules, LinkGeometry) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         ".........", ".........", "..O......"});
  // An empty low end and a white stone on the first line: the colour is not
  // taken from the edge stone, so the link is black's and the ends swap.
  LinkSetup(LinkCode(P(1, 1), P(3, 1)));
  EXPECT_EQ(S().linkColour, kGoBlack);
  EXPECT_EQ(S().linkLow, P(3, 1));
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "..O......", ".........", "........."});
  LinkSetup(LinkCode(P(1, 3), P(3, 3)));
  EXPECT_EQ(S().linkColour, kGoWhite);
  EXPECT_EQ(S().linkLow, P(3, 3));
  // Diagonal links: the outer points lie beside each end on one side.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".....X...", "....X....", ".........",
         ".........", ".........", "........."});
  uint16_t a = 0, b = 0;
  LinkOuterPoints(LinkCode(P(5, 5), P(6, 6)), &a, &b);
  EXPECT_EQ(a, P(4, 6));
  EXPECT_EQ(b, P(7, 5));
}

TEST_F(GoRules, GapMovesOfALongLink) {
  NewBoard(9);
  // A knight's move (class 4) from (3,3) to (4,5); white (6,4) sits nearer
  // midpoint (4,4) than (3,4).
  Setup({".........", ".........", ".........", ".........", "...X.....", ".....O...",
         "..X......", ".........", "........."});
  uint16_t code = LinkCode(P(3, 3), P(4, 5));
  auto gaps = [&](int cls, uint16_t end) {
    PointListOf<10> list{};
    CandListPush(list, 11);
    LinkSetup(code);
    LinkGapMoves(S().linkMidB, S().linkMidA, code, cls, end);
    CandListPop();
    return std::vector<uint16_t>(list + 1, list + 1 + list[0]);
  };
  EXPECT_EQ(gaps(80, P(3, 3)), (std::vector<uint16_t>{static_cast<uint16_t>(P(4, 4) | 0x9000)}));
  EXPECT_TRUE(gaps(60, P(3, 3)).empty());
  EXPECT_TRUE(gaps(40, P(3, 3)).empty());
  // Fewer than four liberties at the end: the stronger proposal comes first.
  ASSERT_EQ(BoardTryMove(P(3, 2), kGoWhite), P(3, 2));
  ASSERT_EQ(BoardTryMove(P(2, 3), kGoWhite), P(2, 3));
  EXPECT_EQ(gaps(80, P(3, 3)), (std::vector<uint16_t>{static_cast<uint16_t>(P(4, 4) | 0x9400)}));
  // An occupied midpoint ends it.
  ASSERT_EQ(BoardTryMove(P(4, 4), kGoWhite), P(4, 4));
  EXPECT_TRUE(gaps(80, P(3, 3)).empty());
}

TEST_F(GoRules, ReportArgumentFourResendsEveryCell) {
  GoEngineReset();
  GoGameBoard board{};
  board.size = 9;
  GoEngineCommand(0, &board);
  GoCurrentState = board.state;
  board.changedCells = 0;
  GoReportPosition(1);
  EXPECT_EQ(board.changedCells, 0);  // nothing changed since the last report
  GoReportPosition(4);
  EXPECT_EQ(board.changedCells, 81);
  GoEngineCommand(6, &board);
}

TEST_F(GoRules, VetoListHoldsFortyEightPoints) {
  NewBoard(19);
  PointListOf<60> list{};
  for (int i = 1; i <= 49; ++i) ListPush(static_cast<uint16_t>(i | 15 << 10 | 0x8200), list);
  ListPush(static_cast<uint16_t>(48 | 5 << 10 | 0x8000), list);
  ListPush(static_cast<uint16_t>(49 | 5 << 10 | 0x8000), list);
  EXPECT_EQ(PatternResultsCompact(0, list), 1);
  EXPECT_EQ(list[1] & 0x1ff, 49);  // the 49th veto did not fit
}

}  // namespace
