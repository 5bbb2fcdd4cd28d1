// Early proposers: the opening library, ko threats, answers to the last
// move, and the shape moves around a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/golocal.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gopattern.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoLocal : public gotest::GoEngineTest {
 protected:
  void Passes(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
  }
  // Generation set up for the side to move, in a mode that values every
  // library move alike.
  void Prepare(int mode = 6) {
    S().strategyMode = static_cast<uint8_t>(mode);
    S().activeMode = -1;
    S().computeSide = SideToMove();
    MoveGenPrepare();
  }
  std::set<uint16_t> Suggested() {
    std::set<uint16_t> out;
    for (int i = 1; i <= S().suggested[0]; ++i) out.insert(S().suggested[i] & 0x1ff);
    return out;
  }
  std::set<uint16_t> Category(uint16_t mask) {
    uint16_t list[52];
    list[0] = 0;
    CatSetSelectA();
    CatCollect(mask, list, 51);
    std::set<uint16_t> out;
    for (int i = 1; i <= list[0]; ++i) out.insert(list[i] & 0x1ff);
    return out;
  }
};

// The eight symmetries of the 9x9 board.
std::pair<int, int> Turn(int sym, int c, int r) {
  if (sym & 1) std::swap(c, r);
  if (sym & 2) c = 10 - c;
  if (sym & 4) r = 10 - r;
  return {c, r};
}

uint16_t TurnedPoint(int sym, int c, int r) {
  auto [tc, tr] = Turn(sym, c, r);
  return P(tc, tr);
}

// ---- Opening library ----

TEST_F(GoLocal, TheSmallBoardBookAnswersInEveryOrientation) {
  for (int sym = 0; sym < 8; ++sym) {
    NewBoard(9);
    ASSERT_EQ(BoardTryMove(TurnedPoint(sym, 4, 4), kGoBlack), TurnedPoint(sym, 4, 4));
    Prepare();
    MoveGenOpening(12, 1);
    // The book's answers to the corner stone: the invasion under it, the
    // centre, the opposite corner and the far corner's points, both ways
    // round.
    std::set<uint16_t> want;
    for (auto [c, r] : {std::pair{3, 3}, std::pair{5, 5}, std::pair{6, 6}, std::pair{6, 4},
                        std::pair{4, 6}, std::pair{7, 7}, std::pair{7, 6}, std::pair{6, 7}}) {
      want.insert(TurnedPoint(sym, c, r));
    }
    EXPECT_EQ(Suggested(), want) << "symmetry " << sym;
  }
}

TEST_F(GoLocal, TheFirstMovesComeFromTheLevelOneLines) {
  NewBoard(9);
  Prepare();
  MoveGenOpening(40, 1);
  std::set<uint16_t> first = Suggested();
  // Every first move of the book lies on the third line or above, and the
  // set is closed under the board's symmetries.
  ASSERT_FALSE(first.empty());
  for (uint16_t p : first) {
    EXPECT_GE(PointEdgeLine(p), 3) << p;
    for (int sym = 0; sym < 8; ++sym) {
      auto [c, r] = Turn(sym, GoColumnTable[p], GoRowTable[p]);
      EXPECT_TRUE(first.count(P(c, r))) << p << " turned " << sym;
    }
  }
  // The value rule by mode: mode 2 keeps the highest lines, mode 4 the
  // lowest.
  for (auto [mode, line] : {std::pair{2, 5}, std::pair{4, 3}}) {
    NewBoard(9);
    Prepare(mode);
    MoveGenOpening(40, 1);
    for (uint16_t p : Suggested()) EXPECT_EQ(PointEdgeLine(p), line) << "mode " << mode;
  }
}

TEST_F(GoLocal, TheBigBoardBooksOpenInEveryCorner) {
  NewBoard(19);
  Prepare();
  // The whole-board book's first moves carry its high value, so they are
  // offered unforced: the 4-4 and 3-4 points of every corner.
  MoveGenOpening(40, 0);
  std::set<uint16_t> want;
  for (int c : {3, 4, 16, 17}) {
    for (int r : {3, 4, 16, 17}) {
      bool edgeC = c == 3 || c == 17, edgeR = r == 3 || r == 17;
      if (!(edgeC && edgeR)) want.insert(P(c, r));
    }
  }
  EXPECT_EQ(Suggested(), want);
}

TEST_F(GoLocal, TheCentreMindedModeOpensTheBigBoardNearTheCentre) {
  NewBoard(19);
  Prepare(7);
  MoveGenOpening(40, 0);
  // Open ground ahead of both anchors: the points two rows above them.
  EXPECT_EQ(Suggested(), (std::set<uint16_t>{P(9, 9), P(11, 9)}));
  // Stones there send the centre look further up, where it finds nothing
  // open either: the side points take over (offered when forced).
  NewBoard(19);
  ASSERT_EQ(BoardTryMove(P(9, 9), kGoWhite), P(9, 9));
  ASSERT_EQ(BoardTryMove(P(11, 9), kGoWhite), P(11, 9));
  Prepare(7);
  MoveGenOpening(40, 1);
  EXPECT_EQ(Suggested(), (std::set<uint16_t>{P(5, 5), P(5, 15), P(15, 5), P(15, 15)}));
}

TEST_F(GoLocal, AnUnforcedLibraryMoveNeedsAHighValue) {
  // The first moves sit behind a pass, so they carry the lower value (6)
  // and are offered only when forced.
  NewBoard(9);
  Prepare();
  MoveGenOpening(12, 0);
  EXPECT_TRUE(Suggested().empty());
}

TEST_F(GoLocal, APassBetweenOwnMovesFollowsTheBooksPassLine) {
  // Black's corner stone, white passes: the sequence gets a pass after the
  // stone and the book's pass line answers with its two moves, seen in
  // both orientations that keep the stone.
  NewBoard(9);
  ASSERT_EQ(BoardTryMove(P(4, 4), kGoBlack), P(4, 4));
  Passes(1);
  Prepare();
  MoveGenOpening(12, 1);
  EXPECT_EQ(Suggested(), (std::set<uint16_t>{P(6, 4), P(6, 3), P(4, 6), P(3, 6)}));
}

TEST_F(GoLocal, TheSmallBoardBookAnswersTheCommonSecondAndThirdMoves) {
  // Sequences from the empty board, black first, and the book's only
  // answers to them (a set where the sequence is symmetric), in every
  // orientation of the board.
  struct Case {
    std::vector<std::pair<int, int>> moves;
    std::vector<std::pair<int, int>> answers;
  } cases[] = {
      {{{5, 5}, {4, 3}, {6, 4}}, {{3, 5}}},          // the centre stone's lines: take the side
      {{{5, 5}, {4, 3}, {4, 5}}, {{6, 3}}},          // a wedge: press from the other side
      {{{5, 5}, {3, 4}, {6, 7}}, {{6, 4}}},          // a far corner stone: the wide extension
      {{{3, 4}, {5, 4}}, {{5, 5}}},                  // a low approach: take the centre
      {{{5, 3}, {3, 6}}, {{5, 6}}},
      // The engine's own first moves other than the centre go on as well.
      {{{4, 4}, {5, 5}}, {{5, 4}, {4, 5}}},          // lean on the centre stone
      {{{4, 4}, {6, 6}}, {{7, 4}, {4, 7}}},          // approach the opposite corner
      {{{4, 4}, {6, 7}}, {{7, 5}}},
      {{{3, 4}, {6, 3}}, {{3, 7}}},
      {{{5, 3}, {5, 5}}, {{5, 7}}},
      // Nine moves deep: the lines run on through the early fight.
      {{{5, 5}, {3, 4}, {4, 4}, {4, 3}, {5, 3}, {7, 7}, {3, 3}, {4, 7}, {3, 5}}, {{7, 3}}},
  };
  for (const Case& c : cases) {
    for (int sym = 0; sym < 8; ++sym) {
      NewBoard(9);
      uint32_t colour = kGoBlack;
      for (auto [col, row] : c.moves) {
        uint16_t p = TurnedPoint(sym, col, row);
        ASSERT_EQ(BoardTryMove(p, colour), p);
        colour ^= kGoOffBoard;
      }
      Prepare();
      MoveGenOpening(12, 1);
      std::set<uint16_t> want;
      for (auto [col, row] : c.answers) want.insert(TurnedPoint(sym, col, row));
      EXPECT_EQ(Suggested(), want) << "after " << c.moves.size() << " moves from (" << c.moves[0].first
                                   << "," << c.moves[0].second << "), symmetry " << sym;
    }
  }
}

class GoBookWalk : public GoLocal {
 protected:
  // Walks a hand-made book in orientation 0 and returns point -> value.
  std::vector<std::pair<uint16_t, int>> Walk(const std::vector<uint8_t>& bytes,
                                             const std::vector<uint16_t>& seq, int mode = 6) {
    book_ = bytes;
    OpeningBook book{book_.data(), 8, 8, 10, 6};
    PointListOf<400> s;
    s[0] = 0;
    for (uint16_t e : seq) s[++s[0]] = e;
    S().openingOrientation = 0;
    S().activeMode = static_cast<int16_t>(mode);
    PointListOf<40> out;
    CandListPush(out, 40);
    OpeningBookWalk(book, s, 4);
    CandListPop();
    std::vector<std::pair<uint16_t, int>> r;
    for (int i = 1; i <= out[0]; ++i) r.push_back({out[i] & 0x1ff, (out[i] >> 10) & 31});
    return r;
  }
  std::vector<uint8_t> book_;
};

constexpr uint8_t L1 = 0x81, L2 = 0x82, L3 = 0x83, kEnd = 0x80;

TEST_F(GoBookWalk, TreeRulesDecideWhatIsRecommended) {
  NewBoard(9);
  const uint16_t b44 = static_cast<uint16_t>(P(4, 4) | kGoBlack);
  const uint16_t w73 = static_cast<uint16_t>(P(7, 3) | kGoWhite);
  // (4,4); two levels under it (7,3), one level under it (3,3) and then
  // a pass with (6,4) after it.
  const std::vector<uint8_t> book = {4,  L1, static_cast<uint8_t>(P(4, 4)),
                                     L3, static_cast<uint8_t>(P(7, 3)), static_cast<uint8_t>(P(3, 6)),
                                     L2, static_cast<uint8_t>(P(3, 3)),
                                     L2, 0,
                                     L2, static_cast<uint8_t>(P(6, 4)),
                                     kEnd};
  using R = std::vector<std::pair<uint16_t, int>>;
  // An empty board: the level-one move at the first value (three stones or
  // fewer keep both values in this mode).
  EXPECT_EQ(Walk(book, {}), (R{{P(4, 4), 10}}));
  // After (4,4): the one-level continuations only; the pass lowers what
  // follows it.
  EXPECT_EQ(Walk(book, {b44}), (R{{P(3, 3), 10}, {P(6, 4), 6}}));
  // A deeper line is recognised when played: its next move is the answer.
  EXPECT_EQ(Walk(book, {b44, w73}), (R{{P(3, 6), 10}}));
  // Off the book, and longer than the book covers: nothing.
  EXPECT_TRUE(Walk(book, {static_cast<uint16_t>(P(5, 5) | kGoBlack)}).empty());
  EXPECT_TRUE(Walk(book, {b44, w73, b44, w73, b44}).empty());
  // An empty book.
  EXPECT_TRUE(Walk({kEnd, kEnd}, {}).empty());
}

TEST_F(GoBookWalk, EscapedPointsAndTheLastMoveValueRule) {
  NewBoard(9);
  // (2,8) is point 135: written as the escape and 7.
  const std::vector<uint8_t> book = {3, L1, 0xff, 135 - 128, L1, static_cast<uint8_t>(P(3, 3)), kEnd};
  using R = std::vector<std::pair<uint16_t, int>>;
  EXPECT_EQ(Walk(book, {}), (R{{P(2, 8), 10}, {P(3, 3), 10}}));
  // Modes 3 and 8 give the second value unless the sequence ends in the
  // game's last move; mode 5 the reverse.
  EXPECT_EQ(Walk(book, {}, 3), (R{{P(2, 8), 6}, {P(3, 3), 6}}));
  EXPECT_EQ(Walk(book, {}, 5), (R{{P(2, 8), 10}, {P(3, 3), 10}}));
}

// ---- Ko ----

// White has just taken a ko in the lower left; a white tail of two or
// three stones with two liberties hangs from the wall at the top.
std::vector<std::string> KoPosition(int tail) {
  std::vector<std::string> rows = {
      ".........", "OOOOOOOOO", ".........", "...XO....", "...XOX...",
      "...XOX...", ".XO.X....", "X.XO.....", ".XO......",
  };
  if (tail == 2) {
    rows[3] = ".........";
    rows[4] = "...XO....";
  }
  return rows;
}

TEST_F(GoLocal, ATakenKoIsAnsweredByAThreatWorthMoreThanIt) {
  NewBoard(9);
  Setup(KoPosition(3));
  ASSERT_EQ(BoardTryMove(P(2, 2), kGoWhite), P(2, 2));
  ASSERT_TRUE(IsKoCapture(HistoryLastWord()));
  Prepare();
  uint16_t v = KoValue(P(2, 2));
  EXPECT_GT(v, 14);
  MoveGenKoAnswer();
  EXPECT_EQ(S().koValue, v);
  // The atari on the three-stone tail, whose capture outweighs the ko.
  EXPECT_EQ(Suggested(), std::set<uint16_t>{P(6, 6)});
  EXPECT_EQ(HistoryLastMove(), P(2, 2));

  // Without a ko capture as the last move nothing is proposed.
  NewBoard(9);
  Setup(KoPosition(3));
  ASSERT_EQ(BoardTryMove(P(9, 1), kGoWhite), P(9, 1));
  Prepare();
  MoveGenKoAnswer();
  EXPECT_EQ(S().koValue, 0);
  EXPECT_TRUE(Suggested().empty());
}

TEST_F(GoLocal, ASmallThreatIsUsedOnlyForASmallKo) {
  // The two-stone tail's capture is worth little: it is a threat for a ko
  // below 21 only.
  for (auto [ko, offered] : {std::pair{20, true}, std::pair{21, false}}) {
    NewBoard(9);
    Setup(KoPosition(2));
    ASSERT_EQ(BoardTryMove(P(2, 2), kGoWhite), P(2, 2));
    Prepare();
    KoThreatMoves(static_cast<uint16_t>(ko));
    EXPECT_EQ(Suggested(), offered ? std::set<uint16_t>{P(6, 5)} : std::set<uint16_t>{}) << ko;
  }
}

// A ko between two walls, taken by white at the centre; how much it is
// worth depends on how far the white wall reaches.
std::vector<std::string> WallKo(int whiteWall, int blackWall) {
  std::string o(9, '.'), x(9, '.');
  for (int i = 0; i < whiteWall; ++i) o[i] = 'O';
  for (int i = 0; i < blackWall; ++i) x[i] = 'X';
  return {"OOOOOOOOO", o, ".........", "...XO....", "..X.XO...",
          "...XO....", ".........", x, "XXXXXXXXX"};
}

// Threats are sought for a ko worth more than 14 (the ko of the tail
// position above), and for one worth more than 4 only late in the game.
TEST_F(GoLocal, OnlyAKoWorthEnoughIsAnsweredWithThreats) {
  struct Case {
    int whiteWall, blackWall;
    bool blackAtE3;  // a black stone below the ko lends it some worth
    int passes;
    int value;
    bool answered;
  };
  const Case cases[] = {
      {1, 0, true, 0, 6, false},
      {1, 0, true, 200, 11, true},
      // The point white's capture leaves is a false eye (black on two of
      // its diagonals), so between bare walls the ko is worth little.
      {9, 9, false, 0, 2, false},
      {0, 0, false, 200, 2, false},
  };
  for (const Case& c : cases) {
    NewBoard(9);
    Passes(c.passes);
    std::vector<std::string> rows = WallKo(c.whiteWall, c.blackWall);
    if (c.blackAtE3) rows[6][4] = 'X';
    Setup(rows);
    if (SideToMove() != kGoWhite) Passes(1);
    ASSERT_EQ(BoardTryMove(P(4, 5), kGoWhite), P(4, 5));
    ASSERT_TRUE(IsKoCapture(HistoryLastWord()));
    Prepare();
    ASSERT_EQ(KoValue(P(4, 5)), c.value) << c.whiteWall << " " << c.passes;
    MoveGenKoAnswer();
    EXPECT_EQ(S().koValue, c.answered ? c.value : 0) << c.whiteWall << " " << c.passes;
    EXPECT_EQ(HistoryLastMove(), P(4, 5));
  }
}

// ---- Answers to the last move ----

TEST_F(GoLocal, AnAtariOfTheLastMoveIsAnsweredByRunningOrCapturing) {
  struct Case {
    std::vector<std::string> rows;
    uint16_t answer;
  };
  const Case cases[] = {
      // The stone runs out where its liberty opens onto three points.
      {{".........", ".........", ".........", ".........", "...OXO...", ".........",
        ".........", ".........", "........."},
       P(5, 6)},
      // A neighbour of the stone is itself in atari: take it.
      {{".........", ".........", ".........", "...X.....", "..XOXO...", ".........",
        ".........", ".........", "........."},
       P(4, 4)},
  };
  for (const Case& c : cases) {
    NewBoard(9);
    Setup(c.rows);
    ASSERT_EQ(BoardTryMove(P(5, 4), kGoWhite), P(5, 4));
    Prepare();
    MoveGenAnswerLastMove();
    EXPECT_EQ(Suggested(), std::set<uint16_t>{c.answer});
  }
}

TEST_F(GoLocal, AForcedShapeIsTheOnlyAnswer) {
  // White's stone takes one of the two points joining black's diagonal
  // pair; black joins at the other, though a white pair in atari lies
  // beside the stone.
  std::vector<std::string> rows = {
      ".........", ".....X...", "....XOX..", "....XOX..", "...X.....",
      ".........", ".........", ".........", ".........",
  };
  NewBoard(9);
  Setup(rows);
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoWhite), P(5, 5));
  Prepare();
  MoveGenAnswerLastMove();
  EXPECT_EQ(Suggested(), std::set<uint16_t>{P(4, 6)});
  // With the joining point guarded, the capture is among the answers.
  rows[3][2] = 'X';
  NewBoard(9);
  Setup(rows);
  ASSERT_EQ(BoardTryMove(P(5, 5), kGoWhite), P(5, 5));
  Prepare();
  MoveGenAnswerLastMove();
  EXPECT_TRUE(Suggested().count(P(6, 5)));
  EXPECT_FALSE(Suggested().count(P(4, 6)));
}

// ---- Shape moves ----

TEST_F(GoLocal, ShapeMovesPressTheNeighbourAndStandUpFromIt) {
  // Black's stone with a white stone beside it.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....XO...", ".........",
         ".........", ".........", "........."});
  Prepare();
  FillList f;
  GroupAreaFill(P(5, 5), &f);
  // Defending black: hane at either end of the white stone (category 1);
  // with three liberties the stone has room, so it does not stand up yet.
  CatSetSelectA();
  CatSetClear();
  GroupShapeMovesDefend(&f);
  EXPECT_EQ(Category(1), (std::set<uint16_t>{P(6, 4), P(6, 6)}));
  EXPECT_EQ(Category(2), std::set<uint16_t>{});
  // Attacking black: white's hane at either end of the black stone.
  CatSetSelectA();
  CatSetClear();
  GroupShapeMovesAttack(&f);
  EXPECT_EQ(Category(1), (std::set<uint16_t>{P(5, 4), P(5, 6)}));
  EXPECT_EQ(Category(2), std::set<uint16_t>{});

  // Pressed from two sides down to two liberties, it stands up away from
  // each white stone.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....XO...", "....O....",
         ".........", ".........", "........."});
  Prepare();
  GroupAreaFill(P(5, 5), &f);
  CatSetSelectA();
  CatSetClear();
  GroupShapeMovesDefend(&f);
  EXPECT_EQ(Category(2), (std::set<uint16_t>{P(4, 5), P(5, 6)}));
}

TEST_F(GoLocal, EmptyShapeMovesWidenTheSpaceOrJoinTwoGroups) {
  // Only points without an area mark are considered: the fixture clears
  // the marks where the test wants anchors.
  auto run = [&](const std::vector<std::string>& rows, std::vector<uint16_t> open,
                 uint16_t groupPoint) {
    NewBoard(9);
    Setup(rows);
    if (SideToMove() != kGoBlack) Passes(1);
    Prepare();
    for (uint16_t q = 1; q < kGoPointCount; ++q) {
      if (PointOnBoard(q) && !PointColour(q)) S().points[q] |= kPwBlackTerritory;
    }
    for (uint16_t q : open) S().points[q] &= ~kPwTerritory;
    FillList f;
    GroupAreaFill(groupPoint, &f);
    CatSetSelectA();
    CatSetClear();
    GroupEmptyShapeMoves(&f);
    return Category(1);
  };
  // A lone stone: every open diagonal point widens its space.
  const std::vector<uint16_t> diagonals = {P(4, 4), P(6, 4), P(4, 6), P(6, 6)};
  EXPECT_EQ(run({".........", ".........", ".........", ".........", "....X....", ".........",
                 ".........", ".........", "........."},
                diagonals, P(5, 5)),
            std::set<uint16_t>(diagonals.begin(), diagonals.end()));
  // The point between two diagonal stones joins them: kept between two
  // groups (white stones split them), dropped inside one chain.
  EXPECT_EQ(run({".........", ".........", "...O.....", "..OO.X...", ".........", "...X.OO..",
                 ".....O...", ".........", "........."},
                {P(5, 5)}, P(4, 4)),
            std::set<uint16_t>{P(5, 5)});
  EXPECT_EQ(run({".........", ".........", ".........", ".....XX..", "......X..", "...X..X..",
                 "...XXXX..", ".........", "........."},
                {P(5, 5)}, P(4, 4)),
            std::set<uint16_t>{});
}

}  // namespace
