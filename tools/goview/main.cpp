// Shows the Go engine's own view of a game, move by move: the status of
// every group, the area marks, each group's escape word and the moves the
// generator proposes with their values. Reading a lost game with it shows
// the first move where the engine's judgement goes wrong.
//
//   goview [--engine black|white --seed N] "E5 G7 G5 ..." 5,9,13
//
// The numbers are move numbers: the view is shown before that move is
// played. With --engine and --seed (as scripts/go-match sets them) the
// engine's own moves are generated again, so its random choices follow the
// game; a move that differs from the record is reported and ends the run.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/gocand.h"
#include "boardgame/go/gomovegen.h"
#include "boardgame/go/gostate.h"
#include "boardgame/gtp/gtpsession.h"
#include "shell/timer.h"

namespace {

constexpr const char* kColumns = "ABCDEFGHJKLMNOPQRST";

std::string Vertex(const GoEngineState& s, int p) {
  if (p == 0) return "pass";
  // Built in place: GCC 12 at -O3 warns (wrongly) about the concatenation.
  std::string v(1, kColumns[s.columnOf[p] - 1]);
  v += std::to_string(s.rowOf[p]);
  return v;
}

std::string Upper(std::string w) {
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

// The generator's proposals for the side to move, worked out on a copy of
// the engine's state and random generator so that the game goes on as if
// nothing had been asked.
void ShowView(int moveNumber, const std::string& played) {
  GoEngineState& s = *GoCurrentState;
  auto saved = std::make_unique<GoEngineState>(s);
  uint32_t rand = GameRandState();
  s.computing = 1;
  GoGenerateMove(0);
  std::printf("before move %d (%s to play): mode %d, evaluation black %d white %d\n",
              moveNumber, moveNumber % 2 ? "black" : "white", s.activeMode, s.evalBlack,
              s.evalWhite);
  const int n = s.boardSize;
  for (int row = n; row >= 1; --row) {
    std::printf("%2d ", row);
    for (int col = 1; col <= n; ++col) {
      uint16_t p = static_cast<uint16_t>(col + 19 * (row - 1));
      uint32_t w = s.points[p];
      uint32_t c = w & kPwColour;
      if (c == kGoBlack || c == kGoWhite) {
        std::printf(" %c%d", c == kGoBlack ? 'X' : 'O', GroupStatus(p));
      } else {
        uint32_t t = w & kPwTerritory;
        std::printf("  %c", t == kPwBlackTerritory ? 'b' : t == kPwWhiteTerritory ? 'w' : '.');
      }
    }
    std::printf("\n");
  }
  for (int i = 1; i <= s.groups[0]; ++i) {
    uint16_t p = s.groups[i] & 0x1ff;
    std::printf("  group %d at %s: status %d, merged into %d, escape word %04x\n", i,
                Vertex(s, p).c_str(), GroupStatus(p), s.groupAlias[i],
                static_cast<uint16_t>(s.groupValue[GroupIndex(p)]));
  }
  std::printf("  proposals:");
  for (int i = 1; i <= s.suggested[0]; ++i) {
    std::printf(" %s %d", Vertex(s, s.suggested[i] & 0x1ff).c_str(), CandRawValue(s.suggested[i]));
  }
  std::printf("\n");
  if (!played.empty()) std::printf("  played: %s\n", played.c_str());
  s = *saved;
  GameRandSeed(rand);
}

}  // namespace

int main(int argc, char** argv) {
  int engine = -1;  // 0 black, 1 white
  long seed = 0;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--engine" && i + 1 < argc) {
      std::string c = argv[++i];
      engine = c == "black" ? 0 : c == "white" ? 1 : -2;
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtol(argv[++i], nullptr, 10);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 2 || engine == -2) {
    std::fprintf(stderr, "usage: goview [--engine black|white --seed N] \"MOVES\" N,N,...\n");
    return 2;
  }
  std::vector<std::string> moves;
  std::istringstream in(rest[0]);
  for (std::string w; in >> w;) moves.push_back(Upper(w));
  std::vector<int> at;
  std::stringstream list(rest[1]);
  for (std::string t; std::getline(list, t, ',');) at.push_back(std::atoi(t.c_str()));

  GoGtpSession session;
  session.Handle("boardsize 9");
  session.Handle("clear_board");
  session.Handle("komi 5");
  if (seed > 0) session.Handle("set_random_seed " + std::to_string(seed));
  for (size_t i = 0; i <= moves.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    for (int a : at) {
      if (a == number) ShowView(number, i < moves.size() ? moves[i] : "");
    }
    if (i == moves.size()) break;
    std::string colour = i % 2 ? "white" : "black";
    if (static_cast<int>(i % 2) == engine) {
      std::string reply = session.Handle("genmove " + colour);
      std::string got = reply.size() > 2 ? Upper(reply.substr(2)) : "";
      while (!got.empty() && std::isspace(static_cast<unsigned char>(got.back()))) got.pop_back();
      if (got != moves[i]) {
        std::printf("move %d: the engine plays %s, the record has %s\n", number, got.c_str(),
                    moves[i].c_str());
        return 1;
      }
      continue;
    }
    std::string reply = session.Handle("play " + colour + " " + moves[i]);
    if (reply.empty() || reply[0] != '=') {
      std::printf("move %d: %s refused\n", number, moves[i].c_str());
      return 1;
    }
  }
  return 0;
}
