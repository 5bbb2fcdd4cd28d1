// One frame of 100 computer-flown helicopters of two armies flying at and
// fighting each other over a 64 x 64-tile map; the time is per copter
// update (CopterUpdate: autopilot, winch, aiming, firing, flight step).
#include <benchmark/benchmark.h>

#include <vector>

#include "shell/gameinfo.h"
#include "testkit/copterrig.h"
#include "units/copter.h"
#include "units/projectile.h"
#include "world/item.h"

namespace {

void BM_CopterUpdate(benchmark::State& state) {
  testkit::CopterRig rig(64);
  std::vector<Copter*> copters;
  for (int i = 0; i < 100; ++i) {
    const int army = i % 2;
    Copter* c = rig.Add("raider", 100 + (i % 10) * 90, 100 + (i / 10) * 90, 80, army, i % 4);
    if (!c) {
      state.SkipWithError("a copter was refused");
      return;
    }
    c->flightState = kInFlight;
    c->flyer.control.targetAltitude = 80;
    // Each flies toward the far side, through the other army.
    c->unit.Destination = PackPoint(army ? 100 : 900, 100 + (i / 10) * 90);
    copters.push_back(c);
  }
  for (auto _ : state) {
    GameInfo.GameClockMs += 66;
    for (Copter* c : copters) {
      if (CopterItem(c)->Health <= 0) CopterItem(c)->Health = 200;
      CopterUpdate(c);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
  int shots = 0;  // nothing moves the shots here, so they all stay
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) shots += AsProjectile(WorldItemIndex.entries[i].item) != nullptr;
  state.counters["shots"] = benchmark::Counter(shots, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CopterUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
