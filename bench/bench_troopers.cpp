// 1,000 troopers under AI on a 256 x 256 map: two armies of 500 scattered
// over the island, each trooper's frame (assessment, target search, the
// think, its step with blocking) run once per iteration. Reports
// us_per_trooper, the time of one trooper's update.
#include "testkit/resets.h"
#include <benchmark/benchmark.h>

#include <vector>

#include "testkit/maps.h"
#include "platform/platform.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/timer.h"
#include "testkit/ani.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/unitdefs.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"

namespace {

constexpr int kTiles = 256;
constexpr int kPixels = kTiles * 16;
constexpr int kTroopers = 1000;

// Everything it sets up lives in global state, which the destructor tears down again, so only one
// Island may exist at a time.
struct Island {
  std::vector<Item*> troopers;

  Island() {
    plat::Init(plat::Backend::Test);
    InitTrigTables();
    GameInfo = GameInfoRecord{};
    // These agree with each other, 66 ms being 0.066 s or about 15 frames a second, and the clock
    // step in BM_TrooperUpdate must follow them.
    GameInfo.FrameStepMs = 66;
    GameInfo.FrameSeconds = 0.066f;
    FramesPerSecond = 15;
    ArmyReset();
    CreateArmyForces();
    ItemIndexReset();
    MapReset();
    MapCreateBlank(kTiles, kTiles);
    MapState.PlayArea = Rect{0, 0, kPixels, kPixels};
    WorldGridInit(&MapWorldGrid, kPixels, kPixels);
    DisplayGridInit(&MapDisplayGrid, kPixels, kPixels);
    for (int i = 0; i < 313; ++i) {
      TroopStats[i].health = 100;
      TroopStats[i].animSpeed = 100;
      TroopStats[i].range = 300;
    }
    const std::vector<uint8_t> ani = testkit::WriteAni(testkit::DemoAni(10));
    for (int type = 0; type < kTrooperTypes; ++type)
      AnimLoadBytes(ani.data(), ani.size(), TrooperAnimFile(type), TrooperAnimSet(type), nullptr, 10, 0);
    // The fixed seed gives the same positions and destinations on each run, which keeps timings
    // comparable.
    GameRandSeed(1);
    for (int i = 0; i < kTroopers; ++i) {
      const int army = i % 2 ? 2 : 0;
      const int x = 160 + GameRand() % (kPixels - 320);
      const int y = 160 + GameRand() % (kPixels - 320);
      Item* t = CreateTrooper("", x, y, army, army, 0, 0, 0, 1, GameRand() & 0xFF, i % 5, 1, 0, -10000);
      if (!t) continue;
      // With a roll of 0 to 399 on each axis, the goal lies from 199 pixels before the trooper to
      // 200 past it.
      AsUnit(t)->Destination = PackPoint(x + 200 - GameRand() % 400, y + 200 - GameRand() % 400);
      troopers.push_back(t);
    }
  }
  ~Island() {
    // The troopers go first, while the grids and army forces they were created with still exist.
    for (Item* t : troopers) DestroyTrooper(t, 1);
    TrooperReset();
    WorldGridFree(&MapWorldGrid);
    DisplayGridFree(&MapDisplayGrid);
    FreeArmyForces();
    MapReset();
    FreeAnimFrames();
  }
};

void BM_TrooperUpdate(benchmark::State& state) {
  Island island;
  for (auto _ : state) {
    GameInfo.GameClockMs += 66;
    for (Item* t : island.troopers) TrooperUpdate(t);
  }
  const double n = static_cast<double>(island.troopers.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * island.troopers.size()));
  // The rate is n * 1e-6 times the iterations over the elapsed seconds, and inverting it leaves
  // microseconds per trooper. With 1000 troopers and 2 ms a frame that is 0.002 / 0.001 = 2.
  state.counters["us_per_trooper"] =
      benchmark::Counter(n * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrooperUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
