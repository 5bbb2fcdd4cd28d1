// Rules that turn on one boundary or one source of a move: each position
// here is built so that the rule gives one answer, with the pattern classes
// that could hide the rule taken out or replaced by a record of our own.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/goedges.h"
#include "boardgame/go/gogeometry.h"
#include "boardgame/go/gogroupmoves.h"
#include "boardgame/go/golinkeval.h"
#include "boardgame/go/golocal.h"
#include "boardgame/go/gomaps.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopatlang.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoBounds : public gotest::GoEngineTest {
 protected:
  // The built database with some classes emptied and some replaced by the
  // classes of a source text.
  void Database(std::vector<int> emptied, const std::string& replacements = "") {
    for (int c = 0; c < kPatternClassCount; ++c) table_[c] = PatternClassTable[c];
    for (int c : emptied) table_[c] = nullptr;
    if (!replacements.empty()) {
      PatternSource src;
      std::string error;
      ASSERT_TRUE(PatternCompile(replacements, &src, &error)) << error;
      db_ = std::make_unique<PatternDatabase>(src);
      for (int c = 0; c < kPatternClassCount; ++c) {
        if (!src.classes[c].empty()) table_[c] = db_->table[c];
      }
    }
    PatternDatabaseOverride(table_.data());
  }
  // A class of one record that fits every anchor and gives the value there.
  static std::string AnyAnchor(int cls, int value) {
    std::string s = "class " + std::to_string(cls) + "\npattern \"any anchor\"\n  value " +
                    std::to_string(value) + "\n  diagram\n";
    for (int r = 0; r < 7; ++r) s += r == 3 ? "    ? ? ? @ ? ? ?\n" : "    ? ? ? ? ? ? ?\n";
    return s;
  }

  std::array<const PatternRecord*, kPatternClassCount> table_{};
  std::unique_ptr<PatternDatabase> db_;
};

// ---- Links ----

// Black C3-D5 with white C4 between: with no shape proposing a move to
// keep or to cut the link, each side is offered the point the reading
// itself returns (the reading's own shapes stay).
TEST_F(GoBounds, LinkMovesOfferTheReadingsOwnPointWhenNoShapeProposesOne) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "...X.....", "..O......", "..X......",
         ".........", "........."});
  const uint16_t link = LinkCode(P(3, 3), P(4, 5));
  ASSERT_NE(link, 0);
  LinkSetup(link);
  Database({80 + S().linkClass, 90 + S().linkClass});
  for (int i = 0; i < 2; ++i) {
    const uint32_t side = SideToMove();
    S().windowMinCol = 0;
    const uint16_t read = GoTacticalRead(2, link, side);
    ASSERT_EQ(read, P(4, 4)) << i;
    uint16_t out[12];
    LinkMoves(link, out);
    int found = 0;
    for (int k = 1; k <= out[0]; ++k) {
      if (!(out[k] & 0x8000)) found += (out[k] & 0x1ff) == read;
    }
    EXPECT_EQ(found, 1) << (side == kGoBlack ? "keeper" : "cutter");
    ASSERT_EQ(BoardTryMove(0, side), 0);
  }
}

// The link's shape value decides alone from 8 up; below it the cutting
// point is read (C4 taken, the cut at D4 works).
TEST_F(GoBounds, LinkShapeValueOfEightIsSoundWithoutReading) {
  const std::string e = ".........";
  const struct {
    int value;
    int cuttable;
  } cases[] = {{7, 1}, {8, 0}};
  for (const auto& c : cases) {
    NewBoard(9);
    Setup({e, e, e, e, "...X.....", "..O......", "..X......", e, e});
    const uint16_t link = LinkCode(P(3, 3), P(4, 5));
    LinkSetup(link);
    Database({}, AnyAnchor(60 + S().linkClass, c.value));
    EXPECT_EQ(LinkCuttable(link), c.cuttable) << c.value;
  }
}

// Two living black groups on either side of a white tongue, joined by a
// jump over E7 where the tongue meets white's wall: white's cut at E7 works,
// and after it both halves still live apart, with no black area beside the
// link, so the link does not matter.
TEST_F(GoBounds, ALinkWhoseCutLeavesBothSidesAliveDoesNotMatter) {
  NewBoard(9);
  Setup({".X.XOX.X.", "XXXXOXXXX", "...X.X...", "OOOOOOOOO", ".........", ".........", ".........",
         ".........", "........."});
  GoAnalysePosition(0);
  const uint16_t link = LinkCode(P(4, 7), P(6, 7));
  ASSERT_NE(link, 0);
  ASSERT_GE(GroupStatus(P(4, 7)), 6);
  ASSERT_GE(GroupStatus(P(6, 7)), 6);
  const int before = HistoryCount();
  EXPECT_EQ(LinkSameGroupMatters(link), 0);
  EXPECT_EQ(HistoryCount(), before);
  EXPECT_EQ(Colour(5, 7), 0u);
}

// ---- Regions and escape ----

// A seven-point region takes its value from its own shape class (here a
// record that calls every such region one eye), not from the size rules.
TEST_F(GoBounds, SevenPointRegionIsValuedByItsShapeClass) {
  Database({}, AnyAnchor(57, 1 | 1 << 2));
  NewBoard(9);
  // The region: A9-C9, A8-C8 and A7, walled in by black but for A6, white
  // below.
  Setup({"...X.....", "...X.....", ".XXX.....", ".X.......", "OOOOOOOOO", ".........", ".........",
         ".........", "........."});
  for (auto q : {P(1, 9), P(2, 9), P(3, 9), P(1, 8), P(2, 8), P(3, 8), P(1, 7)}) {
    S().points[q] |= kPwBlackTerritory;
  }
  PointListOf<29> region, boundary;
  const uint16_t r =
      EmptyRegionAnalyse(P(1, 9), kGoBlack, region, nullptr, boundary, nullptr, nullptr, 0);
  ASSERT_EQ(region[0], 7);
  EXPECT_EQ(r, 0x11);
}

// A black stone at E5 running right, white stones at I9 above and F1 below:
// 3 columns and 8 rows apart, the pair is too far to close the way.
TEST_F(GoBounds, EscapeStaysOpenBetweenStonesTooFarApart) {
  NewBoard(9);
  Setup({"........O", ".........", ".........", ".........", "....X....", ".........", ".........",
         ".........", ".....O..."});
  PointListOf<35> up, down;
  RayCollect(P(5, 5), P(6, 5), up, 0);
  RayCollect(P(5, 5), P(6, 5), down, 1);
  ASSERT_EQ(up[0], 1);
  ASSERT_EQ(up[1], P(9, 9));
  ASSERT_EQ(down[0], 1);
  ASSERT_EQ(down[1], P(6, 1));
  EXPECT_EQ(EscapeBlocked(P(5, 5)), 3);
}

// ---- Opening book ----

// A sequence exactly as long as the book's first byte is still walked.
TEST_F(GoBounds, BookCoversASequenceAsLongAsItsFirstByte) {
  NewBoard(9);
  const uint8_t book[] = {2,    0x81, static_cast<uint8_t>(P(4, 4)), 0x82, static_cast<uint8_t>(P(6, 4)),
                          0x83, static_cast<uint8_t>(P(6, 6)),       0x80};
  const OpeningBook b{book, 8, 8, 10, 6};
  PointListOf<400> seq = {};
  seq[0] = 2;
  seq[1] = static_cast<uint16_t>(P(4, 4) | kGoBlack);
  seq[2] = static_cast<uint16_t>(P(6, 4) | kGoWhite);
  S().openingOrientation = 0;
  S().activeMode = 6;
  PointListOf<40> out = {};
  CandListPush(out, 40);
  OpeningBookWalk(b, seq, 4);
  CandListPop();
  ASSERT_EQ(out[0], 1);
  EXPECT_EQ(out[1] & 0x1ff, P(6, 6));
}


// ---- Defending one group ----

// A lone black stone at E5, given no escape word and the lowest status,
// reaches the shape step: the diagonal steps into open ground beside it are
// shapes of its own colour.
TEST_F(GoBounds, DefenceShapeStepMatchesTheGroupsOwnColour) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", ".........", ".........",
         ".........", "........."});
  ASSERT_EQ(BoardTryMove(0, kGoWhite), 0);
  S().strategyMode = 2;
  S().activeMode = -1;
  MoveGenPrepare();
  CandListPop();
  // Only the shape step's class and the classes the reading needs stay;
  // the other group sources would offer before it.
  Database({13, 14, 15, 19, 40});
  const int g = GroupIndex(P(5, 5));
  S().groupValue[g] = static_cast<int16_t>(0x8000);
  const uint16_t w = static_cast<uint16_t>(GroupWord(P(5, 5)) & ~0x0e00);
  MoveGenDefendGroup(w);
  ASSERT_EQ(S().groupMovesCount, 1);
  for (auto q : {P(4, 6), P(6, 6), P(4, 4), P(6, 4)}) {
    EXPECT_TRUE(ListFind(q, S().groupMoves[1])) << q;
  }
}


// ---- Group evaluation ----

// Four black stones J10-M10 in the middle of the big board, one white stone
// on each side of them. With the white stones one line farther off, some
// points two steps from the group are 7 steps from white: open ground, and
// the group is settled by it. One line closer, the farthest are 6 steps
// off: no open point, and the group only counts as able to run.
TEST_F(GoBounds, OpenPointsLieMoreThanSixStepsFromTheOtherColour) {
  const struct {
    int off;  // lines from the middle to each white stone
    int status;
  } cases[] = {{7, 6}, {6, 4}};
  for (const auto& c : cases) {
    NewBoard(19);
    for (int col = 9; col <= 12; ++col) ASSERT_EQ(BoardTryMove(P(col, 10), kGoBlack), P(col, 10));
    for (auto q : {P(10, 10 + c.off), P(10, 10 - c.off), P(10 - c.off, 10), P(11 + c.off, 10)}) {
      ASSERT_EQ(BoardTryMove(q, kGoWhite), q);
    }
    GoAnalysePosition(0);
    EXPECT_EQ(GroupStatus(P(9, 10)), c.status) << c.off;
  }
}


// ---- Eye space and the safety check ----

// Black D1 with black A3 and white B3 beside the corner: A1, between D1's
// area and A3's, is D1's eye-space point, and a black stone there reads as
// captured. It is offered as a plain point, so the safety check reads it
// and turns it away.
TEST_F(GoBounds, EyeSpacePointsPassTheFullSafetyCheck) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........", "XO.......",
         ".........", "...X....."});
  GoAnalysePosition(0);
  ASSERT_NE(GroupIndex(P(4, 1)), GroupIndex(P(1, 3)));
  S().genColour = kGoBlack;
  FillList fill;
  GroupAreaFill(P(4, 1), &fill);
  CatSetSelectA();
  CatSetClear();
  S().candForbidden[0] = 0;
  GroupEyeSpaceMoves(&fill);
  EXPECT_FALSE(ListFind(P(1, 1), S().catSetA));
  EXPECT_TRUE(ListFind(P(1, 1), S().candForbidden));
  ASSERT_EQ(BoardTryMove(P(1, 1), kGoBlack), P(1, 1));
  S().windowMinCol = 0;
  GoTacticalRead(0, P(1, 1), kGoWhite);
  EXPECT_TRUE(S().readFlags & 1);
}

// Black's move at G1 joins six stones along the edge into a string of seven
// with one liberty. Late in a game whose record is full the reading cannot
// even show its capture: the size alone refuses it.
TEST_F(GoBounds, SelfAtariOfSevenStonesIsRefusedWithoutReading) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........", ".........",
         "OOOOOOOO.", "XXXXXX..."});
  while (HistoryCount() < kGoHistoryMoves - 1) ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
  S().genColour = kGoBlack;
  S().candForbidden[0] = 0;
  EXPECT_EQ(CandidateCheck(static_cast<uint16_t>(P(7, 1) | kCandFlagB)), 0);
  EXPECT_TRUE(ListFind(P(7, 1), S().candForbidden));
  EXPECT_EQ(HistoryCount(), kGoHistoryMoves - 1);
}

}  // namespace
