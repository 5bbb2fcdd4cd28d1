// Whole games: the engine plays both sides of 9x9 games on fixed seeds
// through the command interface; every move it chooses must be legal and
// every game must end.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomove.h"
#include "shell/timer.h"

namespace {

// Sanitizer builds run the engine several times slower; they play the
// first tenth of the seeds (SKYVANE_GO_SELFPLAY_GAMES sets any count).
#if defined(__SANITIZE_ADDRESS__)
#define SKYVANE_GO_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKYVANE_GO_SLOW_BUILD 1
#endif
#endif
#ifdef SKYVANE_GO_SLOW_BUILD
constexpr int kGames = 100;
#else
constexpr int kGames = 1000;
#endif

constexpr int kOpeningStones = 6;

int GameCount() {
  const char* env = std::getenv("SKYVANE_GO_SELFPLAY_GAMES");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : kGames;
}

struct GameResult {
  int moves = 0;
  bool over = false;
  std::string fault;
};

GameResult PlayGame(uint32_t seed) {
  GoGameBoard board;
  std::memset(&board, 0, sizeof board);
  board.size = 9;
  GameRandSeed(seed);
  GoEngineCommand(0, &board);
  GameResult r;
  // A few seeded opening stones, so games differ from the first move.
  for (int i = 0; i < kOpeningStones; ++i) {
    for (int tries = 0; tries < 20; ++tries) {
      board.moveX = static_cast<uint8_t>(GameRand() % 9);
      board.moveY = static_cast<uint8_t>(GameRand() % 9);
      board.moveColour = static_cast<uint8_t>(GoColourCode(SideToMove()));
      board.movePass = 0;
      GoEngineCommand(2, &board);
      if (board.moveOk) break;
    }
  }
  // A game can take no more moves than the history holds.
  for (int turn = 0; turn < 400 && !board.gameOver; ++turn) {
    int before = HistoryCount();
    uint32_t side = SideToMove();
    GoEngineCommand(3, &board);
    if (HistoryCount() != before + 1) {
      r.fault = "move " + std::to_string(turn + 1) + " was refused";
      break;
    }
    if ((HistoryLastWord() & kPwColour) != side) {
      r.fault = "move " + std::to_string(turn + 1) + " by the wrong side";
      break;
    }
  }
  r.moves = HistoryCount();
  r.over = board.gameOver != 0;
  GoEngineCommand(6, &board);
  GoEngineReset();
  return r;
}

TEST(GoSelfPlay, EveryMoveIsLegalAndEveryGameEnds) {
  int games = GameCount();
  long total = 0;
  for (int g = 0; g < games; ++g) {
    GameResult r = PlayGame(static_cast<uint32_t>(1000 + g));
    ASSERT_TRUE(r.fault.empty()) << "seed " << 1000 + g << ": " << r.fault;
    ASSERT_TRUE(r.over) << "seed " << 1000 + g << " did not end after " << r.moves << " moves";
    total += r.moves;
  }
  RecordProperty("moves", static_cast<int>(total));
  RecordProperty("games", games);
}

}  // namespace
