// The pattern matcher and the pattern source language: windows against a
// naive read of the board, every authored record against its own test
// positions in all orientations and both colours, the scan's control
// records, vetoes, merging and modes, the conditions, and the compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopatlang.h"
#include "boardgame/go/gopatoffsets.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goeyesolve.h"
#include "go_test_util.h"

using gotest::P;

namespace {

std::string PatternSourceText() {
  std::ifstream in(std::string(SKYVANE_SOURCE_DIR) + "/boardgame/go/patterns.gop");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str() + "\n" + EyeShapeClassesText();
}

// Offset (dx, dy) seen in orientation o.
PatOffset Turn(PatOffset d, int o) {
  switch (o) {
    case 2: return {d.dx, static_cast<int8_t>(-d.dy)};
    case 3: return {static_cast<int8_t>(-d.dx), d.dy};
    case 4: return {static_cast<int8_t>(-d.dx), static_cast<int8_t>(-d.dy)};
    case 5: return {d.dy, static_cast<int8_t>(-d.dx)};
    case 6: return {d.dy, d.dx};
    case 7: return {static_cast<int8_t>(-d.dy), static_cast<int8_t>(-d.dx)};
    case 8: return {static_cast<int8_t>(-d.dy), d.dx};
    default: return d;
  }
}

class GoPatterns : public gotest::GoEngineTest {
 protected:
  // Cell code as the window sees it for the colour: 4 own, 2 other, 1 empty.
  uint32_t NaiveCell(int col, int row, uint32_t colour) {
    int n = S().boardSize;
    if (col < 1 || col > n || row < 1 || row > n) return 0;
    uint32_t c = S().points[P(col, row)] & kPwColour;
    if (c == 0) return 1;
    return c == colour ? 4 : 2;
  }

  void ExpectWindowIsNaive(uint16_t a, int o, uint32_t colour) {
    S().patColour = colour;
    PatternWindow w{};
    PatternWindowBuild(&w, a, o);
    int col = S().columnOf[a];
    int row = S().rowOf[a];
    int n = S().boardSize;
    uint32_t inner[3] = {0, 0, 0};
    uint32_t outer[3] = {0, 0, 0};
    for (int i = 0; i < 64; ++i) {
      PatOffset d = Turn(kPatOrientation1[i], o);
      uint32_t cell = NaiveCell(col + d.dx, row + d.dy, colour);
      if (i < 24) {
        inner[PatInnerWord(i)] |= cell << PatInnerBase(i);
      } else if (i < 48) {
        for (int set = 0; set < 3; ++set) {
          if (!(cell & (4u >> set))) continue;
          PatBit b = PatRingBit(i - 24, set);
          outer[b.word] |= 1u << b.bit;
        }
      } else {
        int c = col + d.dx;
        int r = row + d.dy;
        if (c < 1 || c > n || r < 1 || r > n) inner[2] |= 1u << (15 - (i - 48));
      }
    }
    for (int k = 0; k < 3; ++k) ASSERT_EQ(w.inner[k], inner[k]) << "inner " << k << " o" << o;
    PatternOuterRing();
    for (int k = 0; k < 3; ++k) ASSERT_EQ(w.outer[k], outer[k]) << "outer " << k << " o" << o;
  }

  // Sets up a test board, turned by orientation o and, for white, with the
  // colours exchanged; returns the turned point of a vertex.
  void SetupTurned(const PatternTestPosition& t, int o, bool swap) {
    NewBoard(t.size);
    for (int r = 0; r < t.size; ++r) {
      for (int c = 0; c < t.size; ++c) {
        char ch = t.rows[r][c];
        if (ch == '.') continue;
        bool black = (ch == 'X') != swap;
        uint16_t p = TurnedPoint(t.size, c + 1, t.size - r, o);
        ASSERT_EQ(BoardTryMove(p, black ? kGoBlack : kGoWhite), p) << "line " << t.line;
      }
    }
  }

  uint16_t TurnedPoint(int size, int col, int row, int o) {
    // Doubled coordinates keep the centre of an even board whole.
    PatOffset d = Turn({static_cast<int8_t>(2 * col - size - 1), static_cast<int8_t>(2 * row - size - 1)}, o);
    return P((d.dx + size + 1) / 2, (d.dy + size + 1) / 2);
  }

  uint16_t TurnedVertex(const PatternTestPosition& t, const std::string& v, int o) {
    int p = PatternVertexPoint(v, t.size);
    return TurnedPoint(t.size, (p - 1) % 19 + 1, (p - 1) / 19 + 1, o);
  }
};

// ---- Windows ----

TEST_F(GoPatterns, WindowFromLineCodesEqualsANaiveRead) {
  std::mt19937 rng(2828);
  for (int size : {9, 13, 19, 5}) {
    NewBoard(size);
    for (int round = 0; round < 4; ++round) {
      for (int k = 0; k < size * size / 3; ++k) {
        uint16_t p = P(1 + rng() % size, 1 + rng() % size);
        BoardTryMove(p, rng() % 2 ? kGoBlack : kGoWhite);
      }
      for (int k = 0; k < 5; ++k) BoardUndoMove();  // line codes follow take-backs too
      for (int col = 1; col <= size; ++col) {
        for (int row = 1; row <= size; ++row) {
          for (int o = 1; o <= 8; ++o) {
            ExpectWindowIsNaive(P(col, row), o, kGoBlack);
            ExpectWindowIsNaive(P(col, row), o, kGoWhite);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// The anchors around a point carry the selector toward each: what
// PatternSelectorFor gives from the point, on every board size and edge.
TEST_F(GoPatterns, AnchorsAroundAPointCarryTheSelectorsTowardThem) {
  std::mt19937 rng(8383);
  int anchors = 0;
  for (int size : {5, 9, 19}) {
    NewBoard(size);
    for (int k = 0; k < size * size / 3; ++k) {
      BoardTryMove(P(1 + static_cast<int>(rng() % size), 1 + static_cast<int>(rng() % size)), SideToMove());
    }
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if (!PointOnBoard(p)) continue;
      uint16_t list[8];
      CandListPush(list, 6);
      AnchorAddNeighbours(p);
      CandListPop();
      std::vector<uint16_t> expected{0};
      for (uint16_t m : {0x000f, 0x0f00, 0x00f0, 0xf000}) {
        const uint16_t n = PointStep(p, m);
        if (n == 0 || !PointOnBoard(n) || (S().points[n] & kPwColour)) continue;
        expected.push_back(static_cast<uint16_t>(n | PatternSelectorFor(p, n, 0) << 9));
        ++expected[0];
      }
      std::vector<uint16_t> got(list, list + 1 + list[0]);
      std::sort(got.begin() + 1, got.end());
      std::sort(expected.begin() + 1, expected.end());
      ASSERT_EQ(got, expected) << "size " << size << " point " << p;
      anchors += list[0];
    }
  }
  EXPECT_GT(anchors, 300);
}

// The line codes are written for the points moves changed only when a
// window is built: matching every class after moves, take-backs, stones of
// a look-ahead and trial stones taken back finds what it finds with every
// code written afresh from the position.
TEST_F(GoPatterns, MatchesAfterMovesAndTrialStonesReadTheCodesOfThePosition) {
  std::mt19937 rng(6161);
  static uint16_t list[kGoPointCount + 2];
  auto matchAll = [&](int cls, uint32_t colour) {
    CandListPush(list, kGoPointCount + 1);
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if (PointOnBoard(p)) AnchorAdd(p, 0);
    }
    PatternMatchClass(cls, colour, 0);
    CandListPop();
    return std::vector<uint16_t>(list, list + 1 + list[0]);
  };
  int found = 0;
  for (int size : {9, 19}) {
    for (int round = 0; round < 3; ++round) {
      NewBoard(size);
      auto random = [&] { return P(1 + static_cast<int>(rng() % size), 1 + static_cast<int>(rng() % size)); };
      for (int k = 0; k < size * size / (2 + round); ++k) BoardTryMove(random(), rng() % 2 ? kGoBlack : kGoWhite);
      for (int k = 0; k < 3; ++k) BoardUndoMove();
      LookaheadEnter();
      for (int k = 0; k < 3; ++k) BoardTryMove(random(), SideToMove());
      for (int k = 0; k < 20; ++k) TryMoveLibs(random(), rng() % 2 ? kGoBlack : kGoWhite);
      for (int cls = 1; cls < kPatternClassCount; cls += 1 + round) {
        for (uint32_t colour : {kGoBlack, kGoWhite}) {
          const std::vector<uint16_t> pending = matchAll(cls, colour);
          // Trial stones taken back again, then every code afresh.
          for (int k = 0; k < 5; ++k) TryMoveLibs(random(), colour);
          for (uint16_t p = 1; p <= S().lastPoint; ++p) {
            if (!PointOnBoard(p)) continue;
            S().lineCodeRow[p] = LineCodeRow(p);
            S().lineCodeColumn[p] = LineCodeColumn(p);
          }
          EXPECT_EQ(pending, matchAll(cls, colour)) << "size " << size << " class " << cls;
          found += pending[0];
          // And taken back unwritten: the next match must not read them so.
          const uint16_t q = random();
          if (BoardTryMove(q, colour) != kGoNoPoint) {
            const std::vector<uint16_t> withStone = matchAll(cls, colour);
            BoardUndoMove();
            EXPECT_EQ(pending, matchAll(cls, colour)) << "size " << size << " class " << cls << " after " << q;
            BoardTryMove(q, colour);
            EXPECT_EQ(withStone, matchAll(cls, colour)) << "size " << size << " class " << cls << " with " << q;
            BoardUndoMove();
          }
        }
      }
      LookaheadLeave();
    }
  }
  EXPECT_GT(found, 1000);
}

// A window turned away for a class must fit none of the class's records on
// its inner cells; one kept must be the whole window.
TEST_F(GoPatterns, WindowsTurnedAwayForAClassFitNoneOfItsRecords) {
  std::mt19937 rng(4545);
  int turnedAway = 0;
  for (int size : {9, 19}) {
    for (int round = 0; round < 3; ++round) {
      NewBoard(size);
      for (int k = 0; k < size * size / (2 + round); ++k) {
        BoardTryMove(P(1 + rng() % size, 1 + rng() % size), rng() % 2 ? kGoBlack : kGoWhite);
      }
      for (int cls = 1; cls < kPatternClassCount; ++cls) {
        for (int k = 0; k < 6; ++k) {
          uint16_t a = P(1 + rng() % size, 1 + rng() % size);
          for (uint32_t colour : {kGoBlack, kGoWhite}) {
            S().patColour = colour;
            for (int o = 1; o <= 8; ++o) {
              PatternWindow full{};
              PatternWindowBuild(&full, a, o);
              PatternWindow w{};
              if (PatternWindowBuildForClass(&w, a, o, cls)) {
                for (int i = 0; i < 3; ++i) ASSERT_EQ(w.inner[i], full.inner[i]);
                continue;
              }
              ++turnedAway;
              for (const PatternRecord* r = PatternClassTable[cls]; r && r->header; ++r) {
                ASSERT_TRUE((r->inner0 & full.inner[0]) | (r->inner1 & full.inner[1]) |
                            (r->inner2 & full.inner[2]))
                    << "class " << cls << " anchor " << a << " o" << o;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(turnedAway, 0);
}

// The records a window is turned away by follow a database put in place,
// also one put again at the same address with other contents.
TEST_F(GoPatterns, WindowsTurnedAwayFollowTheDatabaseInPlace) {
  NewBoard(9);
  static PatternRecord cls1[2] = {};
  static const PatternRecord* table[kPatternClassCount] = {};
  table[1] = cls1;
  cls1[0].header = 0x80000040u;
  cls1[0].inner0 = ~0u;  // forbids every cell state
  cls1[0].inner1 = ~0u;
  cls1[0].inner2 = ~0u;
  PatternDatabaseOverride(table);
  S().patColour = kGoBlack;
  PatternWindow w{};
  EXPECT_FALSE(PatternWindowBuildForClass(&w, P(5, 5), 1, 1));
  cls1[0].inner0 = cls1[0].inner1 = cls1[0].inner2 = 0;  // forbids nothing
  PatternDatabaseOverride(table);
  EXPECT_TRUE(PatternWindowBuildForClass(&w, P(5, 5), 1, 1));
  PatternDatabaseOverride(nullptr);
}

// A stone put on a point for a look at the position (not a move) must be seen
// by every window around it, inner cells included; taking it off leaves the
// board exactly as it was.
TEST_F(GoPatterns, AStonePutOnForALookIsSeenByTheWindowsAndLeavesNoTrace) {
  NewBoard(9);
  Setup({".........", ".........", "...XO....", "...OX....", ".........", ".........", ".........",
         ".........", "........."});
  const std::vector<uint32_t> points(S().points, S().points + kGoPointCount);
  PatternCodesFlush();
  const std::vector<uint16_t> rows(S().lineCodeRow, S().lineCodeRow + kGoPointCount);
  const std::vector<uint16_t> columns(S().lineCodeColumn, S().lineCodeColumn + kGoPointCount);
  struct Case {
    const char* name;
    uint16_t p;
    uint32_t colour;
  };
  for (Case c : {Case{"next to stones", P(6, 6), kGoBlack}, Case{"in the open", P(5, 3), kGoWhite},
                 Case{"on the edge", P(9, 4), kGoBlack}, Case{"in the corner", P(1, 1), kGoWhite}}) {
    SCOPED_TRACE(c.name);
    PointColourAdd(c.p, c.colour);
    int col = S().columnOf[c.p];
    int row = S().rowOf[c.p];
    for (int dc = -3; dc <= 3; ++dc) {
      for (int dr = -3; dr <= 3; ++dr) {
        if (col + dc < 1 || col + dc > 9 || row + dr < 1 || row + dr > 9) continue;
        for (int o = 1; o <= 8; ++o) {
          ExpectWindowIsNaive(P(col + dc, row + dr), o, kGoBlack);
          ExpectWindowIsNaive(P(col + dc, row + dr), o, kGoWhite);
          if (HasFatalFailure()) return;
        }
      }
    }
    PointColourRemove(c.p, c.colour);
    PatternCodesFlush();
    EXPECT_TRUE(std::equal(points.begin(), points.end(), S().points));
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), S().lineCodeRow));
    EXPECT_TRUE(std::equal(columns.begin(), columns.end(), S().lineCodeColumn));
  }
}

TEST_F(GoPatterns, CellPointsFollowTheOrientation) {
  NewBoard(19);
  S().patColour = kGoBlack;
  PatternWindow w{};
  struct Case {
    int o, entry;
    uint16_t want;
  };
  // Entry 4 is (0,1); entry 0 is (-1,0).
  for (Case c : {Case{1, 4, P(10, 11)}, Case{2, 4, P(10, 9)}, Case{5, 4, P(11, 10)},
                 Case{7, 4, P(9, 10)}, Case{3, 0, P(11, 10)}, Case{6, 0, P(10, 9)}}) {
    PatternWindowBuild(&w, P(10, 10), c.o);
    EXPECT_EQ(PatternCellPoint(c.entry), c.want) << c.o;
  }
  PatternWindowBuild(&w, P(1, 1), 1);
  EXPECT_EQ(PatternCellPoint(0), 1);  // off the grid
}

// ---- The authored base ----

TEST_F(GoPatterns, TheBuiltDatabaseIsTheCompiledSource) {
  PatternSource src;
  std::string error;
  ASSERT_TRUE(PatternCompile(PatternSourceText(), &src, &error)) << error;
  for (int c = 0; c < kPatternClassCount; ++c) {
    const PatternRecord* built = PatternClassTable[c];
    size_t n = src.classes[c].size();
    if (n == 0) {
      EXPECT_TRUE(built == nullptr || built->header == 0) << c;
      continue;
    }
    ASSERT_NE(built, nullptr) << c;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(std::memcmp(&built[i], &src.classes[c][i], sizeof(PatternRecord)), 0) << c << ":" << i;
    }
    EXPECT_EQ(built[n].header, 0u);
    // Every record has a position it fits and one it does not.
    for (size_t i = 0; i < n; ++i) {
      int fits = 0, breaks = 0;
      for (const PatternTestPosition& t : src.tests) {
        if (t.cls != c || t.record != static_cast<int>(i)) continue;
        (t.breaks ? breaks : fits)++;
      }
      EXPECT_GT(fits, 0) << "class " << c << " record " << i;
      EXPECT_GT(breaks, 0) << "class " << c << " record " << i;
    }
  }
  EXPECT_TRUE(src.classes[42].empty());
}

TEST_F(GoPatterns, EveryRecordFitsItsTestPositionsOnly) {
  PatternSource src;
  std::string error;
  ASSERT_TRUE(PatternCompile(PatternSourceText(), &src, &error)) << error;
  for (const PatternTestPosition& t : src.tests) {
    const PatternRecord& rec = src.classes[t.cls][t.record];
    for (int o = 1; o <= 8; ++o) {
      for (bool swap : {false, true}) {
        SetupTurned(t, o, swap);
        if (HasFatalFailure()) return;
        S().patColour = swap ? kGoWhite : kGoBlack;
        S().patParamValue = static_cast<uint16_t>(t.param);
        S().patParamFlags = static_cast<uint16_t>(t.flags);
        PatternWindow w{};
        PatternWindowBuild(&w, TurnedVertex(t, t.anchor, o), o);
        bool fits = PatternRecordFits(rec);
        bool want = !t.breaks && t.orientations.find(static_cast<char>('0' + o)) != std::string::npos;
        ASSERT_EQ(fits, want) << "line " << t.line << " orientation " << o << (swap ? " white" : " black");
        if (!fits || t.expect == "fits") continue;
        int pos = rec.header & 63;
        uint16_t named = pos == 0 ? w.anchor : PatternCellPoint(pos - 1);
        ASSERT_EQ(named, TurnedVertex(t, t.expect, o)) << "line " << t.line << " orientation " << o;
      }
    }
  }
}

TEST_F(GoPatterns, RecordsGivenAsExamplesCompileToTheirWords) {
  PatternSource src;
  std::string error;
  ASSERT_TRUE(PatternCompile(PatternSourceText(), &src, &error)) << error;
  // Class 4: anchor, value 1, no outer test; (0,1) and (0,2) empty, (0,-1)
  // the other colour; probes (0,1), (0,2), (0,-1).
  const PatternRecord& push = src.classes[4][0];
  EXPECT_EQ(push.header, 0x80000040u);
  EXPECT_EQ(push.inner0, 6u << 14);
  EXPECT_EQ(push.inner1, 5u << 29 | 6u << 14);
  EXPECT_EQ(push.inner2, 0xc200u);
  EXPECT_EQ(push.outer2, 0u);
  // Class 6: control, value 14, position 9; (0,-1) not own, probe (0,-1).
  const PatternRecord& guard = src.classes[6][0];
  EXPECT_EQ(guard.header, 0x80000000u | kPatControl | 14u << 6 | 9u);
  EXPECT_EQ(guard.inner1, 4u << 29);
  EXPECT_EQ(guard.inner2, 0x0200u);
  // Class 11: the veto (value 15, position 0, cell 0 operation 29) and the
  // capture (value 13, cell 9 operation 1).
  EXPECT_EQ(src.classes[11][0].header & 0x7fffffffu, kPatControl | 15u << 6);
  EXPECT_EQ(src.classes[11][0].outer2 & 0xfff, 29u << 6 | 0u);
  EXPECT_EQ(src.classes[11][1].header, 0x80000000u | 13u << 6);
  EXPECT_EQ(src.classes[11][1].outer2, 1u << 6 | 9u);
}

// ---- The compiler ----

TEST_F(GoPatterns, DecompiledClassesCompileToTheSameRecords) {
  PatternSource src;
  std::string error;
  ASSERT_TRUE(PatternCompile(PatternSourceText(), &src, &error)) << error;
  for (int c = 1; c < kPatternClassCount; ++c) {
    if (src.classes[c].empty()) continue;
    std::string text = PatternDecompileClass(c, src.classes[c]);
    PatternSource again;
    ASSERT_TRUE(PatternCompile(text, &again, &error)) << error << "\n" << text;
    ASSERT_EQ(again.classes[c].size(), src.classes[c].size()) << text;
    for (size_t i = 0; i < src.classes[c].size(); ++i) {
      EXPECT_EQ(std::memcmp(&again.classes[c][i], &src.classes[c][i], sizeof(PatternRecord)), 0)
          << "class " << c << " record " << i << "\n" << text;
    }
  }
}

const char* kDiagram =
    "  diagram\n"
    "    ? ? ? ? ? ? ?\n    ? ? ? ? ? ? ?\n    ? ? ? . ? ? ?\n    ? ? ? @ ? ? ?\n"
    "    ? ? ? O ? ? ?\n    ? ? ? ? ? ? ?\n    ? ? ? ? ? ? ?\n";

TEST_F(GoPatterns, CompilerRefusesFaultySources) {
  struct Case {
    std::string text;
    const char* message;
  };
  std::string d = kDiagram;
  const Case cases[] = {
      {"pattern \"x\"\n  value 1\n" + d, "line 1: a record before any class"},
      {"class 102\n", "line 1: class 1..101"},
      {"class 42\npattern \"x\"\n  value 1\n" + d, "class 42 holds no records"},
      {"class 5\npattern \"x\"\n" + d, "a pattern needs a value"},
      {"class 5\npattern \"x\"\n  value 32\n" + d, "line 3: value 0..31"},
      {"class 5\npattern \"x\"\n  value 1\n  if 0,1 bogus\n" + d, "unknown operation bogus"},
      {"class 5\npattern \"x\"\n  value 1\n  if 3,3 libs<=1\n" + d, "cannot be tested"},
      {"class 5\npattern \"x\"\n  value 1\n  at 5,0\n" + d, "at anchor or at dx,dy"},
      {"class 5\npattern \"x\"\n  value 1\n  diagram\n    ? ? ?\n", "a diagram row has 7 cells"},
      {"class 5\npattern \"x\"\n  value 1\n  diagram\n    ? ? ? Z ? ? ?\n",
       "unknown diagram symbol Z"},
      {"class 5\nveto \"x\"\n  value 3\n" + d, "a veto's value is 15"},
      {"class 5\nguard \"x\"\n" + d + "begin\n", "a guard's block is not closed"},
      {"class 5\nguard \"x\"\n" + d + "begin\nend\n", "a guard's block is empty"},
      {"class 5\nend\n", "end without a guard"},
      {"class 5\npattern \"x\"\n  value 1\n" + d + "  test 5 Z9 C3\n", "no such point Z9"},
      {"class 5\npattern \"x\"\n  value 1\n" + d + "  test 3 B2 B2\n    . . .\n", "too few rows"},
      {"class 5\npattern x\n", "reason in quotes"},
  };
  for (const Case& c : cases) {
    PatternSource src;
    std::string error;
    EXPECT_FALSE(PatternCompile(c.text, &src, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error << " / wanted " << c.message;
  }
  // Guard counts come from the block, nested blocks included.
  std::string nested = "class 5\nguard \"g\"\n" + d + "begin\n  pattern \"a\"\n  value 1\n" + d +
                       "  guard \"h\"\n" + d + "  begin\n  pattern \"b\"\n  value 2\n" + d +
                       "  end\nend\npattern \"c\"\n  value 3\n" + d;
  PatternSource src;
  std::string error;
  ASSERT_TRUE(PatternCompile(nested, &src, &error)) << error;
  ASSERT_EQ(src.classes[5].size(), 5u);
  EXPECT_EQ(src.classes[5][0].header & 63, 4u);  // skips a, h, b
  EXPECT_EQ(src.classes[5][2].header & 63, 2u);  // skips b
}

// ---- Matching ----

class GoMatcher : public GoPatterns {
 protected:
  void Use(const std::string& text) {
    std::string error;
    ASSERT_TRUE(PatternCompile(text, &src_, &error)) << error;
    db_ = std::make_unique<PatternDatabase>(src_);
    PatternDatabaseOverride(db_->table);
  }
  static std::string Record(const std::string& head, const std::string& body,
                            const std::string& cells) {
    // cells: the 7 rows of the diagram separated by blanks.
    std::string s = head + "\n" + body + "  diagram\n";
    std::istringstream in(cells);
    for (std::string row; in >> row;) s += "    " + row + "\n";
    return s;
  }
  PatternSource src_;
  std::unique_ptr<PatternDatabase> db_;
};

constexpr const char* kAhead = "??????? ??????? ???.??? ???@??? ??????? ??????? ???????";
constexpr const char* kBehindEmpty = "??????? ??????? ??????? ???@??? ???.??? ??????? ???????";
constexpr const char* kAheadOther = "??????? ??????? ???.??? ???@??? ???O??? ??????? ???????";

TEST_F(GoMatcher, FirstFitEndsOnlyItsOrientation) {
  Use("class 5\n" + Record("pattern \"ahead\"", "  value 3\n  at 0,1\n", kAhead) +
      Record("pattern \"never reached\"", "  value 9\n  at 0,1\n", kAhead));
  NewBoard(9);
  PointListOf<20> out{};
  EXPECT_NE(PatternMatchAtPoint(P(5, 5), 5, kGoBlack, 0, out, 21), 0);
  ASSERT_EQ(out[0], 4);  // the four neighbours, each from its first record only
  for (int i = 1; i <= 4; ++i) EXPECT_EQ((out[i] >> 10) & 31, 3);
  EXPECT_EQ(out[1] & 0x1ff, P(4, 5));  // orientation 8 comes first: (0,1) is to the left
  // One orientation alone.
  EXPECT_EQ(PatternMatchAtPoint(static_cast<uint16_t>(P(5, 5) | 5 << 9), 5, kGoBlack, 0, out, 21) &
                0x1ff,
            P(6, 5));
  EXPECT_EQ(out[0], 1);
}

TEST_F(GoMatcher, VetoesModesAndMerging) {
  // Class 5 proposes; class 47's values are OR-ed.
  std::string propose = Record("pattern \"p\"", "  value 7\n", kAheadOther) +
                        Record("pattern \"q\"", "  value 12\n  at 0,1\n", kAheadOther);
  Use("class 5\n" + Record("veto \"v\"", "  at 0,1\n  if anchor libs<=0\n", kAhead) + propose +
      "class 9\n" + Record("veto \"w\"", "  at 0,1\n", kAhead) +
      Record("pattern \"r\"", "  value 12\n  at 0,1\n", kAhead) +
      Record("pattern \"s\"", "  value 15\n  at 0,1\n", kAhead) +
      "class 47\n" + Record("pattern \"a\"", "  value 2\n", kAhead) +
      Record("pattern \"b\"", "  value 8\n", kAheadOther));
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....X....", "....O....",
         ".........", ".........", "........."});
  // Black at (5,5) is the anchor: the veto's condition reads the anchor as a
  // stone with liberties, so it never fires; both proposals survive.
  PointListOf<20> out{};
  PatternMatchAtPoint(static_cast<uint16_t>(P(5, 5) | 1 << 9), 5, kGoBlack, 0, out, 21);
  ASSERT_EQ(out[0], 1);  // the first proposal ends the scan (flags 1)
  EXPECT_EQ(out[1], P(5, 5) | 7 << 10 | 0x8000);
  // A veto at a point removes later proposals below 15 there; a value-15
  // proposal survives it.
  PatternMatchAtPoint(static_cast<uint16_t>(P(5, 5) | 1 << 9), 9, kGoBlack, 0, out, 21);
  ASSERT_EQ(out[0], 1);  // value 12 was excluded; value 15 replaced the veto
  EXPECT_EQ(out[1], P(5, 6) | 15 << 10 | 0x8000);
  // OR-ed values.
  uint16_t r = PatternMatchAtPoint(static_cast<uint16_t>(P(5, 5) | 1 << 9), 47, kGoBlack, 0, out, 21);
  EXPECT_EQ((r >> 10) & 31, 10);
  // White sees the exchanged position as black sees this one.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "....O....", "....X....",
         ".........", ".........", "........."});
  r = PatternMatchAtPoint(static_cast<uint16_t>(P(5, 5) | 1 << 9), 47, kGoWhite, 0, out, 21);
  EXPECT_EQ((r >> 10) & 31, 10);
}

TEST_F(GoMatcher, GuardsStopsAndEmptyClasses) {
  std::string inner = Record("pattern \"inside\"", "  value 4\n  at 0,1\n", kAhead);
  Use("class 5\n" + Record("guard \"g\"", "  value 1\n", kAheadOther) + "begin\n" + inner +
      "end\n" + Record("pattern \"after\"", "  value 6\n  at 0,1\n", kAhead) + "class 9\n" +
      Record("stop \"s\"", "", kAheadOther) + Record("pattern \"after\"", "  value 6\n  at 0,1\n",
                                                     kAhead));
  NewBoard(9);
  PointListOf<20> out{};
  uint16_t a = static_cast<uint16_t>(P(5, 5) | 1 << 9);
  EXPECT_EQ((PatternMatchAtPoint(a, 5, kGoBlack, 0, out, 21) >> 10) & 31, 4);  // no guard fit
  EXPECT_NE(PatternMatchAtPoint(a, 9, kGoBlack, 0, out, 21), 0);
  Setup({".........", ".........", ".........", ".........", ".........", "....O....",
         ".........", ".........", "........."});
  EXPECT_EQ((PatternMatchAtPoint(a, 5, kGoBlack, 0, out, 21) >> 10) & 31, 6);  // block skipped
  EXPECT_EQ(PatternMatchAtPoint(a, 9, kGoBlack, 0, out, 21), 0);  // stopped
  // Classes without records and class 42 give an empty list and 0.
  for (int cls : {42, 3, 0, 101}) {
    EXPECT_EQ(PatternMatchAtPoint(a, cls, kGoBlack, 0, out, 21), 0) << cls;
    EXPECT_EQ(out[0], 0) << cls;
  }
}

TEST_F(GoMatcher, SelfAtariScreenAndForbiddenMoves) {
  // Class 7 screens proposals where an own stone would be in atari.
  Use("class 7\n" + Record("pattern \"p\"", "  value 5\n", kBehindEmpty) + "class 5\n" +
      Record("pattern \"p\"", "  value 5\n", kBehindEmpty));
  NewBoard(9);
  Setup({".........", ".........", ".........", "....O....", "...O.O...", ".........",
         ".........", ".........", "........."});
  PointListOf<20> out{};
  uint16_t a = static_cast<uint16_t>(P(5, 5) | 1 << 9);
  EXPECT_EQ(PatternMatchAtPoint(a, 7, kGoBlack, 0, out, 21), 0);  // (5,5) is self-atari for black
  EXPECT_NE(PatternMatchAtPoint(a, 5, kGoBlack, 0, out, 21), 0);
  // A forbidden point is skipped while the history count matches.
  ListInitOne(P(5, 5), S().candForbidden);
  S().candForbiddenMove = static_cast<uint16_t>(HistoryCount());
  EXPECT_EQ(PatternMatchAtPoint(a, 5, kGoBlack, 0, out, 21), 0);
  BoardTryMove(P(1, 1), kGoBlack);
  EXPECT_NE(PatternMatchAtPoint(a, 5, kGoBlack, 0, out, 21), 0);
}

void SeedTwo() {
  AnchorAdd(P(5, 5), 1);
  AnchorAdd(P(3, 3), 1);
}

TEST_F(GoMatcher, SeededMatchingAndModes) {
  Use("class 5\n" + Record("pattern \"p\"", "  value 5\n  if anchor first-line\n", kAhead) +
      Record("pattern \"q\"", "  value 9\n  if anchor not-first-line\n", kAhead));
  NewBoard(9);
  PointListOf<20> out{};
  PatternMatchWith(5, kGoBlack, 0, out, 21, SeedTwo);
  EXPECT_EQ(out[0], 2);
  PatternMatchWith(5, kGoBlack, 1, out, 21, [] {
    AnchorAdd(P(5, 1), 1);
    AnchorAdd(P(5, 5), 1);
    AnchorAdd(P(3, 1), 1);
  });
  ASSERT_EQ(out[0], 1);
  EXPECT_EQ(out[1] & 0x1ff, P(5, 5));
}

// ---- Conditions ----

TEST_F(GoMatcher, Conditions) {
  NewBoard(9);
  Setup({".........", ".........", ".........", "...XO....", "...X.O...", "....OX...",
         ".........", ".........", "X........"});
  S().patColour = kGoBlack;
  PatternWindow w{};
  auto cond = [](int entry, int op) { return static_cast<uint32_t>(op << 6 | entry); };
  // Anchor (5,5) in orientation 1: entry 0 (-1,0) black (4,5), entry 2 (1,0)
  // white (6,5), entry 4 (0,1) white (5,6), entry 9 (0,-1) white (5,4).
  PatternWindowBuild(&w, P(5, 5), 1);
  struct Case {
    uint32_t c;
    bool want;
  };
  const Case cases[] = {
      // (4,5)-(4,6) has 5 liberties, (6,5) has 3.
      {cond(0, 4), false},   {cond(0, 8), true},   {cond(0, 7), true},   {cond(2, 3), true},
      {cond(2, 1), false},   {cond(2, 7), false},  {cond(46, 4), false},  // the anchor is empty
      {cond(46, 10), false},  // black there joins (4,5) with 4 liberties
      {cond(46, 15), false},  // white there joins three stones
      {cond(0, 12), true},   {cond(0, 11), false},
      {cond(46, 28), false}, {cond(0, 29), false},  {cond(2, 29), true},
      {cond(46, 24), false}, {cond(46, 16), true},  {cond(46, 14), true},
      {cond(46, 22), false}, {cond(46, 20), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatternConditionHolds(c.c), c.want) << "op " << (c.c >> 6) << " cell " << (c.c & 63);
  }
  // Parameter tests.
  S().patParamValue = 7;
  S().patParamFlags = 6;
  EXPECT_TRUE(PatternConditionHolds(7 << 6 | 39));
  EXPECT_FALSE(PatternConditionHolds(6 << 6 | 39));
  EXPECT_TRUE(PatternConditionHolds(2 << 6 | 34));
  EXPECT_FALSE(PatternConditionHolds(3 << 6 | 34));
  EXPECT_TRUE(PatternConditionHolds(cond(2, 32)));
  EXPECT_EQ(S().patParamValue, P(6, 5));
  // Area marks of each colour.
  S().points[P(5, 5)] |= kPwBlackTerritory;
  EXPECT_TRUE(PatternConditionHolds(cond(46, 18)));
  EXPECT_FALSE(PatternConditionHolds(cond(46, 19)));
  EXPECT_FALSE(PatternConditionHolds(cond(46, 16)));
  S().patColour = kGoWhite;
  EXPECT_TRUE(PatternConditionHolds(cond(46, 19)));
  S().points[P(5, 5)] &= ~kPwBlackTerritory;
  S().patColour = kGoBlack;
  // 31 moves the anchor to a short string; 25 to the liberty of a string in atari.
  EXPECT_TRUE(PatternConditionHolds(cond(2, 31)));
  EXPECT_EQ(w.anchor, P(6, 5));
  PatternRecord rec{kPatNoOuter | 1u << 6, 0, 0, 0, 0, 0, cond(46, 24)};
  EXPECT_FALSE(PatternRecordFits(rec));
  EXPECT_EQ(w.anchor, P(5, 5));  // a record that fails leaves the anchor home
  // Strings in atari next to a cell, and connections.
  NewBoard(9);
  Setup({".........", ".........", ".........", ".........", "...XOX...", "...OX....",
         "....X....", ".........", "........."});
  S().patColour = kGoBlack;
  PatternWindowBuild(&w, P(5, 7), 2);  // looking down: (0,1) is (5,6)
  EXPECT_FALSE(PatternConditionHolds(cond(4, 33)));  // (5,5) white, in atari beside (5,6)
  EXPECT_TRUE(PatternConditionHolds(cond(4, 26)));
  EXPECT_TRUE(PatternConditionHolds(cond(14, 25)));  // (0,2) is (5,5)
  EXPECT_EQ(w.anchor, P(5, 6));
  PatternWindowBuild(&w, P(6, 3), 1);
  EXPECT_TRUE(PatternConditionHolds(cond(4, 28)));  // (6,4) touches (5,4) and (6,5)
  EXPECT_FALSE(PatternConditionHolds(cond(0, 28)));
}

}  // namespace
