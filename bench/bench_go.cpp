// Go engine throughput: playing and taking back moves on random positions
// (with all incremental maps, and inside lookahead), a full position report,
// the adapter's legality scan of a 9 x 9 board and full-board pattern scans.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/gostate.h"

namespace {

// A position after `moves` random legal moves; returns its empty points.
std::vector<uint16_t> RandomPosition(GoEngineState& state, int size, int moves, uint32_t seed) {
  GoCurrentState = &state;
  BoardNewGame(size);
  std::mt19937 rng(seed);
  int played = 0;
  for (int tries = 0; played < moves && tries < moves * 20; ++tries) {
    uint16_t p = static_cast<uint16_t>(1 + rng() % 361);
    if (!PointOnBoard(p)) continue;
    if (BoardTryMove(p, SideToMove()) == p) ++played;
  }
  std::vector<uint16_t> empty;
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    if (PointOnBoard(p) && PointColour(p) == 0) empty.push_back(p);
  }
  return empty;
}

void PlayUndo(benchmark::State& bs, bool lookahead) {
  int size = static_cast<int>(bs.range(0));
  auto state = std::make_unique<GoEngineState>();
  auto points = RandomPosition(*state, size, size == 9 ? 30 : 120, 12345);
  if (lookahead) LookaheadEnter();
  int64_t moves = 0;
  for (auto _ : bs) {
    for (uint16_t p : points) {
      if (BoardTryMove(p, SideToMove()) != kGoNoPoint) {
        BoardUndoMove();
        ++moves;
      }
    }
  }
  if (lookahead) LookaheadLeave();
  bs.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
  GoCurrentState = nullptr;
}

void BM_PlayUndo(benchmark::State& bs) { PlayUndo(bs, false); }
void BM_PlayUndoLookahead(benchmark::State& bs) { PlayUndo(bs, true); }

struct Game {
  GoGameBoard board{};
  explicit Game(int size) {
    std::memset(&board, 0, sizeof board);
    board.size = static_cast<uint8_t>(size);
    GoEngineCommand(0, &board);
    std::mt19937 rng(777);
    for (int i = 0, played = 0; played < size * size / 3 && i < 10000; ++i) {
      board.moveX = static_cast<uint8_t>(rng() % size);
      board.moveY = static_cast<uint8_t>(rng() % size);
      board.moveColour = static_cast<uint8_t>(1 + played % 2);
      board.movePass = 0;
      GoEngineCommand(2, &board);
      played += board.moveOk;
    }
  }
  ~Game() { GoEngineCommand(6, &board); }
};

void BM_PositionReport(benchmark::State& bs) {
  Game game(static_cast<int>(bs.range(0)));
  GoEngineCommand(10, &game.board);  // sets the current state
  GoCurrentState = game.board.state;
  for (auto _ : bs) {
    GoPostCommand(8u << 27);   // every cell is sent again
    GoPostCommand(10u << 27);  // the report
  }
  bs.counters["reports/s"] = benchmark::Counter(static_cast<double>(bs.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_LegalityScan9(benchmark::State& bs) {
  Game game(9);
  for (auto _ : bs) {
    for (int k = 0; k < 81; ++k) {
      game.board.moveX = static_cast<uint8_t>(k % 9);
      game.board.moveY = static_cast<uint8_t>(k / 9);
      game.board.moveColour = 1;
      game.board.movePass = 0;
      GoEngineCommand(1, &game.board);
      benchmark::DoNotOptimize(game.board.moveOk);
    }
  }
  bs.counters["moves/s"] = benchmark::Counter(static_cast<double>(bs.iterations()) * 81,
                                              benchmark::Counter::kIsRate);
}

// Every on-board point of a mid-game position as an anchor in all eight
// orientations against the link class (ten records, inner tests only) and
// the safe-point class (a guard, eyes and self-atari conditions).
void MatchScan(benchmark::State& bs, int cls) {
  int size = static_cast<int>(bs.range(0));
  auto state = std::make_unique<GoEngineState>();
  RandomPosition(*state, size, size * size / 3, 4242);
  std::vector<uint16_t> anchors;
  for (uint16_t p = 1; p < kGoPointCount; ++p) {
    if (PointOnBoard(p)) anchors.push_back(p);
  }
  static uint16_t list[kGoPointCount + 2];
  for (auto _ : bs) {
    CandListPush(list, kGoPointCount + 1);
    for (uint16_t p : anchors) AnchorAdd(p, 0);
    benchmark::DoNotOptimize(PatternMatchClass(cls, kGoBlack, 0));
    CandListPop();
  }
  double windows = static_cast<double>(bs.iterations()) * static_cast<double>(anchors.size()) * 8;
  bs.counters["ns/anchor-orientation"] =
      benchmark::Counter(windows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  GoCurrentState = nullptr;
}

void BM_MatchLinks(benchmark::State& bs) { MatchScan(bs, 47); }
void BM_MatchSafePoints(benchmark::State& bs) { MatchScan(bs, 6); }

}  // namespace

BENCHMARK(BM_MatchLinks)->Arg(9)->Arg(19);
BENCHMARK(BM_MatchSafePoints)->Arg(9)->Arg(19);
BENCHMARK(BM_PlayUndo)->Arg(9)->Arg(19);
BENCHMARK(BM_PlayUndoLookahead)->Arg(9)->Arg(19);
BENCHMARK(BM_PositionReport)->Arg(9)->Arg(19);
BENCHMARK(BM_LegalityScan9);

BENCHMARK_MAIN();
