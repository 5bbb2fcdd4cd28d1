// Go engine throughput: playing and taking back moves on random positions
// (with all incremental maps, and inside lookahead), a full position report,
// the adapter's legality scan of a 9 x 9 board, full-board pattern scans,
// a long ladder and the tactical status of every string of middle-game
// positions, and the whole-board analysis of middle-game positions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "boardgame/go/goanalysis.h"
#include "boardgame/go/goboard.h"
#include "boardgame/go/gocommand.h"
#include "boardgame/go/gomove.h"
#include "boardgame/go/gopattern.h"
#include "boardgame/go/goreading.h"
#include "boardgame/go/gostate.h"
#include "boardgame/go/gotactics.h"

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
  explicit Game(int size, uint32_t seed = 777) {
    std::memset(&board, 0, sizeof board);
    board.size = static_cast<uint8_t>(size);
    GoEngineCommand(0, &board);
    std::mt19937 rng(seed);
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

// A white stone at C3 in a ladder that runs to the far corner: about 30
// moves before it is caught.
void BM_ReadLadder(benchmark::State& bs) {
  auto state = std::make_unique<GoEngineState>();
  GoCurrentState = state.get();
  BoardNewGame(19);
  BoardTryMove(3 + 19 * 2, kGoWhite);
  BoardTryMove(2 + 19 * 2, kGoBlack);
  BoardTryMove(3 + 19 * 1, kGoBlack);
  BoardTryMove(4 + 19 * 1, kGoBlack);
  uint64_t before = GoPlacementCount();
  int64_t reads = 0;
  for (auto _ : bs) {
    state->windowMinCol = 0;
    benchmark::DoNotOptimize(GoTacticalRead(0, 3 + 19 * 2, kGoBlack));
    ++reads;
  }
  if (!(state->readFlags & kReadOwnerLoses)) bs.SkipWithError("the ladder was not read as caught");
  bs.counters["nodes/s"] = benchmark::Counter(static_cast<double>(GoPlacementCount() - before),
                                              benchmark::Counter::kIsRate);
  bs.counters["nodes/read"] = static_cast<double>(GoPlacementCount() - before) / static_cast<double>(reads);
  GoCurrentState = nullptr;
}

// The status of every string of 20 random 19 x 19 positions of 120 moves,
// read from an empty cache.
void BM_StatusAllStrings(benchmark::State& bs) {
  std::vector<std::unique_ptr<GoEngineState>> states;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    states.push_back(std::make_unique<GoEngineState>());
    RandomPosition(*states.back(), 19, 120, seed);
  }
  uint64_t before = GoPlacementCount();
  int64_t reads = 0;
  for (auto _ : bs) {
    for (auto& st : states) {
      GoCurrentState = st.get();
      std::memset(st->tactResult, 0, sizeof st->tactResult);
      for (uint16_t p = 1; p < kGoPointCount; ++p) {
        uint32_t c = PointColour(p);
        if ((c != kGoBlack && c != kGoWhite) || StringHead(p) != p) continue;
        benchmark::DoNotOptimize(StringTacticalStatus(p));
        ++reads;
      }
    }
  }
  bs.counters["strings/s"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate);
  bs.counters["nodes/s"] = benchmark::Counter(static_cast<double>(GoPlacementCount() - before),
                                              benchmark::Counter::kIsRate);
  GoCurrentState = nullptr;
}

// The whole analysis (groups, territory, races, eye space, the evaluation)
// of a middle-game position: a third of the board played at random.
void BM_AnalyseMiddleGame(benchmark::State& bs) {
  int size = static_cast<int>(bs.range(0));
  auto state = std::make_unique<GoEngineState>();
  RandomPosition(*state, size, size * size / 3, 4242);
  for (auto _ : bs) {
    state->groups[0] = 0;
    GoAnalysePosition(1);
    benchmark::DoNotOptimize(state->scoreBalance500);
  }
  bs.counters["groups"] = state->groups[0];
  GoCurrentState = nullptr;
}

// Command 5 (compute without playing) on middle-game positions as in play:
// random play to a third of the board, then before every command the side
// to move plays one more random move (what the engine knew about the rest
// of the board stays cached). Every command is timed; the counters give
// the median, the 95th percentile and the largest time per move in
// milliseconds, by the clock and (cpu_) by the thread's own processor time,
// which a loaded machine disturbs less.
void BM_ComputeMove(benchmark::State& bs) {
  int size = static_cast<int>(bs.range(0));
  const int positions = size == 9 ? 40 : 10;
  std::vector<std::unique_ptr<Game>> games;
  for (int i = 0; i < positions; ++i) {
    games.push_back(std::make_unique<Game>(size, 1000 + static_cast<uint32_t>(i)));
  }
  std::vector<double> ms, cpu;
  auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  std::mt19937 rng(99);
  size_t next = 0;
  for (auto _ : bs) {
    GoGameBoard& b = games[next++ % games.size()]->board;
    for (int tries = 0; tries < 50; ++tries) {
      b.moveX = static_cast<uint8_t>(rng() % size);
      b.moveY = static_cast<uint8_t>(rng() % size);
      b.moveColour = static_cast<uint8_t>(GoColourCode(SideToMove()));
      b.movePass = 0;
      GoEngineCommand(2, &b);
      if (b.moveOk) break;
    }
    const double c0 = cpuNow();
    auto t0 = std::chrono::steady_clock::now();
    GoEngineCommand(5, &b);
    auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(cpuNow() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    benchmark::DoNotOptimize(b.moveX);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  if (!ms.empty()) {
    bs.counters["median_ms"] = ms[ms.size() / 2];
    bs.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    bs.counters["max_ms"] = ms.back();
    bs.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    bs.counters["cpu_p95_ms"] = cpu[std::min(cpu.size() - 1, cpu.size() * 95 / 100)];
  }
  games.clear();
  GoCurrentState = nullptr;
}

// A fixed count on 9 x 9, so that every run times the same 120 positions
// (three commands in each of the 40 games, about what a timed run used to
// reach) and runs of two builds can be compared.
BENCHMARK(BM_ComputeMove)->Arg(9)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeMove)->Arg(19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseMiddleGame)->Arg(9)->Arg(19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLadder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusAllStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchLinks)->Arg(9)->Arg(19);
BENCHMARK(BM_MatchSafePoints)->Arg(9)->Arg(19);
BENCHMARK(BM_PlayUndo)->Arg(9)->Arg(19);
BENCHMARK(BM_PlayUndoLookahead)->Arg(9)->Arg(19);
BENCHMARK(BM_PositionReport)->Arg(9)->Arg(19);
BENCHMARK(BM_LegalityScan9);

BENCHMARK_MAIN();
