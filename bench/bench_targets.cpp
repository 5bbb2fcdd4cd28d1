// Target searches on a 256 x 256 map with hills: 1,000 units of one army
// search among 1,000 of another, with line of sight; reported as the time of
// one search (median and 99th percentile) and of all 1,000 in one frame.
#include "testkit/maps.h"
#include "testkit/resets.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "testkit/harness.h"
#include "testkit/weapons.h"
#include "units/target.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"

namespace {

// Two armies are scattered over a stepped landscape once, and each iteration then lets every unit
// of army 0 call FindTarget in turn. Build fills the global map, grid, army lists and stats tables
// that the search depends on, so it must run before the first search. The units stay in place
// between iterations, and the samples of all frames are pooled for the percentiles.
constexpr int kSide = 256;
constexpr int kPixels = kSide * 16;
constexpr int kUnitsPerArmy = 1000;
// Serves both as the row in WeaponInfo and as the type given to the test weapon, so the two agree.
constexpr int kRifle = 8;

Item* gWeapon = nullptr;
// Whole trooper records: the search reads the trooper's own fields.
std::vector<std::unique_ptr<Trooper>> gUnits;
// Plain pointers into records owned by gUnits, which must outlive them. Each record has its own
// allocation, so growing gUnits does not move it.
std::vector<Unit*> gSearchers;

void Build() {
  // A weapon already made marks the world as built; a repeated call of the benchmark function
  // would otherwise add another 2,000 units.
  if (gWeapon) return;
  testkit::ResetGame();
  InitTrigTables();
  MapCreateBlank(kSide, kSide);
  std::mt19937 rng(7);
  // Rolling hills: every tile's height from two slow waves, with ridges.
  for (int t = 0; t < kSide * kSide; ++t) {
    const int col = t % kSide, row = t / kSide;
    // Gives terraces of 0, 12, 24, 36 and 48 that drop back to 0: column 40, row 24 is (5 + 2) % 5
    // = 2, so height 24.
    MapState.Layers.Heights[t] = static_cast<int16_t>(((col / 8 + row / 12) % 5) * 12);
  }
  WorldGridInit(&MapWorldGrid, kPixels, kPixels);
  ArmyReset();
  CreateArmyForces();
  // Pairs each army with itself and no other, which leaves armies 0 and 1 without an alliance
  // between them.
  for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
  LocalArmy = 0;
  // This row is chosen with the same 1, 0, 1 that the units get below as type, difficulty and
  // grade; change one and the units would use a row not set up here.
  TroopStatsRow& row = TroopStats[TroopStatsRowIndex(1, 0, 1)];
  row.range = 300;
  row.facingTolerance = 64;
  row.outsideRange = 100;
  WeaponInfoRow& rifle = WeaponInfo[kRifle];
  rifle.type = kRifle;
  rifle.reload = 800;
  rifle.range = 280;
  rifle.damage = 12;
  rifle.trooperFactor = rifle.vehicleFactor = rifle.behindFactor = rifle.airFactor = 1.0f;

  // Every searcher carries the same rifle.
  gWeapon = MakeTestWeapon(kRifle, 1, 0, 0, 0, kItemMap | kItemUndeployed);
  const uint32_t weaponUid = gWeapon ? gWeapon->Uid : 0;

  // Positions from 16 to 4080 keep units one tile away from the map's edges.
  std::uniform_int_distribution<int> pos(16, kPixels - 16), facing(0, 255);
  for (int army = 0; army < 2; ++army) {
    for (int i = 0; i < kUnitsPerArmy; ++i) {
      auto t = std::make_unique<Trooper>();
      Unit* u = &t->unit;
      Item* item = &u->item;
      item->Type = kItemTypeTrooper;
      item->Army = static_cast<int8_t>(army);
      item->Flags = kItemMap;
      ItemInit(item, nullptr, kItemTypeTrooper, PackPoint(pos(rng), pos(rng)), Rect{-8, -8, 8, 8}, 0, 0);
      UnitInitBlock(u);
      item->Height = 20;
      item->Health = item->FullHealth = 100;
      item->Facing = static_cast<uint8_t>(facing(rng));
      // Reads the item's tile, so it has to come after ItemInit has been given the position.
      item->Altitude = MapTileGroundHeight(item->Tile);
      GridItemChanged(item);
      u->StatsType = 1;
      u->StatsDifficulty = 0;
      u->StatsGrade = 1;
      u->SlotUids[0] = weaponUid;
      UidListAppend(ArmyForces[army], item->Uid);
      // Taken while t still owns the record; the move below hands over ownership but leaves the
      // address as it is.
      if (army == 0) gSearchers.push_back(u);
      gUnits.push_back(std::move(t));
    }
  }
  BuildDirDistTable();
}

void BM_TargetSearch(benchmark::State& state) {
  Build();
  std::vector<double> times;
  int64_t found = 0, seen = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (Unit* u : gSearchers) {
      // Each search is timed inside the frame's own timing, so frame_us also holds the clock reads
      // and the storing of samples.
      const auto one = std::chrono::steady_clock::now();
      int d, s, p;
      uint8_t dir;
      Item* target = FindTarget(u, &d, &dir, &s, &p, 0);
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - one).count());
      found += target != nullptr;
      seen += u->TargetsSeen;
      benchmark::DoNotOptimize(target);
    }
    // Assigned anew in each iteration, so the reported value is that of the last frame, not an
    // average.
    state.counters["frame_us"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(times.begin(), times.end());
  // Rank in the sorted samples: a single frame gives 1000 of them, so the 99th percentile is index
  // 990.
  auto at = [&](double q) { return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(q * times.size()))]; };
  // At least 1, so the shares below do not divide by zero when nothing was timed.
  const double searches = std::max<double>(1, static_cast<double>(times.size()));
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["found"] = static_cast<double>(found) / searches;
  state.counters["scored"] = static_cast<double>(seen) / searches;
}
BENCHMARK(BM_TargetSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
