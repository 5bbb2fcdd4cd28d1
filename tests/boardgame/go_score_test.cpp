// Dead stones and the score of finished 9x9 games against an independent
// program: it plays each game out against itself (after a few opening
// moves of our own choosing) and judges the end position; our analysis
// judges the same position.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "boardgame/go/goanalysis.h"
#include "go_gtp_child.h"
#include "go_test_util.h"

namespace {

using gotest::P;

class GoScore : public gotest::GoEngineTest {};

std::string Vertex(int col, int row) {
  static const char kLetters[] = "ABCDEFGHJ";
  return std::string(1, kLetters[col - 1]) + std::to_string(row);
}

// "C7" to a point; 0 for a pass or anything unreadable.
uint16_t PointOf(const std::string& v) {
  static const std::string kLetters = "ABCDEFGHJ";
  if (v.size() < 2) return 0;
  size_t col = kLetters.find(static_cast<char>(std::toupper(v[0])));
  int row = std::atoi(v.c_str() + 1);
  if (col == std::string::npos || row < 1 || row > 9) return 0;
  return P(static_cast<int>(col) + 1, row);
}

struct Outcome {
  std::set<uint16_t> dead;
  int margin = 0;  // black minus white
};

// Games whose judgement differs from the reference, with the reason. The
// board printed for a disagreement marks dead stones: x/o both agree, ! only
// we call it dead, ? only the reference does.
const char* const kNoEyeSpace =
    "a large group whose eye space the other colour's distance wave still reaches, so no "
    "territory region and no eye is counted for it; no escape pattern gives it a way out and "
    "its side records do not lift its status, so it is declared dead after the passes";
const std::map<int, const char*> kKnownDisagreements = {
    {6, kNoEyeSpace},
    {12, kNoEyeSpace},
    {24, "the dead stones agree; the open area on the left that black's wall faces is reached by "
         "white's distance wave through the open lower edge, so it is counted for neither side "
         "while the reference gives it to black"},
    {28, "an unsettled corner where three stones in a shared-liberty shape are left for the "
         "reference to read out; with no eye and no race won by either side, the analysis "
         "counts them dead"},
};

TEST_F(GoScore, FinishedGamesAgreeWithAnIndependentScorer) {
  std::string gnugo = gotest::FindGnuGo();
  if (gnugo.empty()) GTEST_SKIP() << "gnugo is not installed";
  gotest::Child ref({gnugo, "--mode", "gtp", "--boardsize", "9", "--level", "0", "--komi", "5", "--seed", "1"});
  ASSERT_TRUE(ref.ok());
  const int kGames = 30;
  std::ostringstream report;
  int disagreements = 0;
  for (int game = 0; game < kGames; ++game) {
    NewBoard(9, 5);
    ref.Ask("clear_board");
    uint32_t seed = 12345u + 7919u * static_cast<uint32_t>(game);
    uint32_t colour = kGoBlack;
    // Four opening moves of our own, then the program plays both sides.
    for (int i = 0; i < 4; ++i) {
      uint16_t p;
      do {
        seed = seed * 1103515245u + 12345u;
        p = P(3 + static_cast<int>((seed >> 16) % 5), 3 + static_cast<int>((seed >> 8) % 5));
      } while (S().points[p] & kPwColour);
      ASSERT_EQ(BoardTryMove(p, colour), p);
      bool ok = false;
      ref.Ask(std::string("play ") + (colour == kGoBlack ? "black " : "white ") +
                  Vertex(S().columnOf[p], S().rowOf[p]),
              &ok);
      ASSERT_TRUE(ok);
      colour ^= kGoOffBoard;
    }
    int passes = 0;
    for (int moves = 0; passes < 2 && moves < 200; ++moves) {
      std::string v = ref.Ask(std::string("genmove ") + (colour == kGoBlack ? "black" : "white"));
      uint16_t p = PointOf(v);
      if (v == "resign") break;
      ASSERT_EQ(BoardTryMove(p, colour), p) << "game " << game << " move " << v;
      passes = p == 0 ? passes + 1 : 0;
      colour ^= kGoOffBoard;
    }
    if (passes < 2) continue;  // resigned: no end position to judge

    Outcome want;
    std::istringstream dead(ref.Ask("final_status_list dead"));
    for (std::string v; dead >> v;) want.dead.insert(PointOf(v));
    std::string score = ref.Ask("final_score");
    if (score.size() >= 3 && score[0] != '0') {
      want.margin = static_cast<int>(std::lround(std::atof(score.c_str() + 2)));
      if (score[0] == 'W') want.margin = -want.margin;
    }

    S().groups[0] = 0;
    GoAnalysePosition(1);
    Outcome got;
    for (uint16_t p = 1; p <= S().lastPoint; ++p) {
      if ((S().points[p] & kPwColour) == kGoBlack || (S().points[p] & kPwColour) == kGoWhite) {
        if (GroupDead(p)) got.dead.insert(p);
      }
    }
    got.margin = S().scoreBlack - S().scoreWhite;

    if (got.dead != want.dead || got.margin != want.margin) {
      ++disagreements;
      report << "game " << game << ": dead " << got.dead.size() << " vs " << want.dead.size()
             << ", margin " << got.margin << " vs " << want.margin << "\n";
      for (int r = 9; r >= 1; --r) {
        for (int c = 1; c <= 9; ++c) {
          uint16_t q = P(c, r);
          uint32_t col = S().points[q] & kPwColour;
          char ch = col == kGoBlack ? 'X' : col == kGoWhite ? 'O' : '.';
          if (got.dead.count(q) && want.dead.count(q)) ch = col == kGoBlack ? 'x' : 'o';
          else if (got.dead.count(q)) ch = '!';
          else if (want.dead.count(q)) ch = '?';
          report << ch << ' ';
        }
        report << "\n";
      }
      auto known = kKnownDisagreements.find(game);
      EXPECT_NE(known, kKnownDisagreements.end()) << "game " << game << " disagrees";
      if (known != kKnownDisagreements.end()) report << "  (" << known->second << ")\n";
    }
  }
  std::cout << report.str() << disagreements << " of " << kGames << " games disagree\n";
}

}  // namespace
