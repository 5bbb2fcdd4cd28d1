// Whole-board analysis: groups and their status, territory, dead groups
// handed over, the counted score and the evaluation, and the snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goareas.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoAnalysis : public gotest::GoEngineTest {
 protected:
  void PassTwice() {
    ASSERT_EQ(BoardTryMove(0, kGoBlack), 0);
    ASSERT_EQ(BoardTryMove(0, kGoWhite), 0);
  }
  void Analyse() {
    S().groups[0] = 0;
    GoAnalysePosition(1);
  }
};

// Black holds columns 1-4, white columns 6-9; column 5 is shared.
const std::vector<std::string> kWalls = {
    "...X.O...", "...X.O...", "...X.O...", "...X.O...", "...X.O...",
    "...X.O...", "...X.O...", "...X.O...", "...X.O...",
};

TEST_F(GoAnalysis, EmptyBoardCountsOnlyKomi) {
  NewBoard(9, 7);
  GoAnalysePosition(1);
  EXPECT_EQ(S().groups[0], 0);
  EXPECT_EQ(S().scoreBlack, 0);
  EXPECT_EQ(S().scoreWhite, 7);
  EXPECT_EQ(S().scoreBalance500, 500);
  EXPECT_EQ(S().totalBlackNow, 0);
  EXPECT_EQ(S().totalWhiteNow, 0);
}

TEST_F(GoAnalysis, WallsSplitTheBoardIntoTwoLivingGroups) {
  NewBoard(9, 5);
  Setup(kWalls);
  PassTwice();
  Analyse();
  ASSERT_EQ(S().groups[0], 2);
  EXPECT_EQ(GroupStatus(P(4, 1)), 7);
  EXPECT_EQ(GroupStatus(P(6, 9)), 7);
  EXPECT_NE(GroupIndex(P(4, 1)), GroupIndex(P(6, 1)));
  // Columns 1-3 are black's, 7-9 white's; the shared column counts nothing.
  EXPECT_EQ(S().points[P(1, 1)] & kPwTerritory, kPwBlackTerritory);
  EXPECT_EQ(S().points[P(9, 9)] & kPwTerritory, kPwWhiteTerritory);
  EXPECT_EQ(S().points[P(5, 5)] & kPwTerritory, 0u);
  EXPECT_EQ(S().scoreBlack, 27);
  EXPECT_EQ(S().scoreWhite, 27 + 5);
  // Each side's territory is one region marked once, for its wall.
  int black = 0, white = 0;
  for (int p = 1; p < kGoPointCount; ++p) {
    black += (S().points[p] & 0x40000000u) != 0;
    white += (S().points[p] & 0x20000000u) != 0;
  }
  EXPECT_EQ(black, 1);
  EXPECT_EQ(white, 1);
}

TEST_F(GoAnalysis, AnalysisRunsOnlyWhenTheGroupListIsEmpty) {
  NewBoard(9);
  Setup(kWalls);
  PassTwice();
  Analyse();
  // A stale bit of an earlier analysis is cleared by a fresh one only.
  S().points[P(5, 5)] |= 1u << 16;
  GoAnalysePosition(1);
  EXPECT_NE(S().points[P(5, 5)] & (1u << 16), 0u);
  Analyse();
  EXPECT_EQ(S().points[P(5, 5)] & 0x7fff0000u, 0u);
  // A top-level move empties the list; the next analysis sees the new stone.
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoBlack), P(5, 5));
  EXPECT_EQ(S().groups[0], 0);
  GoAnalysePosition(1);
  EXPECT_EQ(GroupIndex(P(5, 5)), GroupIndex(P(4, 5)));
}

TEST_F(GoAnalysis, DeadStonesAfterTwoPassesCountTwiceForTheOpponent) {
  NewBoard(9);
  Setup({
      "...X.O...", "...X.O...", "...X.O...", "...X.O...", ".O.X.O...",
      "...X.O...", "...X.O...", "...X.O...", "...X.O...",
  });
  PassTwice();
  Analyse();
  uint16_t dead = P(2, 5);
  EXPECT_EQ(GroupStatus(dead), 0);
  EXPECT_GE(GroupStatus(P(4, 1)), 6);
  EXPECT_NE(S().points[dead] & kPwBlackTerritory, 0u);
  // 26 empty points and the dead stone's point, plus 2 for the stone.
  EXPECT_EQ(S().scoreBlack, 26 + 2);
  EXPECT_EQ(S().scoreWhite, 27);
}

TEST_F(GoAnalysis, MoreThanThirtyGroupsShareTheLastEntry) {
  NewBoard(19);
  // 40 lone stones far enough apart to stay separate groups.
  int placed = 0;
  uint16_t last = 0;
  for (int r = 1; r <= 19 && placed < 40; r += 3) {
    for (int c = 1; c <= 19 && placed < 40; c += 3) {
      ASSERT_EQ(BoardTryMove(P(c, r), placed % 2 ? kGoWhite : kGoBlack), P(c, r));
      ++placed;
      last = P(c, r);
    }
  }
  S().groups[0] = 0;
  GroupsBuild();
  EXPECT_EQ(S().groups[0], kGoGroupCount);
  EXPECT_EQ((S().points[last] >> 24) & 31, 30u);
  EXPECT_EQ((S().points[P(1, 1)] >> 24) & 31, 1u);
}

TEST_F(GoAnalysis, SnapshotRestoresTheAnalysisAfterLookahead) {
  NewBoard(9);
  Setup(kWalls);
  Analyse();
  AnalysisSave();
  std::vector<uint32_t> before(S().points, S().points + kGoPointCount);
  uint16_t groupsBefore[kGoGroupCount + 2];
  std::memcpy(groupsBefore, S().groups, sizeof groupsBefore);
  int16_t balance = S().scoreBalance500;

  LookaheadEnter();
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoBlack), P(5, 5));
  EXPECT_NE(S().groups[0], 0);  // lookahead keeps the analysis
  S().groups[0] = 0;
  GoAnalysePosition(0);
  BoardUndoMove();
  LookaheadLeave();
  AnalysisRestore();
  EXPECT_EQ(std::vector<uint32_t>(S().points, S().points + kGoPointCount), before);
  EXPECT_EQ(std::memcmp(groupsBefore, S().groups, sizeof groupsBefore), 0);
  EXPECT_EQ(S().scoreBalance500, balance);
}

// An open point counts for the colour that lies at least two nearer, when
// that colour is within 4: 1 while the other colour is within 4 too, 4 when
// it is 5 to 9 away, and farther still it is a bonus point instead.
TEST_F(GoAnalysis, InfluenceCountsOpenPointsByTheFartherColoursDistance) {
  const std::vector<std::vector<std::string>> positions = {
      {".........", ".........", ".........", ".........", "..X...O..", ".........", ".........",
       ".........", "........."},
      {".........", ".......O.", ".........", ".........", ".........", ".........", ".........",
       ".X.......", "........."},
  };
  int bands[3] = {}, edges = 0;
  for (const auto& rows : positions) {
    NewBoard(9);
    Setup(rows);
    Analyse();
    for (int i = 1; i <= S().groups[0]; ++i) GroupSetStatus(i, 3);
    PositionEvaluate(1);
    const std::vector<uint16_t> black = gotest::NaiveDistanceMap(S(), kGoBlack);
    const std::vector<uint16_t> white = gotest::NaiveDistanceMap(S(), kGoWhite);
    int influence[2] = {};
    for (uint16_t p = 1; p < kGoPointCount; ++p) {
      if (!PointOnBoard(p) || (S().points[p] & (kPwColour | kPwTerritory))) continue;
      const int d1 = black[p] >> 9, d2 = white[p] >> 9;
      for (int side = 0; side < 2; ++side) {
        const int near = side ? d2 : d1, far = side ? d1 : d2;
        if (far - near < 2 || near > 4) continue;
        const int band = far < 5 ? 0 : far <= 9 ? 1 : 2;
        ++bands[band];
        edges += far == 5 || far == 9;
        if (band < 2) influence[side] += band ? 4 : 1;
      }
    }
    EXPECT_EQ(S().areaValueBlack - S().bonusBlack, influence[0]) << rows[4];
    EXPECT_EQ(S().areaValueWhite - S().bonusWhite, influence[1]) << rows[4];
  }
  EXPECT_GT(bands[0], 0);
  EXPECT_GT(bands[1], 0);
  EXPECT_GT(bands[2], 0);
  EXPECT_GT(edges, 0) << "points at the bands' edges";
}

TEST_F(GoAnalysis, EndgamePhaseScalesInfluenceLess) {
  NewBoard(9);
  Setup({".........", ".........", "..X......", ".........", ".........", ".........",
         "......O..", ".........", "........."});
  Analyse();
  // Two lone stones leave long open sides and their edge value lets them
  // live; read them as weak and the sides as short, so that neither the
  // edge statistics nor the distance histogram call this an endgame.
  for (uint8_t& c : S().edgeCounts) c = 0;
  for (int i = 1; i <= S().groups[0]; ++i) GroupSetStatus(i, 3);
  PositionEvaluate(1);
  int16_t early = S().influenceBlack;
  int16_t raw = S().areaValueBlack - S().bonusBlack;
  EXPECT_EQ(early, raw >> 4);
  S().edgeCounts[0] = 10;
  PositionEvaluate(1);
  EXPECT_EQ(S().influenceBlack, raw >> 3);
}

}  // namespace

namespace {

// The analysis plays trial moves and takes them back; a take-back rebuilds
// the strings it splits in fresh slots, so slot numbers may change while
// the stones stay. What must hold: the string table still describes the
// board, no slot is lost, and the real moves still take back cleanly.
class GoAnalysisSlots : public gotest::GoEngineTest {
 protected:
  void PlayBytes(const std::vector<uint8_t>& data) {
    NewBoard(data[0] & 1 ? 19 : 9);
    S().genColour = data[0] & 2 ? kGoBlack : kGoWhite;
    for (size_t i = 2; i + 1 < data.size(); i += 2) {
      uint16_t p = static_cast<uint16_t>((data[i] | (data[i + 1] & 1) << 8) % 362);
      BoardTryMove(p, data[i + 1] & 0x80 ? kGoWhite : kGoBlack);
    }
  }
  void AnalyseAndTakeBack() {
    uint32_t stones[kGoPointCount];
    for (int p = 0; p < kGoPointCount; ++p) stones[p] = S().points[p] & kPwColour;
    ASSERT_TRUE(StringTableConsistent());
    int free = StringFreeCount();
    for (int round = 0; round < 2; ++round) {
      S().groups[0] = 0;
      GoAnalysePosition(1);
      for (int p = 0; p < kGoPointCount; ++p) ASSERT_EQ(S().points[p] & kPwColour, stones[p]) << p;
      ASSERT_TRUE(StringTableConsistent());
      ASSERT_EQ(StringFreeCount(), free);
      // The second round follows two passes: the game's end.
      BoardTryMove(0, kGoBlack);
      BoardTryMove(0, kGoWhite);
    }
    while (HistoryCount() > 0) {
      BoardUndoMove();
      ASSERT_TRUE(StringTableConsistent()) << HistoryCount();
    }
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if (PointOnBoard(p)) {
        EXPECT_EQ(S().points[p] & kPwColour, 0u) << p;
      }
    }
    EXPECT_EQ(StringFreeCount(), kGoStringCount);
  }
};

TEST_F(GoAnalysisSlots, TrialMovesKeepTheStringTableWhole) {
  // Two positions the analysis fuzzer met, and random ones.
  PlayBytes({0x00, 0x00, 0x27, 0x80, 0x28, 0x80, 0x29, 0x80, 0x14, 0x00, 0x15, 0x00, 0x16, 0x00,
             0x17, 0x87, 0x02, 0x80, 0x03, 0x00, 0x04, 0x80, 0x00, 0x00});
  AnalyseAndTakeBack();
  PlayBytes({0x16, 0x00, 0x27, 0x80, 0x28, 0x00, 0x80, 0x62, 0xa0, 0x3a, 0x29, 0xa0, 0x14, 0x00,
             0x6f, 0x00, 0x16, 0x00, 0x00, 0x1f, 0x01, 0x00, 0x06});
  // Here the analysis's trial moves split and rebuild the corner string.
  S().groups[0] = 0;
  GoAnalysePosition(1);
  EXPECT_TRUE(StringTableConsistent());
  AnalyseAndTakeBack();
  uint32_t seed = 7;
  for (int game = 0; game < 40; ++game) {
    std::vector<uint8_t> data{static_cast<uint8_t>(game & 3), 0};
    for (int i = 0; i < 120; ++i) {
      seed = seed * 1103515245u + 12345u;
      data.push_back(static_cast<uint8_t>(seed >> 16));
      data.push_back(static_cast<uint8_t>(seed >> 24));
    }
    PlayBytes(data);
    AnalyseAndTakeBack();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
