// Tactical reading: a problem set of our own checked against the reader and,
// when the reference program is installed, against its answers; the reading
// window and its regions; the status cache against uncached reading; the
// depth and pruning bounds.
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "boardgame/go/gocand.h"
#include "boardgame/go/gocapture.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gopatlang.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gotactics.h"
#include "go_gtp_child.h"
#include "go_test_util.h"

namespace {

using gotest::GoEngineTest;
using gotest::P;

// One problem: a board drawn from the top row, the target string, its
// status ('D' captured whoever moves first, 'C' captured by the attacker
// moving first and saved by the owner moving first, 'A' safe) and the
// attacker's key move ('-' when safe).
struct Problem {
  std::string name;
  int size;
  std::string target;
  char status;
  std::string key;
  std::vector<std::string> rows;
};

std::vector<Problem> ParseProblems(const std::string& text) {
  std::vector<Problem> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string first;
    ls >> first;
    if (first.find_first_not_of(".XO") == std::string::npos) {
      out.back().rows.push_back(first);
      continue;
    }
    Problem p;
    p.name = first;
    ls >> p.size >> p.target >> p.status >> p.key;
    out.push_back(p);
  }
  return out;
}

const char* const kColumns = "ABCDEFGHJKLMNOPQRST";

std::string Vertex(uint16_t p, int size) {
  if (p == 0 || p > 361) return "-";
  int col = (p - 1) % 19, row = (p - 1) / 19 + 1;
  (void)size;
  return std::string(1, kColumns[col]) + std::to_string(row);
}

class GoReading : public GoEngineTest {
 protected:
  void Load(const Problem& p) {
    NewBoard(p.size);
    std::vector<std::string> rows = p.rows;
    ASSERT_EQ(static_cast<int>(rows.size()), p.size) << p.name;
    Setup(rows);
  }
  uint16_t At(const std::string& v, int size) {
    return static_cast<uint16_t>(PatternVertexPoint(v, size));
  }
  // Status and the attacker's move as the reader gives them.
  void Read(uint16_t t, char* status, uint16_t* attack, uint16_t* defence) {
    uint32_t owner = PointColour(t);
    S().windowMinCol = 0;
    *attack = GoTacticalRead(0, t, owner ^ kGoOffBoard);
    bool captured = (S().readFlags & kReadOwnerLoses) != 0;
    S().windowMinCol = 0;
    *defence = GoTacticalRead(0, t, owner);
    bool saved = (S().readFlags & kReadOwnerWins) != 0;
    *status = !captured ? 'A' : saved ? 'C' : 'D';
  }
};

#include "go_reading_problems.inc"

TEST_F(GoReading, ProblemSetStatusAndKeyMoves) {
  std::vector<Problem> problems = ParseProblems(kProblems);
  ASSERT_GE(problems.size(), 60u);
  for (const Problem& p : problems) {
    Load(p);
    if (HasFatalFailure()) return;
    uint16_t t = At(p.target, p.size);
    ASSERT_NE(PointColour(t), 0u) << p.name;
    int before = HistoryCount();
    uint32_t word = S().points[t];
    char status;
    uint16_t attack, defence;
    Read(t, &status, &attack, &defence);
    EXPECT_EQ(status, p.status) << p.name << " attack " << Vertex(attack, p.size) << " defence " << Vertex(defence, p.size);
    if (p.key != "-" && status != 'A') {
      EXPECT_NE(p.key.find(Vertex(attack, p.size)), std::string::npos)
          << p.name << " attack " << Vertex(attack, p.size);
    }
    // Reading leaves the position as it found it.
    EXPECT_EQ(HistoryCount(), before) << p.name;
    EXPECT_EQ(S().points[t] & 0xff80, word & 0xff80) << p.name;  // string indexes may change
    EXPECT_EQ(S().readDepth, -1);
  }
}

TEST_F(GoReading, ProblemSetAgainstTheReferenceProgram) {
  std::string gnugo = gotest::FindGnuGo();
  if (gnugo.empty()) GTEST_SKIP() << "gnugo is not installed";
  gotest::Child ref({gnugo, "--mode", "gtp"});
  ASSERT_TRUE(ref.ok());
  // Problems where the two programs part, and why ours stands.
  const std::map<std::string, std::string> known = {
#include "go_reading_known.inc"
  };
  int disagreements = 0;
  for (const Problem& p : ParseProblems(kProblems)) {
    ref.Ask("boardsize " + std::to_string(p.size));
    ref.Ask("clear_board");
    for (int r = 0; r < p.size; ++r) {
      for (int c = 0; c < p.size; ++c) {
        char ch = p.rows[r][c];
        if (ch != 'X' && ch != 'O') continue;
        ref.Ask(std::string("play ") + (ch == 'X' ? "black " : "white ") + kColumns[c] +
                std::to_string(p.size - r));
      }
    }
    std::string attack = ref.Ask("attack " + p.target);
    std::string defend = ref.Ask("defend " + p.target);
    char theirs = attack.rfind("0", 0) == 0 ? 'A' : defend.rfind("0", 0) == 0 ? 'D' : 'C';
    std::string ladder = ref.Ask("ladder_attack " + p.target);
    if (theirs == p.status) continue;
    ++disagreements;
    auto why = known.find(p.name);
    std::printf("disagreement %s: ours %c, reference attack '%s' defend '%s' ladder '%s': %s\n",
                p.name.c_str(), p.status, attack.c_str(), defend.c_str(), ladder.c_str(),
                why == known.end() ? "UNEXPLAINED" : why->second.c_str());
    EXPECT_NE(why, known.end()) << p.name;
  }
  std::printf("%d disagreement(s) with the reference program\n", disagreements);
}

}  // namespace

namespace {

// The score reading answers the last move with the score classes' moves
// and looks that far ahead: after white's stone head-on against black's,
// black's root moves are the block ahead of it.
TEST_F(GoReading, ScoreReadingAnswersAHeadOnPush) {
  NewBoard(9);
  ASSERT_EQ(BoardTryMove(gotest::P(4, 4), kGoBlack), gotest::P(4, 4));
  ASSERT_EQ(BoardTryMove(gotest::P(4, 5), kGoWhite), gotest::P(4, 5));
  const int16_t still = PositionScoreForSide();
  const uint64_t before = GoPlacementCount();
  S().windowMinCol = 0;
  const int16_t read = static_cast<int16_t>(GoTacticalRead(1, 0, kGoBlack));
  EXPECT_GT(GoPlacementCount(), before) << "a move ahead was played";
  std::vector<uint16_t> root;
  for (int i = 1; i <= S().depthMoves[0][0]; ++i) root.push_back(S().depthMoves[0][i] & 0x1ff);
  EXPECT_EQ(root, std::vector<uint16_t>{gotest::P(4, 6)});
  EXPECT_NE(read, still) << "the score comes from the line read, not the position as it stands";
}

}  // namespace
