// The reading window and its regions, the bounds of the reader and the
// capture node, and the tactical status cache against uncached reading.
#include <algorithm>
#include <cstring>
#include <random>

#include "boardgame/go/gocapture.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gotactics.h"
#include "go_test_util.h"

namespace {

using gotest::GoEngineTest;
using gotest::P;

class GoTactics : public GoEngineTest {
 protected:
  // Opens a reading node at depth d with the colour to move, as the
  // reader would, so a node evaluation can be asked directly.
  void Node(int d, uint32_t toMove) {
    S().readDepth = static_cast<int16_t>(d);
    S().readToMove = toMove;
    for (int i = 0; i < kGoReadDepths; ++i) S().depthMoves[i][0] = 0;
    S().captureOther = 0;
  }
  uint16_t Evaluate(uint16_t p) {
    uint16_t enemies[17];
    S().captureString = p;
    return CaptureNodeEvaluate(p, 0, enemies);
  }
  void Play(uint16_t p, uint32_t colour) {
    uint32_t code = colour == kGoBlack ? 1 : 2;
    GoPlayCommandMove(p | code << 9);
  }
  // A random half-filled board (13x13 every third game, else 9x9); its empty
  // points shuffled, none if fewer than four are left.
  std::vector<uint16_t> RandomPosition(int game, std::mt19937& rng) {
    const int size = game % 3 == 0 ? 13 : 9;
    NewBoard(size);
    for (int i = 0; i < size * size / 2; ++i) {
      const uint16_t p = P(1 + static_cast<int>(rng() % size), 1 + static_cast<int>(rng() % size));
      BoardTryMove(p, SideToMove());
    }
    std::vector<uint16_t> empty;
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if (PointOnBoard(p) && !(S().points[p] & kPwColour)) empty.push_back(p);
    }
    if (empty.size() < 4) return {};
    std::shuffle(empty.begin(), empty.end(), rng);
    return empty;
  }
  // Plays a1 b1 a2 b2 from the empty points, or a2 b1 a1 b2 when swapped;
  // false (nothing left on) if one is refused.
  bool PlayOrder(const std::vector<uint16_t>& empty, uint32_t side, bool swapped) {
    const int start = HistoryCount();
    const uint16_t order[4] = {empty[swapped ? 2 : 0], empty[1], empty[swapped ? 0 : 2], empty[3]};
    for (int i = 0; i < 4; ++i) {
      if (BoardTryMove(order[i], i % 2 ? side ^ kGoOffBoard : side) == kGoNoPoint) {
        UndoToCount(start);
        return false;
      }
    }
    return true;
  }
};

TEST_F(GoTactics, WindowLinesPackAndWiden) {
  NewBoard(19);
  struct Case {
    int line, packed, widenedMin, widenedMax;
  } cases[] = {{1, 3, 1, 4}, {2, 3, 1, 4}, {3, 3, 1, 4}, {4, 4, 3, 5}, {10, 10, 9, 11},
               {17, 17, 16, 18}, {18, 18, 17, 19}, {19, 18, 17, 19}};
  for (const Case& c : cases) {
    uint16_t code = WindowPack(c.line, c.line, c.line, c.line);
    WindowUnpack(code);
    EXPECT_EQ(S().windowMinCol, c.packed) << c.line;
    EXPECT_EQ(S().windowMaxRow, c.packed) << c.line;
    WindowWiden();
    EXPECT_EQ(S().windowMinCol, c.widenedMin) << c.line;
    EXPECT_EQ(S().windowMaxCol, c.widenedMax) << c.line;
    EXPECT_EQ(S().windowMinRow, c.widenedMin) << c.line;
    EXPECT_EQ(S().windowMaxRow, c.widenedMax) << c.line;
  }
}

TEST_F(GoTactics, RegionIsTheLastInTheTableHoldingTheWindow) {
  NewBoard(19);
  struct Case {
    int minCol, minRow, maxCol, maxRow, region;
  } cases[] = {{1, 1, 7, 7, 24},    {1, 1, 19, 19, 1},   {13, 13, 19, 19, 27}, {10, 10, 16, 16, 31},
               {4, 4, 10, 10, 28},  {5, 5, 14, 14, 6},  {1, 1, 8, 13, 11},    {1, 1, 10, 19, 4},
               {9, 1, 11, 19, 1},   {12, 2, 19, 7, 16}, {13, 1, 19, 7, 25}, {6, 6, 14, 14, 19}};
  for (const Case& c : cases) {
    EXPECT_EQ(WindowRegionFind(c.minCol, c.minRow, c.maxCol, c.maxRow), c.region) << c.minCol << "," << c.minRow;
  }
  EXPECT_FALSE(WindowRegionCovers(1, 1, 0));
  EXPECT_TRUE(WindowRegionCovers(7, 7, 24));
  EXPECT_FALSE(WindowRegionCovers(8, 7, 24));
  EXPECT_TRUE(WindowRegionCovers(19, 19, 1));
}

TEST_F(GoTactics, BadCallsChangeNothing) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", ".........", ".........",
         ".........", "........."});
  int before = HistoryCount();
  EXPECT_EQ(GoTacticalRead(0, P(5, 5), 0), 1);
  EXPECT_EQ(GoTacticalRead(0, P(5, 5), kGoOffBoard), 1);
  EXPECT_EQ(GoTacticalRead(0, P(4, 4), kGoWhite), 3);
  EXPECT_EQ(GoTacticalRead(0, 400, kGoWhite), 3);
  EXPECT_EQ(HistoryCount(), before);
  EXPECT_EQ(S().readDepth, -1);
  EXPECT_EQ(S().lookA, 0);
}

// Deep nodes try fewer alternatives: four up to depth 3, three up to 8,
// two up to 12, one beyond.
TEST_F(GoTactics, DeepNodesTryFewerMoves) {
  NewBoard(19);
  struct Case {
    int depth, tries;
  } cases[] = {{0, 4}, {3, 4}, {4, 3}, {8, 3}, {9, 2}, {12, 2}, {13, 1}, {20, 1}};
  for (const Case& c : cases) {
    Node(c.depth, kGoBlack);
    S().readType = 1;
    S().readFlags = 0;
    uint16_t* list = S().depthMoves[c.depth];
    list[0] = 4;
    for (int i = 1; i <= 4; ++i) list[i] = static_cast<uint16_t>(P(i + 5, 10));
    int tries = 0;
    while (ReadStep() != kReadFail && tries < 10) ++tries;
    EXPECT_EQ(tries, c.tries) << c.depth;
    EXPECT_EQ((S().readFlags & kReadPruned) != 0, c.tries < 4) << c.depth;
  }
  S().readDepth = -1;
}

TEST_F(GoTactics, DepthListsTakeFourDistinctMovesAndSkipZero) {
  NewBoard(9);
  Node(2, kGoBlack);
  for (uint16_t p : {P(1, 1), P(2, 1), P(1, 1), uint16_t{0}, P(3, 1), P(4, 1), P(5, 1)}) DepthMoveAddNoted(p, 0, 362);
  EXPECT_EQ(S().depthMoves[2][0], 4);
  EXPECT_EQ(S().depthMoves[2][4], P(4, 1));
  EXPECT_EQ(S().depthNoteB[2][1], 362);
  S().readDepth = -1;
}

// Static rules of the capture node, by liberties and depth.
TEST_F(GoTactics, CaptureNodeStaticRules) {
  NewBoard(19);
  // A white string of two stones in the open with enemy stones close by:
  // W at K10-K11, black at J10 (and J11 for fewer liberties).
  struct Case {
    const char* name;
    int blackStones;  // 0..3 of J10, J11, L10
    int depth;
    bool ownerMoves;
    uint16_t verdict;  // 0 when moves are generated
  } cases[] = {
      {"five liberties, attacker, depth 0", 1, 0, false, kReadFail},
      {"five liberties, owner, depth 0", 1, 0, true, kReadWin},
      {"four liberties, attacker, depth 4", 2, 4, false, kReadFail},
      {"three liberties, attacker, depth 8", 3, 8, false, kReadFail},
      {"three liberties, owner, depth 12", 3, 12, true, kReadWin},
  };
  for (const Case& c : cases) {
    NewBoard(19);
    ASSERT_EQ(BoardTryMove(P(10, 10), kGoWhite), P(10, 10));
    ASSERT_EQ(BoardTryMove(P(10, 11), kGoWhite), P(10, 11));
    const uint16_t black[3] = {P(9, 10), P(9, 11), P(11, 10)};
    for (int i = 0; i < c.blackStones; ++i) ASSERT_NE(BoardTryMove(black[i], kGoBlack), kGoNoPoint);
    Node(c.depth, c.ownerMoves ? kGoWhite : kGoBlack);
    EXPECT_EQ(Evaluate(P(10, 10)), c.verdict) << c.name;
    S().readDepth = -1;
  }
  // Four liberties are not yet safe at depth 3: the node reads on.
  NewBoard(19);
  BoardTryMove(P(10, 10), kGoWhite);
  BoardTryMove(P(10, 11), kGoWhite);
  BoardTryMove(P(9, 10), kGoBlack);
  BoardTryMove(P(9, 11), kGoBlack);
  Node(3, kGoBlack);
  EXPECT_NE(Evaluate(P(10, 10)), kReadFail);
  // From depth 19 an attacker always fails, even against one stone in atari.
  NewBoard(19);
  BoardTryMove(P(10, 10), kGoWhite);
  BoardTryMove(P(9, 10), kGoBlack);
  BoardTryMove(P(11, 10), kGoBlack);
  BoardTryMove(P(10, 9), kGoBlack);
  Node(19, kGoBlack);
  EXPECT_EQ(Evaluate(P(10, 10)), kReadFail);
  Node(18, kGoBlack);
  EXPECT_EQ(Evaluate(P(10, 10)), 0);  // the capture is offered
  EXPECT_EQ(S().depthMoves[18][1], P(10, 11));
  S().readDepth = -1;
}

TEST_F(GoTactics, LoneStringsAndSnapbacks) {
  // No enemy string and no enemy stone on the head's diagonals: safe.
  NewBoard(9);
  BoardTryMove(P(1, 1), kGoWhite);
  BoardTryMove(P(2, 1), kGoWhite);
  BoardTryMove(P(5, 5), kGoBlack);
  Node(0, kGoBlack);
  EXPECT_EQ(Evaluate(P(1, 1)), kReadFail);
  Node(0, kGoWhite);
  EXPECT_EQ(Evaluate(P(1, 1)), kReadWin);
  // A stone of the attacker on a diagonal of the head: the node reads on.
  BoardTryMove(P(3, 2), kGoBlack);
  Node(0, kGoBlack);
  EXPECT_NE(Evaluate(P(1, 1)), kReadFail);
  // A snapback stone counts as escaped for either colour to move: white's
  // throw-in at B1 leaves black's four stones in atari when they take it.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         "OOO......", "XXXO.....", ".OXO....."});
  ASSERT_EQ(SnapbackTest(P(2, 1)), 1);
  for (uint32_t mover : {kGoBlack, kGoWhite}) {
    Node(1, mover);
    uint16_t r = Evaluate(P(2, 1));
    EXPECT_EQ(r, mover == kGoWhite ? kReadWin : kReadFail);
  }
  S().readDepth = -1;
}

TEST_F(GoTactics, CacheReadsOnceAtTheHead) {
  NewBoard(9);
  Setup({".........", ".........", ".........", "...XO....", "...XO....", "...X.....", ".........",
         ".........", "........."});
  uint16_t head = StringHead(P(5, 5));
  uint16_t other = head == P(5, 5) ? P(5, 6) : P(5, 5);
  StringTacticalStatus(other);
  EXPECT_EQ(S().tactResult[other], 0);
  ASSERT_NE(S().tactResult[head], 0);
  EXPECT_NE(S().tactWindow[head], 0);
  // A second query through another stone takes the stored word as it is.
  S().tactResult[head] = 0x80 | kReadOwnerLoses;
  EXPECT_EQ(StringCapturable(head == P(5, 5) ? P(5, 5) : P(5, 6)), 0x81);
}

TEST_F(GoTactics, DoubtfulResultsCountAgainstTheEngine) {
  NewBoard(9);
  BoardTryMove(P(3, 3), kGoBlack);
  BoardTryMove(P(7, 7), kGoWhite);
  S().computeSide = kGoBlack;
  for (uint8_t doubt : {kReadKo, kReadDepthLimit}) {
    S().tactResult[P(3, 3)] = static_cast<uint8_t>(kReadOwnerWins | doubt);
    S().tactResult[P(7, 7)] = static_cast<uint8_t>(kReadOwnerLoses | doubt);
    EXPECT_EQ(StringTacticalStatus(P(3, 3)), kReadOwnerWins | doubt | kReadOwnerLoses);
    EXPECT_EQ(StringTacticalStatus(P(7, 7)), kReadOwnerWins);
    EXPECT_EQ(StringOwnTacticalStatus(P(7, 7)), kReadOwnerLoses | doubt);
  }
  S().tactResult[P(7, 7)] = kReadOwnerWins;
  EXPECT_EQ(StringTacticalStatus(P(7, 7)), 0);
}

TEST_F(GoTactics, InvalidationByWindowPassAndTakeBack) {
  NewBoard(19);
  BoardTryMove(P(3, 3), kGoBlack);
  BoardTryMove(P(16, 16), kGoWhite);
  S().tactResult[P(3, 3)] = kReadOwnerWins;
  S().tactWindow[P(3, 3)] = 24 << 3;  // columns and rows 1-7
  S().tactResult[P(16, 16)] = kReadOwnerWins;
  S().tactWindow[P(16, 16)] = 0;  // no region
  Play(P(12, 12), kGoBlack);
  EXPECT_NE(S().tactResult[P(3, 3)], 0);
  EXPECT_NE(S().tactResult[P(16, 16)], 0);
  Play(P(7, 2), kGoWhite);
  EXPECT_EQ(S().tactResult[P(3, 3)], 0);
  EXPECT_NE(S().tactResult[P(16, 16)], 0);
  S().tactResult[P(3, 3)] = kReadOwnerWins;
  S().tactWindow[P(3, 3)] = 24 << 3;
  Play(0, kGoBlack);  // a pass clears only entries without a region
  EXPECT_NE(S().tactResult[P(3, 3)], 0);
  EXPECT_EQ(S().tactResult[P(16, 16)], 0);
  TacticalCacheInvalidate(kGoNoPoint);
  EXPECT_EQ(S().tactResult[P(3, 3)], 0);
}

TEST_F(GoTactics, FiveToFourLibertiesClearsWindowsOverTheString) {
  NewBoard(19);
  // A white pair with five liberties at K10-K11 (L10 black); a cached
  // result whose window covers the pair but not the move.

  NewBoard(19);
  BoardTryMove(P(10, 10), kGoWhite);
  BoardTryMove(P(10, 11), kGoWhite);
  BoardTryMove(P(11, 10), kGoBlack);
  BoardTryMove(P(3, 3), kGoBlack);
  ASSERT_EQ(StringLiberties(P(10, 10)), 5);
  S().tactResult[P(3, 3)] = kReadOwnerWins;
  S().tactWindow[P(3, 3)] = 31 << 3;  // columns and rows 10-16
  Play(P(9, 10), kGoBlack);  // J10 lies in column 9: outside the region
  ASSERT_EQ(StringLiberties(P(10, 10)), 4);
  EXPECT_EQ(S().tactResult[P(3, 3)], 0);
  EXPECT_EQ(S().watchList[0], 0);
}

// A reading on a full history plays nothing and ends; one that starts with
// the candidate-list stack nine levels deep still fits in it.
TEST_F(GoTactics, FullHistoryAndDeepListStack) {
  NewBoard(19);
  Setup({".XO", "..XX", "...."});  // a white stone at C3 caught in a ladder
  uint16_t t = P(3, 3);
  S().windowMinCol = 0;
  uint16_t move = GoTacticalRead(0, t, kGoBlack);
  uint16_t flags = S().readFlags & 3;
  ASSERT_EQ(flags, kReadOwnerLoses);

  uint16_t outer[12];
  for (int i = 0; i < 9; ++i) CandListPush(outer, 11);
  S().windowMinCol = 0;
  EXPECT_EQ(GoTacticalRead(0, t, kGoBlack), move);
  EXPECT_EQ(S().readFlags & 3, flags);
  EXPECT_EQ(S().candDepth, 9);
  for (int i = 0; i < 9; ++i) CandListPop();

  while (HistoryCount() < kGoHistoryMoves) {
    ASSERT_EQ(BoardTryMove(0, SideToMove()), 0);
  }
  S().windowMinCol = 0;
  GoTacticalRead(0, t, kGoBlack);
  EXPECT_EQ(S().readFlags & 3, kReadOwnerWins);  // the attacker can play nothing
  EXPECT_EQ(HistoryCount(), kGoHistoryMoves);
  EXPECT_EQ(S().readDepth, -1);
  EXPECT_EQ(S().lookA, 0);
  EXPECT_EQ(LadderEscape(t, P(3, 4)), 0);
}

// Taking a ko at the root marks the reading and widens its window to the
// whole board, so any later move forgets the cached result.
TEST_F(GoTactics, KoAtTheRootWidensToTheWholeBoard) {
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", ".........", ".........",
         ".........", "...XO....", "..XO.OX.."});
  uint16_t t = P(4, 1);
  S().windowMinCol = 0;
  EXPECT_EQ(GoTacticalRead(0, t, kGoBlack), P(5, 1));
  EXPECT_TRUE(S().readFlags & kReadKo);
  EXPECT_TRUE(S().readFlags & kReadOwnerLoses);
  EXPECT_EQ(S().windowMinCol, 1);
  EXPECT_EQ(S().windowMaxRow, 19);
  StringReadStatus(t);
  EXPECT_EQ(S().tactWindow[t] >> 3, 1);
  EXPECT_TRUE(S().tactResult[t] & kReadKo);
  S().computeSide = kGoWhite;
  EXPECT_TRUE(StringTacticalStatus(t) & kReadOwnerLoses);
  S().computeSide = kGoBlack;
  EXPECT_EQ(StringTacticalStatus(t), kReadOwnerWins);
  Play(P(9, 9), kGoBlack);
  EXPECT_EQ(S().tactResult[t], 0);
}

// After every command move the cached status of every string equals a
// fresh reading of the same position.
TEST_F(GoTactics, CacheMatchesUncachedReadingOnRandomGames) {
  std::mt19937 rng(29);
  int compared = 0, differing = 0;
  for (int game = 0; game < 4; ++game) {
    int size = game % 2 ? 19 : 9;
    NewBoard(size);
    S().computeSide = kGoBlack;
    int moves = size == 9 ? 45 : 70;
    for (int m = 0; m < moves; ++m) {
      uint32_t colour = m % 2 ? kGoWhite : kGoBlack;
      uint16_t p = 0;
      for (int tries = 0; tries < 50; ++tries) {
        uint16_t q = P(static_cast<int>(rng() % size) + 1, static_cast<int>(rng() % size) + 1);
        if (PointColour(q) == 0) {
          p = q;
          break;
        }
      }
      int before = HistoryCount();
      Play(p, colour);
      if (HistoryCount() == before) continue;
      for (uint16_t q = 1; q <= 361; ++q) {
        if (PointColour(q) == 0 || PointColour(q) == kGoOffBoard || StringHead(q) != q) continue;
        int cached = StringTacticalStatus(q);
        uint8_t keepResult = S().tactResult[q], keepWindow = S().tactWindow[q];
        S().tactResult[q] = 0;
        int fresh = StringTacticalStatus(q);
        ++compared;
        if (fresh != cached) ++differing;
        EXPECT_EQ(S().tactResult[q], keepResult) << "game " << game << " move " << m << " at " << q;
        S().tactResult[q] = keepResult;
        S().tactWindow[q] = keepWindow;
      }
    }
  }
  EXPECT_GT(compared, 500);
  EXPECT_EQ(differing, 0);
}

}  // namespace

TEST_F(GoTactics, LadderAnswersKeptByPositionMatchReadingAfresh) {
  // Random positions, each reached twice by two orders of the same four
  // moves (the last one the same): every ladder of a string with one or two
  // liberties is asked in the first order (kept), then in the second
  // (answered from what was kept) and once more with nothing kept. The
  // answers and the window each leaves, from windows set and unset, agree.
  std::mt19937 rng(77);
  int asked = 0, escapes = 0;
  for (int game = 0; game < 40; ++game) {
    const std::vector<uint16_t> empty = RandomPosition(game, rng);
    if (empty.empty()) continue;
    const uint32_t side = SideToMove();
    auto playOrder = [&](bool swapped) { return PlayOrder(empty, side, swapped); };
    auto pairs = [&] {
      std::vector<std::pair<uint16_t, uint16_t>> out;
      for (uint16_t q = 1; q <= S().lastPoint; ++q) {
        const uint32_t c = S().points[q] & kPwColour;
        if ((c != kGoBlack && c != kGoWhite) || StringLiberties(q) > 2) continue;
        uint16_t libs[4];
        StringLibertyList(q, libs, 3);
        for (int i = 1; i <= libs[0]; ++i) out.emplace_back(q, libs[i]);
      }
      return out;
    };
    auto setWindow = [&](int i) {
      static constexpr uint16_t kUnset[4] = {0, 7, 3, 5};
      static constexpr uint16_t kSet[4] = {4, 6, 2, 8};
      const uint16_t* w = i % 2 ? kSet : kUnset;
      S().windowMinCol = w[0];
      S().windowMaxCol = w[1];
      S().windowMinRow = w[2];
      S().windowMaxRow = w[3];
    };
    auto window = [&] {
      return std::vector<uint16_t>{S().windowMinCol, S().windowMaxCol, S().windowMinRow,
                                   S().windowMaxRow};
    };
    LookaheadEnter();
    const int base = HistoryCount();
    if (playOrder(false)) {
      const uint64_t hash = PositionHash();
      for (auto [q, l] : pairs()) LadderEscape(q, l);
      UndoToCount(base);
      if (playOrder(true) && PositionHash() == hash) {
        int i = 0;
        for (auto [q, l] : pairs()) {
          setWindow(i);
          const uint16_t kept = LadderEscape(q, l);
          const auto keptWindow = window();
          std::memset(S().ladderMemo, 0, sizeof S().ladderMemo);
          setWindow(i++);
          EXPECT_EQ(LadderEscape(q, l), kept) << game << " string " << q << " liberty " << l;
          EXPECT_EQ(window(), keptWindow) << game << " string " << q << " liberty " << l;
          ++asked;
          escapes += kept != 0;
        }
      }
      UndoToCount(base);
    }
    LookaheadLeave();
  }
  EXPECT_GT(asked, 100);
  EXPECT_GT(escapes, 10);
}

TEST_F(GoTactics, CaptureNodesFromKeptStringViewsMatchReadingAfresh) {
  // Random positions reached by two orders of the same four moves: every
  // string with four liberties or fewer is evaluated as a capture node at
  // several depths in the first order (its view of the string kept), in the
  // second (the view taken from what was kept) and once more with nothing
  // kept. Verdict, neighbouring heads, offered moves and their notes, the
  // window and the liberty bound agree.
  struct Outcome {
    uint16_t verdict, topLibs;
    std::vector<uint16_t> lists;
    bool operator==(const Outcome&) const = default;
  };
  std::mt19937 rng(99);
  int nodes = 0, offered = 0;
  for (int game = 0; game < 30; ++game) {
    const std::vector<uint16_t> empty = RandomPosition(game, rng);
    if (empty.empty()) continue;
    const uint32_t side = SideToMove();
    auto playOrder = [&](bool swapped) { return PlayOrder(empty, side, swapped); };
    auto heads = [&] {
      std::vector<uint16_t> out;
      for (uint16_t q = 1; q <= S().lastPoint; ++q) {
        const uint32_t c = S().points[q] & kPwColour;
        if ((c == kGoBlack || c == kGoWhite) && StringHead(q) == q && StringLiberties(q) <= 4) {
          out.push_back(q);
        }
      }
      return out;
    };
    auto evaluate = [&](uint16_t h, int d, int i) {
      Node(d, (d + i) % 2 ? kGoBlack : kGoWhite);
      S().windowMinCol = static_cast<uint16_t>(i % 2 ? 0 : 3);
      S().windowMaxCol = 6;
      S().windowMinRow = 2;
      S().windowMaxRow = 7;
      S().topLibs = 0;
      uint16_t enemies[17];
      S().captureString = h;
      Outcome o{CaptureNodeEvaluate(h, 0, enemies), S().topLibs, {}};
      o.lists.assign(enemies, enemies + 1 + enemies[0]);
      for (int k = d >= 2 ? d - 2 : 0; k <= d; ++k) {
        const uint16_t* m = S().depthMoves[k];
        for (int j = 0; j <= m[0]; ++j) {
          o.lists.push_back(m[j]);
          o.lists.push_back(S().depthNoteA[k][j]);
          o.lists.push_back(S().depthNoteB[k][j]);
        }
      }
      for (uint16_t w : {S().windowMinCol, S().windowMaxCol, S().windowMinRow, S().windowMaxRow}) {
        o.lists.push_back(w);
      }
      S().readDepth = -1;
      return o;
    };
    LookaheadEnter();
    const int base = HistoryCount();
    if (playOrder(false)) {
      const uint64_t hash = PositionHash();
      int i = 0;
      for (uint16_t h : heads()) {
        for (int d : {0, 1, 5}) evaluate(h, d, i++);
      }
      UndoToCount(base);
      if (playOrder(true) && PositionHash() == hash) {
        i = 0;
        for (uint16_t h : heads()) {
          for (int d : {0, 1, 5}) {
            const Outcome kept = evaluate(h, d, i);
            std::memset(S().reachMemo, 0, sizeof S().reachMemo);
            std::memset(S().ladderMemo, 0, sizeof S().ladderMemo);
            const Outcome afresh = evaluate(h, d, i++);
            EXPECT_TRUE(kept == afresh) << game << " string " << h << " depth " << d;
            ++nodes;
            offered += S().depthMoves[d][0] != 0;
          }
        }
      }
      UndoToCount(base);
    }
    LookaheadLeave();
  }
  EXPECT_GT(nodes, 300);
  EXPECT_GT(offered, 50);
}
