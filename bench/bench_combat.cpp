// Combat load: 1,000 shots in flight over a battlefield of 200 units with
// their hit tests, topped up as they land, and 100 explosions dealing their
// area damage. Reports us_per_projectile_step (one shot's flight and hit
// tests for a 33 ms frame) and us_per_explosion (creation, sound, damage
// pass and removal).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "testkit/damage.h"
#include "testkit/objects.h"
#include "testkit/items.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "testkit/combat.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/objdefs.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t gRng = 12345;
// Returns 0 to n - 1, so n must be above zero. The low eight bits of the state are dropped because
// in a generator that wraps at 32 bits they repeat after a short cycle. The fixed seed makes the
// sequence the same on each run, and the benchmarks share the one state.
int Rand(int n) {
  gRng = gRng * 1103515245u + 12345u;
  return static_cast<int>((gRng >> 8) % static_cast<uint32_t>(n));
}

void Battlefield() {
  testkit::CombatWorldSetUp(64);
  // Every third unit, from i = 0 up, is a vehicle: 67 vehicles and 133 troopers, placed at 32 to
  // 991 on both axes.
  for (int i = 0; i < 200; ++i)
    testkit::CombatUnit(i % 3 ? kItemTypeTrooper : kItemTypeVehicle, 1, 32 + Rand(960), 32 + Rand(960));
}

void TopUp(Item* shooter, Item* weapon, int wanted) {
  // The live shots are counted once, then n goes up by one for each shot fired. Each shot is aimed
  // 300 pixels up the map from its own start, whatever its random heading.
  for (int n = testkit::CombatCount(kItemTypeProjectile); n < wanted; ++n) {
    const int x = 32 + Rand(960), y = 32 + Rand(960);
    const uint8_t dir = static_cast<uint8_t>(Rand(256));
    FireProjectile(weapon, shooter, nullptr, {static_cast<int16_t>(x), static_cast<int16_t>(y), 12}, dir,
                   {static_cast<int16_t>(x), static_cast<int16_t>(y - 300), 12}, 0, static_cast<uint8_t>(Rand(256)));
  }
}

void BM_ProjectileStep(benchmark::State& state) {
  Battlefield();
  WeaponInfo[9].speed = 400;
  WeaponInfo[9].range = 600;
  Item* shooter = testkit::CombatUnit(kItemTypeTrooper, 0, 8, 8);
  Item* rifle = WeaponCreate("", 0, TemplateIndexOfId(MakeObjId(45, 9, 0)), PackPoint(8, 8), 0, -1, 1);
  double total = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    TopUp(shooter, rifle, 1000);
    // Counted before the step, since shots that land during it have still cost their flight and
    // hit tests. The topping up stays outside the timed span.
    const int flying = testkit::CombatCount(kItemTypeProjectile);
    const auto t0 = Clock::now();
    testkit::CombatStep(33);
    total += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    steps += flying;
    testkit::DamageDealt().clear();  // the recorded hits
  }
  state.counters["us_per_projectile_step"] = total / static_cast<double>(steps);
  testkit::CombatWorldTearDown();
}
BENCHMARK(BM_ProjectileStep)->Unit(benchmark::kMillisecond);

void BM_Explosions(benchmark::State& state) {
  Battlefield();
  double total = 0;
  int64_t count = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i)
      CreateExplosion(32 + Rand(960), 32 + Rand(960), 0, i % 2 ? 140 : 189, 0, 0, 0, 30, 0, 0);
    // Steps until the explosions are gone, but for at most 20 frames (660 ms of game time), so one
    // that lingers cannot hold up the run.
    for (int f = 0; f < 20 && testkit::CombatCount(kItemTypeExplosion); ++f) testkit::CombatStep(33);
    total += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    count += 100;
    testkit::DamageDealt().clear();
  }
  state.counters["us_per_explosion"] = total / static_cast<double>(count);
  testkit::CombatWorldTearDown();
}
BENCHMARK(BM_Explosions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
