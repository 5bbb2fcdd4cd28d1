// The GTP front end: the session's answers, the gogtp program through a
// pipe, and move-for-move agreement with an independent Go program (GNU Go,
// when installed) on stones and prisoners over random games.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boardgame/go/gostate.h"
#include "boardgame/gtp/gtpsession.h"
#include "go_gtp_child.h"

namespace {

using gotest::Child;
using gotest::FindGnuGo;

class GoGtp : public ::testing::Test {
 protected:
  // The engine's state lives outside the session object, so it is reset on both sides of a test to
  // keep one game from leaking into the next.
  void SetUp() override { GoEngineReset(); }
  void TearDown() override { GoEngineReset(); }
};

TEST_F(GoGtp, SessionAnswers) {
  GoGtpSession s;
  struct Case {
    const char* in;
    const char* out;
  };
  // The cases share one session and their order matters: the board must be 9x9 before K5 counts as
  // off it, and black's stone must stand on E5 before white's move there is refused. A number in
  // front of a command comes back after the status mark.
  const Case cases[] = {
      {"protocol_version", "= 2\n\n"},
      {"7 name", "=7 Skyvane Go\n\n"},
      {"  # only a comment", ""},
      {"", ""},
      {"known_command genmove", "= true\n\n"},
      {"known_command undo", "= false\n\n"},
      {"boardsize 7", "? unacceptable size\n\n"},
      {"boardsize 25", "? unacceptable size\n\n"},
      {"boardsize x", "? syntax error\n\n"},
      {"boardsize 9", "=\n\n"},
      {"komi 6.5", "=\n\n"},
      {"komi lots", "? syntax error\n\n"},
      {"play black E5", "=\n\n"},
      {"play white E5", "? illegal move\n\n"},
      {"play white K5", "? invalid color or coordinate\n\n"},  // off a 9x9 board
      {"play red E4", "? invalid color or coordinate\n\n"},
      {"3 play w\tE6 # tabs and comments", "=3\n\n"},
      {"set_random_seed 42", "=\n\n"},
      {"final_status_list seki", "=\n\n"},
      {"final_status_list alive", "= E6 E5\n\n"},
      {"frobnicate", "? unknown command\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.Handle(c.in), c.out) << c.in;
  // The engine's own move: a pass or an empty vertex of the board.
  std::string reply = s.Handle("genmove b");
  // "= " and the two newlines make four characters, so the size() - 4 below cannot wrap around.
  ASSERT_GE(reply.size(), 4u);
  EXPECT_EQ(reply.substr(0, 2), "= ");
  EXPECT_EQ(reply.substr(reply.size() - 2), "\n\n");
  std::string move = reply.substr(2, reply.size() - 4);
  EXPECT_TRUE(move == "pass" || (move.size() == 2 && move != "E5" && move != "E6")) << move;
  // Asked for the colour that just moved, it plays for that colour: the
  // opponent's turn is passed and the stone is the asker's.
  if (move != "pass") {
    reply = s.Handle("genmove b");
    ASSERT_EQ(reply.substr(0, 2), "= ");
    const std::string second = reply.substr(2, reply.size() - 4);
    if (second != "pass") {
      const std::string board = s.Handle("showboard");
      const std::string rows = board.substr(0, board.find("Black (X)"));
      // The captions below the board contain X and O themselves, so only the text before them is
      // counted. The three X are E5 and the two generated stones; the single O is E6, which shows
      // that no white stone was added in between.
      EXPECT_EQ(std::count(rows.begin(), rows.end(), 'X'), 3) << board;
      EXPECT_EQ(std::count(rows.begin(), rows.end(), 'O'), 1) << board;
    }
    EXPECT_EQ(s.Handle("play white A1"), "=\n\n");
  }
  EXPECT_FALSE(s.quit());
  EXPECT_EQ(s.Handle("quit"), "=\n\n");
  EXPECT_TRUE(s.quit());
}

TEST_F(GoGtp, CapturesKoAndTheBoard) {
  GoGtpSession s;
  s.Handle("boardsize 9");
  // Black captures at E5; white's immediate retake is ko.
  for (const char* m : {"b D5", "w E5", "b E6", "w F6", "b E4", "w F4", "b pass", "w G5",
                        "b F5"}) {
    // White's E5 ends up between D5, E6 and E4 with F5 as its last liberty, while F6, F4 and G5
    // surround F5. Black's pass gives white the extra move at G5. Black F5 then takes E5, and a
    // white stone back on E5 would take F5 and restore the earlier position.
    ASSERT_EQ(s.Handle(std::string("play ") + m), "=\n\n") << m;
  }
  EXPECT_EQ(s.Handle("play w E5"), "? illegal move\n\n");
  std::string board = s.Handle("showboard");
  EXPECT_NE(board.find(" 5 . . . X . X O . . 5"), std::string::npos) << board;
  EXPECT_NE(board.find("Black (X) has captured 1 stones"), std::string::npos) << board;
  EXPECT_EQ(s.Handle("play w H9"), "=\n\n");
  EXPECT_EQ(s.Handle("play b J9"), "=\n\n");
  EXPECT_EQ(s.Handle("play w E5"), "=\n\n");  // after other moves the retake is allowed
  board = s.Handle("showboard");
  EXPECT_NE(board.find("White (O) has captured 1 stones"), std::string::npos) << board;
  EXPECT_EQ(s.Handle("clear_board"), "=\n\n");
  // An empty list is answered without the space that follows the mark when there are vertices.
  EXPECT_EQ(s.Handle("final_status_list alive"), "=\n\n");
}

TEST_F(GoGtp, ProgramAnswersThroughAPipe) {
  Child gtp({SKYVANE_GOGTP});
  ASSERT_TRUE(gtp.ok());
  bool ok = false;
  // Ask strips the status mark, so the text is "2" and not "= 2"; success or failure can only be
  // read from ok.
  EXPECT_EQ(gtp.Ask("protocol_version", &ok), "2");
  EXPECT_TRUE(ok);
  EXPECT_EQ(gtp.Ask("boardsize 9", &ok), "");
  EXPECT_TRUE(ok);
  gtp.Ask("play b C3");
  EXPECT_EQ(gtp.Ask("play w C3", &ok), "illegal move");
  EXPECT_FALSE(ok);
  // The engine's own move: a vertex or a pass, and played on its board.
  std::string reply = gtp.Ask("genmove w", &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(reply, "C3");
  EXPECT_FALSE(reply.empty());
  // The whole row is matched, so it also requires that white's generated move is not on row 3.
  EXPECT_NE(gtp.Ask("showboard").find(" 3 . . X . . . . . . 3"), std::string::npos);
  gtp.Ask("quit", &ok);
  EXPECT_TRUE(ok);
}


// Stones of each colour from a showboard, as sorted vertices.
void ParseBoard(const std::string& board, std::set<std::string>* black, std::set<std::string>* white,
                int* byBlack, int* byWhite) {
  std::istringstream in(board);
  // GTP columns leave out the letter I, so the ninth column is J.
  const std::string columns = "ABCDEFGHJKLMNOPQRST";
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string first;
    if (!(ls >> first)) continue;
    // "captured" has eight letters, so adding 9 to its position skips the space too and lands on
    // the number.
    if (line.find("Black (X) has captured") != std::string::npos) {
      *byBlack = std::atoi(line.c_str() + line.find("captured") + 9);
    } else if (line.find("White (O) has captured") != std::string::npos) {
      *byWhite = std::atoi(line.c_str() + line.find("captured") + 9);
    } else if (std::isdigit(static_cast<unsigned char>(first[0]))) {
      std::string cell;
      // The row label is already consumed, so the first cell is column A: in row 5, an X at col 3
      // becomes "D5". The label repeated at the right end is neither X nor O and drops out, and
      // the limit of 19 keeps col inside the letters.
      for (int col = 0; ls >> cell && col < 19; ++col) {
        if (cell == "X") black->insert(columns[col] + first);
        if (cell == "O") white->insert(columns[col] + first);
      }
    }
  }
}

// A set makes the comparison independent of the order in which a program lists its stones.
std::set<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::set<std::string> r;
  for (std::string w; in >> w;) r.insert(w);
  return r;
}

TEST_F(GoGtp, AgreesWithAnIndependentProgramMoveForMove) {
  std::string gnugo = FindGnuGo();
  if (gnugo.empty()) GTEST_SKIP() << "gnugo is not installed";
  const char* longRun = std::getenv("SKYVANE_LONG_TESTS");
  int games = longRun && longRun[0] == '1' ? 200 : 6;
  Child ref({gnugo, "--mode", "gtp", "--level", "0"});
  Child ours({SKYVANE_GOGTP});
  ASSERT_TRUE(ref.ok());
  ASSERT_TRUE(ours.ok());
  // A fixed seed and plain remainders, with no library distribution, give the same draws in each
  // run.
  std::mt19937 rng(1234);
  long moves = 0;
  for (int game = 0; game < games; ++game) {
    // Every fourth game is on 13x13, so the short run of six has one, game 3.
    int size = game % 4 == 3 ? 13 : 9;
    for (Child* c : {&ref, &ours}) {
      c->Ask("boardsize " + std::to_string(size));
      c->Ask("clear_board");
    }
    ref.Ask("set_random_seed " + std::to_string(game + 1));
    int passes = 0;
    // Random play need not come to two passes in a row, so the number of turns is capped as well.
    for (int turn = 0; turn < (size == 9 ? 140 : 220) && passes < 2; ++turn) {
      std::string colour = turn % 2 == 0 ? "black" : "white";
      std::string move;
      // Mostly a random legal move (many captures and kos), sometimes the
      // program's own choice.
      if (rng() % 10 < 7) {
        std::vector<std::string> legal;
        // Words hands the vertices over sorted, so a given draw picks the same move whatever order
        // the reference lists them in.
        for (const std::string& v : Words(ref.Ask("all_legal " + colour))) legal.push_back(v);
        // With no legal move the remainder is never taken, which would otherwise divide by zero.
        move = legal.empty() ? "pass" : legal[rng() % legal.size()];
        bool ok = false;
        ref.Ask("play " + colour + " " + move, &ok);
        ASSERT_TRUE(ok) << move;
      } else {
        // genmove also plays the move on the reference's own board, so unlike the random move it
        // must not be sent there again.
        move = ref.Ask("genmove " + colour);
      }
      std::string lower = move;
      // Programs differ in the case of "pass" and "resign", so a lowered copy is compared while
      // the move is passed on as it was written.
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower == "resign") break;
      // Any stone sets the count back to 0, so only two passes in succession end the game.
      passes = lower == "pass" ? passes + 1 : 0;
      bool ok = false;
      ours.Ask("play " + colour + " " + move, &ok);
      ASSERT_TRUE(ok) << "game " << game << " move " << turn << ": " << colour << " " << move;
      ++moves;
      std::set<std::string> black, white;
      // Starting at -1 makes a missing caption line fail the comparison, where 0 would pass for no
      // prisoners.
      int byBlack = -1, byWhite = -1;
      ParseBoard(ours.Ask("showboard"), &black, &white, &byBlack, &byWhite);
      ASSERT_EQ(black, Words(ref.Ask("list_stones black"))) << "game " << game << " move " << turn;
      ASSERT_EQ(white, Words(ref.Ask("list_stones white"))) << "game " << game << " move " << turn;
      // The number belongs to the side that captured: black's count is of white stones taken.
      ASSERT_EQ(byBlack, std::atoi(ref.Ask("captures black").c_str())) << "game " << game;
      ASSERT_EQ(byWhite, std::atoi(ref.Ask("captures white").c_str())) << "game " << game;
    }
  }
  ours.Ask("quit");
  ref.Ask("quit");
  std::printf("%d games, %ld moves played on both\n", games, moves);
}

// The engine against the reference program: each of its moves must be
// accepted by the other side's board, and each game must end.
TEST_F(GoGtp, PlaysWholeGamesAgainstTheReferenceProgram) {
  std::string gnugo = FindGnuGo();
  if (gnugo.empty()) GTEST_SKIP() << "gnugo is not installed";
  Child ref({gnugo, "--mode", "gtp", "--level", "0"});
  Child ours({SKYVANE_GOGTP});
  ASSERT_TRUE(ref.ok());
  ASSERT_TRUE(ours.ok());
  const int games = 2;
  for (int game = 0; game < games; ++game) {
    for (Child* c : {&ref, &ours}) {
      c->Ask("boardsize 9");
      c->Ask("clear_board");
      c->Ask("komi 5.5");
    }
    ref.Ask("set_random_seed " + std::to_string(game + 1));
    ours.Ask("set_random_seed " + std::to_string(game + 1));
    // The engine takes black in even games.
    Child* players[2] = {game % 2 == 0 ? &ours : &ref, game % 2 == 0 ? &ref : &ours};
    int passes = 0;
    bool ended = false;
    for (int turn = 0; turn < 300 && !ended; ++turn) {
      std::string colour = turn % 2 == 0 ? "black" : "white";
      // players[0] has black and moves on even turns; the index 1 - turn % 2 picks the opponent.
      Child* mover = players[turn % 2];
      Child* other = players[1 - turn % 2];
      bool ok = false;
      std::string move = mover->Ask("genmove " + colour, &ok);
      ASSERT_TRUE(ok) << "game " << game << " move " << turn;
      std::string lower = move;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower == "resign") {
        // A resignation counts as a proper end and is not forwarded, since it is no move to play.
        ended = true;
        break;
      }
      passes = lower == "pass" ? passes + 1 : 0;
      // The mover's board already holds the move from genmove, so only the opponent is told.
      // Passes are sent too, which keeps both programs agreed on whose turn it is.
      other->Ask("play " + colour + " " + move, &ok);
      ASSERT_TRUE(ok) << "game " << game << " move " << turn << ": " << colour << " " << move
                      << (mover == &ours ? " (ours)" : " (reference)");
      ended = passes >= 2;
    }
    // Reaching 300 turns without two passes in a row or a resignation leaves ended false.
    EXPECT_TRUE(ended) << "game " << game << " did not end";
  }
  ours.Ask("quit");
  ref.Ask("quit");
}

}  // namespace
