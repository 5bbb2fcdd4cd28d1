// The flight step of many flyers with their feelers over a 256 x 256-tile
// map, and the force step of items pushed by forces.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "testkit/maps.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "units/creature.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/flight.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/position.h"

namespace {

constexpr int kMapTiles = 256;
constexpr int kMapPixels = kMapTiles * 16;

// Hilly ground with ridges of raised flight heights and a few closed tiles,
// scattered with objects of 16 to 64 pixels, and the moving items.
struct World {
  // The tables, game record, item index, map and grid are set up before the first item is added,
  // because adding and placing items works on them. The fixed seed gives the same map and items
  // for the same arguments.
  World(int objects, int movers, uint32_t moverType) {
    InitTrigTables();
    GameInfo = GameInfoRecord{};
    GameInfo.FrameStepMs = 100;
    GameInfo.FrameSeconds = 0.1f;
    ItemIndexReset();
    MapCreateBlank(kMapTiles, kMapTiles);
    MapState.PlayArea = Rect{0, 0, kMapPixels, kMapPixels};
    WorldGridInit(&MapWorldGrid, kMapPixels, kMapPixels);
    std::mt19937 rng(4242);
    MapLayers& l = MapState.Layers;
    for (int t = 0; t < kMapTiles * kMapTiles; ++t) {
      const int x = t % kMapTiles, y = t / kMapTiles;
      // Ground height goes in blocks of 8 x 8 tiles through 0, 8, 16, 24 and 32: tile (20, 9)
      // gives (2 + 1) % 5 = 3, so 24.
      l.Heights[t] = static_cast<int16_t>(((x / 8 + y / 8) % 5) * 8);
      l.FlightHeights[t] = static_cast<int16_t>((x % 32 == 0) ? 120 : 60);
      // About one tile in 500, some 131 of the 65,536, is closed, ridge tiles included.
      if (rng() % 500 == 0) l.FlightHeights[t] = 255;
    }
    std::uniform_int_distribution<int> pos(16, kMapPixels - 16), size(16, 64);
    for (int i = 0; i < objects; ++i) {
      Item* item = Add(kItemTypeObject, pos(rng), pos(rng), 4);
      const int w = size(rng), h = size(rng);
      // The position is the middle of the bottom edge. Taking w - w / 2 for the right side keeps
      // odd widths whole: 33 runs from -16 to 17. The collision box repeats these bounds.
      ItemSetBounds(item, -w / 2, -h, w - w / 2, 0);
      int32_t* cb = item->Parts.collisionBox;
      cb[0] = -w / 2;
      cb[1] = -h;
      cb[2] = w - w / 2;
      cb[3] = 0;
      item->Height = static_cast<int16_t>(size(rng));
      // Called once the bounds, box and height are final, as they replace the 12-pixel rectangle
      // that Add gave the item.
      GridItemChanged(item);
    }
    for (int i = 0; i < movers; ++i) {
      Item* item = Add(moverType, pos(rng), pos(rng), i % 4);
      item->HitBox[0] = item->HitBox[1] = -12;
      item->HitBox[2] = item->HitBox[3] = 12;
      item->Health = 100;
      item->Height = 16;
      item->Altitude = item->PrevAltitude = 80;
      GridItemChanged(item);
      item->Speed = 60;
      movers_.push_back(item);
    }
  }
  // Each item is taken down while the grid still stands, and the grid is freed after the last one.
  // The records themselves outlive this body, since items_ is destroyed after it.
  ~World() {
    for (auto& unit : items_) {
      FreeItemForce(&unit->unit.item);
      DestroyItemObject(&unit->unit.item, &MapWorldGrid, 1);
    }
    WorldGridFree(&MapWorldGrid);
    ItemIndexReset();
    MapReset();
  }
  // The returned item lies inside a record that items_ owns. Each record has its own allocation,
  // so the pointers in movers_ and in the benchmarks stay good as items_ grows.
  Item* Add(uint32_t type, int x, int y, int army) {
    // A flying kind's whole record: its flyer part lies past the unit block,
    // and the flight step writes there.
    items_.push_back(std::make_unique<Creature>());
    Item* item = &items_.back()->unit.item;
    item->Flags = kItemMap;
    item->Army = static_cast<int8_t>(army);
    ItemInit(item, nullptr, type, PackPoint(x, y), Rect{-12, -12, 12, 12}, 0, 0);
    return item;
  }
  std::vector<std::unique_ptr<Creature>> items_;
  std::vector<Item*> movers_;
};

// One flyer's step: feelers, the move with its retries, then the position
// taken (the time is per flyer step).
void BM_FlyerStep(benchmark::State& state) {
  World world(2000, 1000, kItemTypeAirmine);
  BuildFeelerTable();
  std::mt19937 rng(7);
  // Runs parallel to movers_: parts[k] belongs to movers_[k].
  std::vector<FlyerPart*> parts;
  for (Item* u : world.movers_) {
    FlyerPart* f = UnitFlyerPart(u);
    f->clearance = 20;
    // Splits the flyers by odd and even Uid, so both settings are measured.
    f->flightHeights = (u->Uid & 1) ? 1 : 0;
    f->climbRate = 40;
    f->ramDamage = 5;
    f->control.desiredSpeed = 60;
    f->control.desiredHeading = f->travelHeading = static_cast<uint8_t>(rng());
    parts.push_back(f);
  }
  size_t i = 0, collided = 0;
  for (auto _ : state) {
    // Takes the flyers in turn, so 1,000 iterations step each of them once.
    const size_t k = i++ % world.movers_.size();
    Item* u = world.movers_[k];
    FlyerPart* f = parts[k];
    ProbeFeelers(u, f);
    uint32_t out = 0;
    // A result of 0 counts as a collision: the flyer stays put and gets a new random heading, so
    // that it does not keep trying the same way.
    if (FlyerMove(u, f, &out) == 0) {
      ++collided;
      f->control.desiredHeading = static_cast<uint8_t>(rng());
      f->control.desiredSpeed = 60;
    } else if (PointsDiffer(out, PackPoint(u->X, u->Y))) {
      // The old position is saved before it is overwritten, and the grid is told only after the
      // new one is in place. Altitude jumps straight to the target.
      u->PrevX = u->X;
      u->PrevY = u->Y;
      u->X = PointX(out);
      u->Y = PointY(out);
      u->Altitude = u->PrevAltitude = f->control.targetAltitude;
      GridItemChanged(u);
      ItemPositionChanged(u, u->Altitude, 0);
    }
    // The turn is completed at once, so the next step travels along the heading chosen in this
    // one, including a new one picked after a collision.
    f->travelHeading = f->control.desiredHeading;
  }
  // Averaged over the iterations, this is the share of steps that collided, from 0 to 1.
  state.counters["collided"] = benchmark::Counter(static_cast<double>(collided), benchmark::Counter::kAvgIterations);
}

// One force step of one of 100 forced items among 8,000 (the time is per
// force step).
void BM_ForceStep(benchmark::State& state) {
  World world(7900, 100, kItemTypeWinchable);
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> pos(16, kMapPixels - 16);
  int n = 0;
  for (Item* u : world.movers_) {
    u->Altitude = u->PrevAltitude = 0;
    const uint32_t centre = PackPoint(u->X + 40, u->Y - 30);
    // Deals four kinds of force out in turn, 25 items to each, so the time is an average over
    // them.
    switch (n++ % 4) {
      case 0:
        SetItemForce(u, kForceRadial, centre, 0, 0, kForceFalloff, 80, 200, 300, kSurfaceGround, 0, 0, 0);
        break;
      case 1:
        SetItemForce(u, kForceLane, PackPoint(u->X - 50, u->Y), 0, 192, 0, 0, -150, 400, kSurfaceGround, 80, 4, 16);
        break;
      case 2:
        SetItemForce(u, kForceRadial, centre, 0, 0, kForcePulses, 0, -100, 300, kSurfaceGround, 0, 200, 64);
        break;
      default:
        SetItemForce(u, kForceRadial, centre, 0, 0, kForceSpin, 90, 100, 300, kSurfaceGround, 0, 0, 0);
        break;
    }
  }
  size_t i = 0;
  int turns = 0;
  for (auto _ : state) {
    Item* u = world.movers_[i++ % world.movers_.size()];
    // With 100 items taken in turn, 1 ms a call puts 100 ms between two steps of the same item,
    // matching FrameStepMs.
    GameInfo.GameClockMs += 1;
    turns += ApplyForce(u);
    // Cleared so that one call's step does not carry over into the item's next turn.
    u->Force->stepX = u->Force->stepY = u->Force->stepZ = 0;
  }
  benchmark::DoNotOptimize(turns);
}

BENCHMARK(BM_FlyerStep);
BENCHMARK(BM_ForceStep);

}  // namespace

BENCHMARK_MAIN();
