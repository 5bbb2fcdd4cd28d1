// Candidate lists: the priority scale, offers to the main list and their
// safety check, the category sets and the trial-move scores.
#include <gtest/gtest.h>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoCand : public gotest::GoEngineTest {
 protected:
  void Generating(uint32_t colour) {
    S().genColour = colour;
    S().computeSide = colour;
    S().candForbidden[0] = 0;
    S().suggested[0] = 0;
    CandListsReset();
  }
  int Prio(int i) { return S().suggested[i] >> 11; }
};

TEST_F(GoCand, PriorityScaleWidensAndShiftsForNegativeScores) {
  NewBoard(9);
  Generating(kGoBlack);
  EXPECT_EQ(CandPriority(0), 0);
  // A first score of -20 lifts the whole scale so it still gets priority 1.
  EXPECT_EQ(CandPriority(-20), 1);
  EXPECT_EQ(S().prioOffset, 21);
  EXPECT_EQ(S().prioShift, 0);
  CandidateAddScored(P(5, 5), 10);  // (10 + 21) >> 0 = 31
  ASSERT_EQ(S().suggested[0], 1);
  EXPECT_EQ(Prio(1), 31);
  EXPECT_EQ(CandRawValue(S().suggested[1]), 10);
  // 100 + 21 needs a shift of 2: the listed entry is re-encoded on the new
  // scale and the new score lands near the top.
  EXPECT_EQ(CandPriority(100), (100 + 21) >> 2);
  EXPECT_EQ(S().prioShift, 2);
  EXPECT_EQ(Prio(1), (10 + 21) >> 2);
  EXPECT_EQ(CandRawValue(S().suggested[1]), (7 << 2) - 21);
  // A raw value of exactly 0 reads as 1.
  EXPECT_EQ(CandRawValue(static_cast<uint16_t>(P(1, 1) | 0)), 0);
}

TEST_F(GoCand, RescaleDropsTheLooseningFlags) {
  NewBoard(9);
  Generating(kGoBlack);
  CandidateAddScoredFlags(P(5, 5), 3, 3);
  ASSERT_EQ(S().suggested[0], 1);
  EXPECT_EQ(S().suggested[1] & 0x600, 0x600);
  CandPriority(200);
  EXPECT_EQ(S().suggested[1] & 0x600, 0);
  EXPECT_EQ(S().suggested[1] & 0x1ff, P(5, 5));
}

TEST_F(GoCand, OfferingAPointTwiceKeepsTheHigherPriority) {
  NewBoard(9);
  Generating(kGoBlack);
  CandPriority(31);  // identity scale up to 31
  CandidateAddScored(P(3, 3), 5);
  CandidateAddScored(P(3, 3), 9);
  CandidateAddScored(P(3, 3), 2);
  CandidateAddScored(P(7, 7), 4);
  ASSERT_EQ(S().suggested[0], 2);
  EXPECT_EQ(S().suggested[1], P(3, 3) | 9 << 11);
  EXPECT_EQ(S().suggested[2], P(7, 7) | 4 << 11);
  // Point 0 and occupied points never enter.
  CandidateAddScored(0, 5);
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoWhite), P(5, 5));
  CandidateAddScored(P(5, 5), 5);
  EXPECT_EQ(S().suggested[0], 2);
}

TEST_F(GoCand, SafetyCheckRefusesAStoneReadingCapturesAndBarsItForTheMove) {
  NewBoard(9);
  // Black between the three white stones has one liberty and is taken.
  Setup({
      ".........",
      ".........",
      ".........",
      ".........",
      ".........",
      "...O.....",
      "..O......",
      "...O.....",
      ".........",
  });
  Generating(kGoBlack);
  uint16_t bad = P(4, 3);
  uint16_t before = S().history[0];
  CandidateAddScored(bad, 5);
  EXPECT_EQ(S().suggested[0], 0);
  EXPECT_TRUE(ListFind(bad, S().candForbidden));
  EXPECT_EQ(S().history[0], before);
  // Barred for the rest of this move's generation, even with both flags.
  CandidateAddScoredFlags(bad, 5, 3);
  EXPECT_EQ(S().suggested[0], 0);
  // A safe point passes.
  CandidateAddScored(P(7, 7), 5);
  EXPECT_EQ(S().suggested[0], 1);
  EXPECT_EQ(S().candForbidden[0], 1);
}

TEST_F(GoCand, SafetyCheckTable) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    uint32_t colour;
    int col, row;
    uint16_t flags;
    int accept;
  };
  const std::vector<Case> cases = {
      {"suicide", {"X.X......", "XX.......", ".........", ".........", ".........", ".........",
                   ".........", ".........", "........."},
       kGoWhite, 2, 9, 0, 0},
      {"capture", {"OX.......", ".........", ".........", ".........", ".........", ".........",
                   ".........", ".........", "........."},
       kGoBlack, 1, 8, 0, 1},
      {"self-atari of a lone first-line stone",
       {"X.X......", ".........", ".........", ".........", ".........", ".........",
        ".........", ".........", "........."},
       kGoWhite, 2, 9, 0, 0},
      {"a large string in atari", {".........", ".........", ".........", ".........",
                                   ".........", "OOOOOOO..", "XXXXXX...", "OOOOOOO..",
                                   "........."},
       kGoBlack, 7, 3, 3, 0},
  };
  for (const Case& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    Generating(c.colour);
    uint16_t e = static_cast<uint16_t>(P(c.col, c.row) | c.flags << 9);
    int before = S().history[0];
    EXPECT_EQ(CandidateCheck(e), c.accept) << c.name;
    EXPECT_EQ(S().history[0], before) << c.name;
    EXPECT_EQ(ListFind(P(c.col, c.row), S().candForbidden) != 0, c.accept == 0) << c.name;
  }
}

// A self-atari of a known shape is refused without a reading; any other
// is left to the reading, which refuses it too. Flag B sets the shapes
// aside: a lone stone then passes as a throw-in, a string is read.
TEST_F(GoCand, SelfAtariShapesAreRefusedWithoutReading) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    bool read, lone;
  };
  const std::vector<Case> cases = {
      {"walled in on three sides",
       {".........", ".........", ".........", ".........", "...O.O...", "....O....",
        ".........", ".........", "........."},
       false, true},
      {"a string pushed between two stones",
       {".........", ".........", ".........", ".........", "...O.O...", "...OXO...",
        "....O....", ".........", "........."},
       false, false},
      {"a string bent into atari",
       {".........", ".........", ".........", ".....O...", "...O.XO..", "....OO...",
        ".........", ".........", "........."},
       true, false},
  };
  const uint16_t point = P(5, 5);
  for (const Case& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    Generating(kGoBlack);
    S().readFlags = 0x8000;  // left alone when nothing is read
    EXPECT_EQ(CandidateCheck(point), 0) << c.name;
    EXPECT_EQ(S().readFlags != 0x8000, c.read) << c.name;
    S().readFlags = 0x8000;
    S().candForbidden[0] = 0;
    EXPECT_EQ(CandidateCheck(static_cast<uint16_t>(point | kCandFlagB)), c.lone ? 1 : 0) << c.name;
    EXPECT_EQ(S().readFlags != 0x8000, !c.lone) << c.name;
  }
}

TEST_F(GoCand, CategorySetsKeepTheFirstOfferBareAndTheUnion) {
  NewBoard(9);
  Generating(kGoBlack);
  CandPriority(31);
  CatSetSelectA();
  CandidateClassScored(P(3, 3), 7, 0x10);
  ASSERT_EQ(S().catSetA[0], 1);
  EXPECT_EQ(S().catSetA[1], P(3, 3));  // the first offer keeps no priority
  CandidateClassScored(P(3, 3), 9, 0x4000);
  EXPECT_EQ(S().catSetA[1], P(3, 3) | 9 << 11);
  CandidateClassScored(P(3, 3), 4, 0x8);
  EXPECT_EQ(S().catSetA[1], P(3, 3) | 9 << 11);
  EXPECT_EQ(S().catFlagsA[1], 0x4018);
  CandidateClassScored(P(6, 6), 3, 0x20);
  EXPECT_EQ(CatAny(0xffff), 0x4038);
  EXPECT_EQ(CatCount(0x8), 1);
  EXPECT_EQ(CatCount(0x28), 2);
  EXPECT_EQ(CatBest(0x30), P(3, 3) | 9 << 11);
  EXPECT_EQ(CatBest(0x20), P(6, 6));
  uint16_t out[12];
  CandListPush(out, 11);
  CatTakeToCurrent(0x20);
  CandListPop();
  ASSERT_EQ(out[0], 1);
  EXPECT_EQ(out[1], P(6, 6));
  CatRemove(0x10);
  EXPECT_EQ(S().catSetA[0], 1);
  EXPECT_EQ(S().catSetA[1], P(6, 6));
  EXPECT_EQ(CatAny(0x10), 0);
  // Set B answers the driver's questions whatever set is current.
  CatSetSelectB();
  CandidateClassScored(P(4, 4), 5, 0x100);
  CatSetSelectA();
  EXPECT_EQ(CandidatesHaveCategory(0x180), 0x100u);
  EXPECT_EQ(CatAny(0x100), 0);
  CandidatesTakeCategories(0x100);
  ASSERT_EQ(S().suggested[0], 1);
  EXPECT_EQ(S().suggested[1] & 0x1ff, P(4, 4));
  CandListsReset();
  EXPECT_EQ(S().catSetA[0] + S().catSetB[0] + S().catFlagsA[0] + S().catFlagsB[0], 0);
  EXPECT_EQ(S().catSetCurrent, 1);
}

TEST_F(GoCand, CategorySetIsFullAtFortyNine) {
  NewBoard(9);
  Generating(kGoBlack);
  CatSetSelectA();
  for (int p = 1; p <= 81 && S().catSetA[0] < 60; ++p) {
    uint16_t pt = P((p - 1) % 9 + 1, (p - 1) / 9 + 1);
    CandidateClassUnchecked(pt, 1, 1);
  }
  EXPECT_EQ(S().catSetA[0], 49);
}

TEST_F(GoCand, TrialScoresOnTheSmallBoard) {
  NewBoard(9, 5);
  Setup({
      ".........",
      ".........",
      ".........",
      "...XO....",
      "...XO....",
      "...XO....",
      ".........",
      ".........",
      ".........",
  });
  Generating(kGoBlack);
  S().activeMode = 1;
  AnalysisForget();
  GoAnalysePosition(1);
  int before = S().history[0];
  // Never scored on boards below 19 lines.
  EXPECT_EQ(TryMoveAfterPass(P(6, 5), kGoBlack), 0);
  EXPECT_EQ(TryMoveScore(0, kGoBlack), 0);
  EXPECT_EQ(TryMoveScore(P(4, 5), kGoBlack), 0);  // occupied
  int16_t good = TryMoveScore(P(5, 3), kGoBlack);
  int16_t bad = TryMoveScore(P(1, 1), kGoBlack);
  EXPECT_NE(good, 0);
  EXPECT_GT(good, bad);
  EXPECT_EQ(S().history[0], before);
}

TEST_F(GoCand, StringCaptureValueFillsTheLibertiesAndTakesEverythingBack) {
  NewBoard(9, 5);
  Setup({
      ".........",
      ".........",
      ".........",
      "....X....",
      "...XOX...",
      "...X.....",
      ".........",
      ".........",
      ".........",
  });
  ASSERT_EQ(BoardTryMove(0, kGoWhite), 0);  // black to move
  Generating(kGoBlack);
  AnalysisForget();
  GoAnalysePosition(1);
  int before = S().history[0];
  int16_t v = StringCaptureValue(P(5, 5));
  EXPECT_EQ(S().history[0], before);
  EXPECT_EQ(S().captureFirstMove, P(5, 4));
  EXPECT_EQ(S().points[P(5, 5)] & kPwColour, kGoWhite);
  // The capture is scored by the evaluation after it: white's stone in
  // atari already counts as dead, so taking it changes little. Losing
  // black's own two stones costs black, and for the side to move the sign
  // turns, so it reads as positive urgency.
  EXPECT_LE(v, 2);
  EXPECT_GE(v, -2);
  EXPECT_GT(StringCaptureValue(P(4, 5)), 0);
  EXPECT_EQ(S().history[0], before);
}

}  // namespace
