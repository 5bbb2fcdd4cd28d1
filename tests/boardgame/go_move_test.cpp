// Move execution, take-back and the string tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

using gotest::P;

namespace {

class GoMove : public gotest::GoEngineTest {
 protected:
  // Everything a refused move or a take-back must leave alone; string
  // indexes may differ, so strings are compared through their points.
  struct Image {
    uint32_t points[kGoPointCount];
    uint16_t stringOf[kGoPointCount];
    int freeCount;
    uint16_t history[kGoHistoryMoves + 2];
    uint16_t capturedBlack, capturedWhite;
    uint16_t distBlack[kGoPointCount], distWhite[kGoPointCount];
  };
  Image Take() {
    Image im{};
    for (int p = 0; p < kGoPointCount; ++p) {
      uint32_t w = S().points[p];
      im.points[p] = w & ~kPwStringIndex;
      uint32_t c = w & kPwColour;
      im.stringOf[p] = (c == kGoBlack || c == kGoWhite) ? S().strings[w & kPwStringIndex] : 0;
    }
    im.freeCount = StringFreeCount();
    std::memcpy(im.history, S().history, sizeof im.history);
    im.capturedBlack = S().capturedBlack;
    im.capturedWhite = S().capturedWhite;
    std::memcpy(im.distBlack, S().distBlack, sizeof im.distBlack);
    std::memcpy(im.distWhite, S().distWhite, sizeof im.distWhite);
    return im;
  }
  void ExpectSame(const Image& a) {
    Image b = Take();
    EXPECT_EQ(std::memcmp(a.points, b.points, sizeof a.points), 0);
    EXPECT_EQ(std::memcmp(a.stringOf, b.stringOf, sizeof a.stringOf), 0);
    EXPECT_EQ(a.freeCount, b.freeCount);
    EXPECT_EQ(std::memcmp(a.history, b.history, sizeof(uint16_t) * (a.history[0] + 1)), 0);
    EXPECT_EQ(a.capturedBlack, b.capturedBlack);
    EXPECT_EQ(a.capturedWhite, b.capturedWhite);
    EXPECT_EQ(std::memcmp(a.distBlack, b.distBlack, sizeof a.distBlack), 0);
    EXPECT_EQ(std::memcmp(a.distWhite, b.distWhite, sizeof a.distWhite), 0);
  }
};

TEST_F(GoMove, KoRecaptureIsRefusedUntilAnotherMoveEach) {
  NewBoard(9);
  // Black: (1,3) (2,4) (2,2); white: (3,4) (4,3) (3,2) and the stone (2,3).
  Setup({".........", ".........", ".........", ".........", ".........", ".XO......",
         "XO.O.....", ".XO......", "........."});
  ASSERT_EQ(BoardTryMove(P(3, 3), kGoBlack), P(3, 3));
  uint16_t word = HistoryLastWord();
  EXPECT_TRUE(IsKoCapture(word));
  EXPECT_EQ(word & 0x1e00, 1u << 12);  // the captured stone lay in direction 4 (-1)
  EXPECT_EQ(S().capturedWhite, 1);
  EXPECT_EQ(KoRecently(), 1);
  EXPECT_EQ(TryMoveLibs(P(2, 3), kGoWhite), 2);

  auto before = Take();
  EXPECT_EQ(BoardTryMove(P(2, 3), kGoWhite), kGoNoPoint);
  EXPECT_EQ(S().illegalReason, 1);
  ExpectSame(before);

  ASSERT_EQ(BoardTryMove(P(9, 9), kGoWhite), P(9, 9));
  ASSERT_EQ(BoardTryMove(P(9, 1), kGoBlack), P(9, 1));
  EXPECT_EQ(BoardTryMove(P(2, 3), kGoWhite), P(2, 3));
  EXPECT_EQ(Colour(3, 3), 0u);
  EXPECT_EQ(S().capturedBlack, 1);
}

TEST_F(GoMove, KoRuleDoesNotReachAcrossTheRightEdge) {
  NewBoard(19);
  // Black (19,3) captures the white stone (18,3) in a ko on the right edge.
  for (uint16_t p : {P(17, 3), P(18, 4), P(18, 2)}) ASSERT_EQ(BoardTryMove(p, kGoBlack), p);
  for (uint16_t p : {P(19, 4), P(19, 2), P(18, 3)}) ASSERT_EQ(BoardTryMove(p, kGoWhite), p);
  ASSERT_EQ(BoardTryMove(P(19, 3), kGoBlack), P(19, 3));
  ASSERT_TRUE(IsKoCapture(HistoryLastWord()));
  // Point (1,4) follows (19,3) in numbering but lies on the far edge.
  EXPECT_EQ(BoardTryMove(P(1, 4), kGoWhite), P(1, 4));
  BoardUndoMove();
  EXPECT_EQ(BoardTryMove(P(18, 3), kGoWhite), kGoNoPoint);
  EXPECT_EQ(S().illegalReason, 1);
}

TEST_F(GoMove, SingleStoneSuicideIsRefusedUnlessItCaptures) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         ".........", "X........", ".X......."});
  auto before = Take();
  EXPECT_EQ(BoardTryMove(P(1, 1), kGoWhite), kGoNoPoint);
  EXPECT_EQ(S().illegalReason, 2);
  ExpectSame(before);

  // With white at (3,1) and (2,2) the stone at (2,1) has only (1,1) left.
  ASSERT_EQ(BoardTryMove(P(3, 1), kGoWhite), P(3, 1));
  ASSERT_EQ(BoardTryMove(P(2, 2), kGoWhite), P(2, 2));
  ASSERT_EQ(BoardTryMove(P(1, 1), kGoWhite), P(1, 1));
  EXPECT_EQ(HistoryLastWord() & 0x1e00, 1u << 10);  // direction 2 (+1)
  EXPECT_EQ(Colour(2, 1), 0u);
  EXPECT_EQ(StringLiberties(P(1, 1)), 1);
}

TEST_F(GoMove, MultiStoneSuicideStandsAndUndoes) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", "O........",
         ".O.......", "XO.......", "XO......."});
  auto before = Take();
  ASSERT_EQ(BoardTryMove(P(1, 3), kGoBlack), P(1, 3));
  EXPECT_TRUE(IsSuicideWord(HistoryLastWord()));
  EXPECT_EQ(Colour(1, 1), 0u);
  EXPECT_EQ(Colour(1, 2), 0u);
  EXPECT_EQ(Colour(1, 3), 0u);
  EXPECT_EQ(S().capturedBlack, 3);
  EXPECT_EQ(StringLiberties(P(2, 2)), 7);  // (1,1) (1,2) (1,3) (3,1) (3,2) (3,3) (2,4)

  BoardUndoMove();
  ExpectSame(before);
  EXPECT_EQ(Colour(1, 1), kGoBlack);
  EXPECT_EQ(Colour(1, 2), kGoBlack);
  EXPECT_EQ(Colour(1, 3), 0u);
  EXPECT_EQ(S().capturedBlack, 0);
  EXPECT_EQ(StringLiberties(P(1, 1)), 1);
}

TEST_F(GoMove, CappedLibertiesCountDownThenRecount) {
  NewBoard(19);
  for (int c = 1; c <= 8; ++c) ASSERT_EQ(BoardTryMove(P(c, 10), kGoBlack), P(c, 10));
  EXPECT_EQ(StringLiberties(P(1, 10)), 15);  // 17 real liberties
  int played = 0;
  for (int c = 1; c <= 8 && played < 15; ++c) {
    for (int row : {11, 9}) {
      if (played == 15) break;
      ASSERT_EQ(BoardTryMove(P(c, row), kGoWhite), P(c, row));
      ++played;
      if (played == 1) {
        EXPECT_EQ(StringLiberties(P(1, 10)), 14);
      }
    }
  }
  // Stored count reached 0; the recount finds (8,9) and (9,10).
  EXPECT_EQ(Colour(1, 10), kGoBlack);
  EXPECT_EQ(StringLiberties(P(1, 10)), 2);
}

// A stone joining one string takes over its entry and counts its liberties
// without a flood. Over random play and take-backs, on boards where strings
// pass the cap, every count known exact is what a flood of the string gives
// (capped at 15), heads and single-stone flags always are, and nearly every
// string stays known exact.
TEST_F(GoMove, JoinedStringsKeepTheCountsAFloodGives) {
  // A long string whose stored count stands at the cap: a stone joining it
  // with no new liberty leaves 15 or more, and once a white stone has
  // lowered the count from the cap, the next join counts afresh.
  NewBoard(19);
  for (int row = 1; row <= 16; ++row) ASSERT_EQ(BoardTryMove(P(2, row), kGoBlack), P(2, row));
  ASSERT_EQ(BoardTryMove(P(1, 2), kGoBlack), P(1, 2));
  EXPECT_EQ(StringLiberties(P(2, 1)), 15);  // 32 real liberties
  ASSERT_EQ(BoardTryMove(P(3, 5), kGoWhite), P(3, 5));
  EXPECT_EQ(StringLiberties(P(2, 1)), 14);  // lowered from the cap
  EXPECT_EQ(S().guessedFrom, HistoryCount());  // a guess from this position on
  ASSERT_EQ(BoardTryMove(P(1, 6), kGoBlack), P(1, 6));
  EXPECT_EQ(StringLiberties(P(2, 1)), 15);  // 30 real liberties
  EXPECT_EQ(S().guessedFrom, HistoryCount() - 1);
  BoardUndoMove();
  BoardUndoMove();
  EXPECT_EQ(S().guessedFrom, 0);  // no position left that holds a guess
  EXPECT_EQ(StringLiberties(P(2, 1)), 15);

  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int strings = 0, exact = 0;
  for (int game = 0; game < 24; ++game) {
    const int size = game % 3 == 0 ? 9 : 19;
    NewBoard(size);
    for (int op = 0; op < 400; ++op) {
      if (HistoryCount() > 0 && next() % 5 == 0) {
        BoardUndoMove();
      } else {
        // Mostly beside a stone already played, so that strings grow.
        uint16_t p = P(1 + next() % size, 1 + next() % size);
        if (HistoryCount() > 0 && next() % 3 != 0) {
          uint16_t last = HistoryLastMove();
          const int steps[4] = {19, 1, -19, -1};
          if (last) p = static_cast<uint16_t>(last + steps[next() % 4]);
        }
        if (p < 1 || p >= kGoPointCount || !PointOnBoard(p)) continue;
        const uint32_t colour = next() % 4 == 0 ? SideToMove() ^ kGoOffBoard : SideToMove();
        if (op % 7 == 0) {
          // Taken back at once: everything as it was, captures included.
          const Image before = Take();
          if (BoardTryMove(p, colour) != kGoNoPoint) BoardUndoMove();
          ExpectSame(before);
          if (HasFailure()) return;
        }
        BoardTryMove(p, colour);
      }
      for (uint16_t q = 1; q <= S().lastPoint; ++q) {
        if (!PointOnBoard(q) || !(S().points[q] & kPwColour)) continue;
        // The first liberty is the fill's first, from any stone.
        StringCollect(q);
        const uint16_t first = S().scratchFill.cell[364] ? S().scratchFill.cell[363] : 0;
        ASSERT_EQ(StringFirstLiberty(q), first) << game << " " << op << " at " << q;
        if (StringHead(q) != q) continue;
        const uint16_t slot = S().points[q] & kPwStringIndex;
        const uint16_t word = S().strings[slot];
        StringCollect(q);
        const int libs = std::min<int>(S().scratchFill.cell[364], 15);
        ASSERT_EQ(word & 0x1ff, q) << game << " " << op;
        ASSERT_EQ((word & 0x8000) != 0, S().scratchFill.cell[0] == 1) << game << " " << op;
        ++strings;
        // With no count lowered from the cap in the history, none is a guess.
        if (S().guessedFrom == 0) {
          ASSERT_TRUE(S().stringExact[slot]) << game << " " << op;
        }
        if (!S().stringExact[slot]) continue;
        ++exact;
        ASSERT_EQ((word >> 11) & 15, libs) << game << " " << op << " at " << q;
      }
      // The position's hash follows the stones through moves, captures,
      // suicides and take-backs.
      ASSERT_EQ(PositionHash(), PositionHashRecount()) << game << " " << op;
      // The line codes are kept by the changed points alone, as a window
      // reads them (the points changed since written first).
      PatternCodesFlush();
      for (uint16_t q = 1; q <= S().lastPoint; ++q) {
        if (!PointOnBoard(q)) continue;
        ASSERT_EQ(S().lineCodeRow[q], LineCodeRow(q)) << game << " " << op << " at " << q;
        ASSERT_EQ(S().lineCodeColumn[q], LineCodeColumn(q)) << game << " " << op << " at " << q;
      }
    }
    while (HistoryCount() > 0) BoardUndoMove();
    EXPECT_EQ(StringFreeCount(), kGoStringCount);
  }
  EXPECT_GT(exact, strings * 9 / 10);
}

TEST_F(GoMove, SuicideTakenBackFromTheLogLeavesWhatARecountLeaves) {
  // Every suicide of random positions (a lone stone's refused, a group's
  // played) is played and taken back twice from the same position:
  // from the undo log, and by recounting (forced by a history that may hold
  // a guessed count). The change list in its order, the prisoners, every
  // string's head, count and size, and the next moves' take-backs agree.
  struct After {
    std::vector<uint16_t> changed;
    uint16_t capturedBlack, capturedWhite;
    std::vector<uint16_t> strings;  // per point: the string's word, index aside
  };
  auto after = [&] {
    After a{};
    a.changed.assign(S().changed + 1, S().changed + 1 + S().changed[0]);
    a.capturedBlack = S().capturedBlack;
    a.capturedWhite = S().capturedWhite;
    for (uint16_t q = 1; q <= S().lastPoint; ++q) {
      const uint32_t c = S().points[q] & kPwColour;
      a.strings.push_back((c == kGoBlack || c == kGoWhite) ? S().strings[S().points[q] & kPwStringIndex] : 0);
    }
    return a;
  };
  std::mt19937 rng(2024);
  int suicides = 0, groups = 0;
  for (int game = 0; game < 40; ++game) {
    const int size = game % 4 == 0 ? 13 : 9;
    std::vector<std::pair<uint16_t, uint32_t>> moves;
    NewBoard(size);
    if (game == 0) {
      // First a black suicide at D2 that takes two strings with it, which
      // come back one after the other.
      const char* rows[3] = {".OOOOO...", "OXX.XXO..", "OOOOOOO.."};
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 9; ++c) {
          if (rows[r][c] == '.') continue;
          const uint16_t p = P(c + 1, 3 - r);
          const uint32_t colour = rows[r][c] == 'X' ? kGoBlack : kGoWhite;
          ASSERT_EQ(BoardTryMove(p, colour), p);
          moves.emplace_back(p, colour);
        }
      }
    }
    for (int i = 0; game > 0 && i < size * size * 3 / 4; ++i) {
      const uint16_t p = P(1 + static_cast<int>(rng() % size), 1 + static_cast<int>(rng() % size));
      const uint32_t colour = rng() % 3 == 0 ? kGoWhite : kGoBlack;
      if (BoardTryMove(p, colour) == p) moves.emplace_back(p, colour);
    }
    std::vector<std::pair<uint16_t, uint32_t>> trials;
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if (!PointOnBoard(p) || (S().points[p] & kPwColour)) continue;
      for (uint32_t colour : {kGoBlack, kGoWhite}) {
        const uint16_t r = BoardTryMove(p, colour);
        if (r == kGoNoPoint ? S().illegalReason == 2 : IsSuicideWord(HistoryLastWord())) {
          trials.emplace_back(p, colour);
        }
        if (r != kGoNoPoint) BoardUndoMove();
      }
    }
    for (auto [p, colour] : trials) {
      After got[2];
      bool played[2] = {};
      for (int way = 0; way < 2; ++way) {
        // The same position afresh each time: a recount drops the log.
        NewBoard(size);
        for (auto [q, c] : moves) ASSERT_EQ(BoardTryMove(q, c), q);
        // A count lowered from the cap anywhere in the history keeps the
        // recount (positions where a string has more than 15 liberties).
        if (S().guessedFrom != 0) break;
        if (way == 1) S().guessedFrom = 1;
        played[way] = BoardTryMove(p, colour) != kGoNoPoint;
        if (played[way]) BoardUndoMove();
        got[way] = after();
        // The moves below come back the same way too.
        for (int k = 0; k < 3; ++k) BoardUndoMove();
        ASSERT_TRUE(StringTableConsistent());
        const After below = after();
        got[way].strings.push_back(0xffff);
        got[way].strings.insert(got[way].strings.end(), below.strings.begin(), below.strings.end());
      }
      if (got[1].strings.empty()) continue;
      ++suicides;
      groups += played[0] ? 1 : 0;
      if (game == 0 && p == P(4, 2) && colour == kGoBlack) {
        EXPECT_TRUE(played[0]);
        EXPECT_EQ(std::count_if(got[0].changed.begin(), got[0].changed.end(),
                                [](uint16_t e) { return (e & kPwColour) == kGoBlack; }),
                  4);
      }
      EXPECT_EQ(played[0], played[1]);
      EXPECT_EQ(got[0].changed, got[1].changed) << game << " at " << p;
      EXPECT_EQ(got[0].capturedBlack, got[1].capturedBlack);
      EXPECT_EQ(got[0].capturedWhite, got[1].capturedWhite);
      ASSERT_EQ(got[0].strings, got[1].strings) << game << " at " << p;
    }
  }
  EXPECT_GT(suicides, 50);
  EXPECT_GT(groups, 5);
}

TEST_F(GoMove, UndoRestoresStringsCapturedInTwoDirections) {
  NewBoard(9);
  Setup({".........", ".........", "....X....", "...XOX...", ".........", "...XOX...",
         "....X....", ".........", "........."});
  auto before = Take();
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoBlack), P(5, 5));
  EXPECT_EQ(HistoryLastWord() & 0x1e00, (1u << 9) | (1u << 11));
  EXPECT_EQ(S().capturedWhite, 2);
  EXPECT_EQ(LastCaptureRegion(), 1);
  BoardUndoMove();
  ExpectSame(before);
  EXPECT_EQ(StringLiberties(P(5, 6)), 1);
  EXPECT_EQ(StringLiberties(P(5, 4)), 1);
  EXPECT_EQ(S().capturedWhite, 0);
}

TEST_F(GoMove, RefusalsLeaveEverythingAlone) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", ".........",
         ".........", ".........", "........."});
  auto before = Take();
  struct Case {
    uint16_t point;
    uint32_t colour;
  };
  for (Case c : {Case{P(5, 5), kGoWhite}, Case{P(5, 5), kGoBlack}, Case{P(3, 3), 0},
                 Case{P(3, 3), kGoOffBoard}, Case{362, kGoBlack}, Case{10, kGoBlack}}) {
    EXPECT_EQ(BoardTryMove(c.point, c.colour), kGoNoPoint) << c.point;
    EXPECT_EQ(S().illegalReason, 3);
    ExpectSame(before);
  }
}

TEST_F(GoMove, FullHistoryRefusesEvenAPass) {
  NewBoard(9);
  for (int i = 0; i < kGoHistoryMoves; ++i) {
    ASSERT_EQ(BoardTryMove(0, i % 2 ? kGoWhite : kGoBlack), 0);
  }
  EXPECT_EQ(BoardTryMove(0, kGoBlack), kGoNoPoint);
  EXPECT_EQ(BoardTryMove(P(1, 1), kGoBlack), kGoNoPoint);
  EXPECT_EQ(S().illegalReason, 3);
  EXPECT_EQ(HistoryCount(), kGoHistoryMoves);
  EXPECT_EQ(AtariCountAfter(P(1, 1), kGoBlack), 0);  // no room for its pass entry
  EXPECT_EQ(HistoryCount(), kGoHistoryMoves);
}

TEST_F(GoMove, FullStringTableRefusesInsteadOfSharingAnEntry) {
  NewBoard(19);
  // 100 black stones on odd points, 27 white ones on even points: 127 strings.
  for (int c = 1; c <= 19; c += 2) {
    for (int r = 1; r <= 19; r += 2) ASSERT_EQ(BoardTryMove(P(c, r), kGoBlack), P(c, r));
  }
  for (int r = 2; r <= 6; r += 2) {
    for (int c = 2; c <= 18; c += 2) ASSERT_EQ(BoardTryMove(P(c, r), kGoWhite), P(c, r));
  }
  EXPECT_EQ(StringFreeCount(), 0);
  auto before = Take();
  for (uint16_t p : {P(2, 8), P(2, 3), P(1, 2)}) {  // a new string, a merge, a merge
    EXPECT_EQ(BoardTryMove(p, kGoWhite), kGoNoPoint) << p;
    EXPECT_EQ(S().illegalReason, 3);
    ExpectSame(before);
  }
  BoardUndoMove();
  EXPECT_EQ(StringFreeCount(), 1);
  EXPECT_EQ(BoardTryMove(P(2, 8), kGoWhite), P(2, 8));
  EXPECT_EQ(StringHead(P(2, 8)), P(2, 8));
}

TEST_F(GoMove, SnapbackIsRecognised) {
  NewBoard(9);
  // Black p = (2,1) in atari at (2,2); white (1,1)-(1,2) in atari at (2,2) too.
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "XX.......", "O.X......", "OXO......"});
  EXPECT_EQ(SnapbackTest(P(2, 1)), 1);
  EXPECT_EQ(LibertyClass(P(2, 1)), 3);
  // Without (3,2) white's capture would leave it two liberties.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "XX.......", "O........", "OXO......"});
  EXPECT_EQ(SnapbackTest(P(2, 1)), 0);
  EXPECT_EQ(LibertyClass(P(2, 1)), 1);
}

// The liberty count a trial stone reports, against the stone played and its
// string counted point by point, on crowded random boards of both sizes;
// the trial leaves the board as it was.
TEST_F(GoMove, TrialLibertiesMatchTheMovePlayed) {
  auto naiveLibs = [this](uint16_t p) {
    uint32_t colour = S().points[p] & kPwColour;
    std::vector<uint16_t> stones{p};
    std::vector<bool> seen(kGoPointCount), lib(kGoPointCount);
    seen[p] = true;
    int libs = 0;
    for (size_t i = 0; i < stones.size(); ++i) {
      for (int d : {19, 1, -19, -1}) {
        int q = stones[i] + d;
        int n = S().boardSize;
        int c = (stones[i] - 1) % 19 + 1;
        if ((d == 1 && c == n) || (d == -1 && c == 1) || q < 1 || q >= kGoPointCount) continue;
        uint32_t w = S().points[q] & kPwColour;
        if (w == kGoOffBoard) continue;
        if (w == 0 && !lib[q]) {
          lib[q] = true;
          ++libs;
        } else if (w == colour && !seen[q]) {
          seen[q] = true;
          stones.push_back(static_cast<uint16_t>(q));
        }
      }
    }
    return libs > 15 ? 15 : libs;
  };
  std::mt19937 rng(31);
  int checked = 0, wide = 0;
  for (int size : {9, 19}) {
    for (int round = 0; round < 6; ++round) {
      NewBoard(size);
      int moves = size * size * (round + 2) / 10;
      for (int k = 0; k < moves; ++k) {
        BoardTryMove(static_cast<uint16_t>(P(1 + rng() % size, 1 + rng() % size)), SideToMove());
      }
      Image before = Take();
      for (int col = 1; col <= size; ++col) {
        for (int row = 1; row <= size; ++row) {
          uint16_t p = P(col, row);
          if (S().points[p] & kPwColour) continue;
          for (uint32_t colour : {kGoBlack, kGoWhite}) {
            int got = TryMoveLibs(p, colour);
            if (BoardTryMove(p, colour) == kGoNoPoint) {
              EXPECT_EQ(got, S().illegalReason == 1 ? 2 : 0) << size << " " << col << "," << row;
              continue;
            }
            int libs = (S().points[p] & kPwColour) ? naiveLibs(p) : 0;  // 0: a suicide took it
            if (libs == 1) {
              EXPECT_TRUE(got == 1 || got == 3) << size << " " << col << "," << row;
            } else {
              EXPECT_EQ(got, libs) << size << " " << col << "," << row;
            }
            wide += libs == 15;
            ++checked;
            BoardUndoMove();
            // Asked again in the same position: the kept answer.
            EXPECT_EQ(TryMoveLibs(p, colour), got) << size << " " << col << "," << row;
          }
        }
      }
      ExpectSame(before);
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_GT(wide, 0);  // strings past the cap were tried
}

TEST_F(GoMove, TrialLibertiesKeptByPositionMatchTheMovePlayed) {
  // Random positions reached by two orders of the same four moves, the last
  // the same: every trial move is asked in the first order, then in the
  // second (a new position stamp: the answers kept by position), and once
  // more with nothing kept at all, inside a reading and outside.
  std::mt19937 rng(53);
  int asked = 0;
  for (int game = 0; game < 16; ++game) {
    const int size = game % 4 == 0 ? 19 : 9;
    NewBoard(size);
    for (int k = 0; k < size * size / 2; ++k) {
      BoardTryMove(static_cast<uint16_t>(P(1 + rng() % size, 1 + rng() % size)), SideToMove());
    }
    std::vector<uint16_t> empty;
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if (PointOnBoard(p) && !(S().points[p] & kPwColour)) empty.push_back(p);
    }
    std::shuffle(empty.begin(), empty.end(), rng);
    const uint32_t side = SideToMove();
    auto playOrder = [&](bool swapped) {
      const uint16_t order[4] = {empty[swapped ? 2 : 0], empty[1], empty[swapped ? 0 : 2], empty[3]};
      for (int i = 0; i < 4; ++i) {
        if (BoardTryMove(order[i], i % 2 ? side ^ kGoOffBoard : side) == kGoNoPoint) return false;
      }
      return true;
    };
    S().readDepth = static_cast<int16_t>(game % 2 ? 0 : -1);
    S().computeSide = kGoBlack;
    const int base = HistoryCount();
    if (playOrder(false)) {
      const uint64_t hash = PositionHash();
      for (uint16_t p : empty) {
        for (uint32_t colour : {kGoBlack, kGoWhite}) TryMoveLibs(p, colour);
      }
      UndoToCount(base);
      if (playOrder(true) && PositionHash() == hash) {
        for (uint16_t p : empty) {
          if (S().points[p] & kPwColour) continue;
          for (uint32_t colour : {kGoBlack, kGoWhite}) {
            const int kept = TryMoveLibs(p, colour);
            std::memset(S().trialMemo, 0, sizeof S().trialMemo);
            std::memset(S().tryLibsStamp, 0, sizeof S().tryLibsStamp);
            EXPECT_EQ(TryMoveLibs(p, colour), kept) << game << " at " << p;
            ++asked;
          }
        }
      }
    }
    UndoToCount(base);
    S().readDepth = -1;
  }
  EXPECT_GT(asked, 500);
}

TEST_F(GoMove, TrialLibertiesFollowAColourSetByHand) {
  // A trial stone at C3 has four liberties; a white colour set on D3 by
  // hand takes one, and taken off again, the four come back.
  NewBoard(9);
  ASSERT_EQ(BoardTryMove(P(7, 7), kGoBlack), P(7, 7));
  EXPECT_EQ(TryMoveLibs(P(3, 3), kGoBlack), 4);
  PointColourAdd(P(4, 3), kGoWhite);
  EXPECT_EQ(TryMoveLibs(P(3, 3), kGoBlack), 3);
  PointColourRemove(P(4, 3), kGoWhite);
  EXPECT_EQ(TryMoveLibs(P(3, 3), kGoBlack), 4);
  // A stone played beside it and taken back: the answer follows both.
  ASSERT_EQ(BoardTryMove(P(3, 4), kGoWhite), P(3, 4));
  EXPECT_EQ(TryMoveLibs(P(3, 3), kGoBlack), 3);
  BoardUndoMove();
  EXPECT_EQ(TryMoveLibs(P(3, 3), kGoBlack), 4);
}

TEST_F(GoMove, LocalTests) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "...XOX...", ".........",
         ".........", ".........", "........."});
  EXPECT_EQ(AtariCountAfter(P(5, 4), kGoBlack), 1);
  EXPECT_EQ(HistoryCount(), 3);
  EXPECT_EQ(TryMoveLibs(P(5, 4), kGoBlack), 3);
  EXPECT_EQ(TryMoveLibs(P(5, 5), kGoBlack), 0);  // occupied
  EXPECT_EQ(NeighbourStringHead(P(5, 4), kPwColour), P(5, 5));
  EXPECT_EQ(NeighbourStringHead(P(5, 6), kPwColour), P(5, 5));
  EXPECT_EQ(NeighbourStringHead(P(4, 4), kPwColour), P(4, 5));
  EXPECT_EQ(NeighbourStringHead(P(1, 1), kPwColour), 0);
  ASSERT_EQ(BoardTryMove(P(5, 6), kGoBlack), P(5, 6));
  EXPECT_EQ(NeighbourStringHead(P(6, 6), kGoBlack), kGoNoPoint);  // (5,6) and (6,5)
  EXPECT_EQ(StringFirstLiberty(P(5, 5)), P(5, 4));
  PointListOf<4> enemies{};
  StringEnemyNeighbours(P(5, 5), enemies, 5);
  EXPECT_EQ(enemies[0], 3);
  PointListOf<14> libs{};
  StringLibertyList(P(5, 6), libs, 15);
  EXPECT_EQ(libs[0], 3);
  S().cbCount = 0;
  CountAtariNotSnapback(P(5, 5));
  EXPECT_EQ(S().cbCount, 1);
}

}  // namespace
