// World grid queries, relinking, the item update pass and the world
// effects among many items on a 256 x 256-tile map.
#include "testkit/resets.h"
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "testkit/maps.h"
#include "shell/disp.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/army.h"
#include "testkit/combat.h"
#include "testkit/itemworld.h"
#include "testkit/objects.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/objdefs.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/object.h"
#include "world/wobject.h"

namespace {

constexpr int kMapTiles = 256;
constexpr int kMapPixels = kMapTiles * 16;

// A map scattered with items of 16 to 64 pixels, made as the kinds make them.
struct World {
  explicit World(int count) {
    InitTrigTables();
    GameInfo = GameInfoRecord{};
    ItemIndexReset();
    MapCreateBlank(kMapTiles, kMapTiles);
    WorldGridInit(&MapWorldGrid, kMapPixels, kMapPixels);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pos(0, kMapPixels - 1), size(16, 64);
    items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      items.push_back(std::make_unique<WorldObject>());
      Item* item = &items.back()->header;
      item->Flags = kItemMap;
      item->Army = static_cast<int8_t>(i % 4);
      const int w = size(rng), h = size(rng);
      const Rect box = {-w / 2, -h, w - w / 2, 0};
      ItemInit(item, nullptr, kItemTypeObject, PackPoint(pos(rng), pos(rng)), box, 0, 0);
      item->HitBox[0] = item->BoxLeft;
      item->HitBox[1] = item->BoxTop;
      item->HitBox[2] = item->BoxRight;
      item->HitBox[3] = item->BoxBottom;
      GridItemChanged(item);
      item->Parts.collisionBox[0] = box.left;
      item->Parts.collisionBox[1] = box.top;
      item->Parts.collisionBox[2] = box.right;
      item->Parts.collisionBox[3] = box.bottom;
    }
    for (int i = 0; i < 1024; ++i) points.push_back(PackPoint(pos(rng), pos(rng)));
  }
  ~World() {
    for (auto& item : items) DestroyItemObject(&item->header, &MapWorldGrid, 1);
    WorldGridFree(&MapWorldGrid);
    ItemIndexReset();
    MapReset();
  }
  std::vector<std::unique_ptr<WorldObject>> items;
  std::vector<uint32_t> points;
};

size_t ChainLength(Item* chain) {
  size_t n = 0;
  for (; chain; chain = chain->QueryNext) ++n;
  return n;
}

void RectQuery(benchmark::State& state, int w, int h) {
  World world(static_cast<int>(state.range(0)));
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const uint32_t p = world.points[i++ & 1023];
    const Rect r = {PointX(p) - w / 2, PointY(p) - h / 2, PointX(p) + w / 2, PointY(p) + h / 2};
    Item* chain = GridQueryRectAll(r, &MapWorldGrid);
    found += ChainLength(chain);
    benchmark::DoNotOptimize(chain);
  }
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_GridQueryRectScreen(benchmark::State& state) { RectQuery(state, 800, 600); }
void BM_GridQueryRectBlast(benchmark::State& state) { RectQuery(state, 128, 128); }

void BM_GridItemsAtPoint(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GridItemsAtPoint(world.points[i++ & 1023], &MapWorldGrid));
}

// Every item moves a few pixels a frame and is relinked, as the update pass
// does; the time is per item moved.
void BM_RelinkMovingItems(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    const int dx = (step & 64) ? -3 : 3, dy = (step & 128) ? -2 : 2;
    ++step;
    for (auto& owned : world.items) {
      Item* item = &owned->header;
      item->PrevX = item->X;
      item->PrevY = item->Y;
      item->X = static_cast<int16_t>(item->X + dx);
      item->Y = static_cast<int16_t>(item->Y + dy);
      WorldGridRelink(item, &MapWorldGrid, 0);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Real units and weapon items of each kind, made by their kinds'
// constructors (any army); the kinds' definitions must be loaded.
Item* MakeKind(int kind, int army, int x, int y) {
  switch (kind) {
    case 0:
      return CreateTrooper(nullptr, x, y, GetArmyColor(army), army, kItemMap, 1, 0, 0, -1, 0, 1, 0, kGroundAltitude);
    case 1: return VehicleCreate(3, nullptr, x, y, GetArmyColor(army), army, kItemMap, 1, 0, 0, kGroundAltitude);
    case 2: return WeaponCreate(nullptr, army, GetObjectTemplate(45, 2, 0), PackPoint(x, y), kItemMap, 5, 1);
    case 3: return CreatureCreate(kInsectRoach, nullptr, x, y, kGroundAltitude, army, kItemMap, 1, 0);
    case 4:
      return CopterItemOrNull(CopterCreate(0, nullptr, x, y, 0, GetArmyColor(army), army, kItemMap, 1, 0, 0));
    default: return BalloonCreate(0, nullptr, x, y, kGroundAltitude, GetArmyColor(army), army, kItemMap, 1, 0, 0);
  }
}

// The update pass through the kind dispatch over a mix of kinds (troopers,
// vehicles, weapon items, creatures, copters, balloons), with the removal
// of the few items that went; the time is per item.
void BM_ItemsUpdateAll(benchmark::State& state) {
  World world(0);
  MapState.PlayArea = Rect{0, 0, kMapPixels, kMapPixels};
  DisplayGridInit(&MapDisplayGrid, kMapPixels, kMapPixels);
  ArmyReset();
  CreateArmyForces();
  {
    testkit::ItemKinds kinds;
    testkit::AddWeaponTemplates();
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> pos(16, kMapPixels - 16);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
      if (!MakeKind(i % 6, i % 4, pos(rng), pos(rng))) break;
    GameInfo.FrameStepMs = 16;
    GameInfo.FrameSeconds = 0.016f;
    int frame = 0;
    for (auto _ : state) {
      ItemsUpdateAll();
      // One item in a thousand goes each frame, and as many come.
      for (int g = 0; g < count / 1000 && WorldItemIndex.count > 0; ++g) {
        const int32_t at = (frame * 37 + g * 101) % WorldItemIndex.count;
        WorldItemIndex.entries[at].item->State |= kStateGone;
      }
      RemoveGoneItems();
      while (WorldItemIndex.count < count)
        if (!MakeKind(frame % 6, frame % 4, pos(rng), pos(rng))) break;
      ++frame;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    FreeAllItems();
  }
  FreeArmyForces();
  ArmyReset();
  FreeObjectRegistries();
  testkit::ResetObjects();
  DisplayGridFree(&MapDisplayGrid);
}

// Placing objects as a map load does: rocks, walls, trees, radars, cars and
// three-piece towers from their definitions and pictures, then freeing
// them; the time is per object asked for.
void BM_MakeObjects(benchmark::State& state) {
  World world(0);
  DisplayGridInit(&MapDisplayGrid, kMapPixels, kMapPixels);
  testkit::OpenObjectWorld();
  const uint32_t ids[] = {MakeObjId(20, 1, 0), MakeObjId(26, 2, 0), MakeObjId(22, 1, 0), MakeObjId(42, 1, 0),
                          MakeObjId(43, 7, 0), MakeObjId(38, 9, 0)};
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> pos(64, kMapPixels - 64);
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i)
      benchmark::DoNotOptimize(MakeObject(nullptr, i % 4, ids[i % 6], PackPoint(pos(rng), pos(rng)), kItemMap, 1, 0));
    state.PauseTiming();
    FreeAllItems();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
  testkit::ResetObjects();
  DisplayGridFree(&MapDisplayGrid);
}

// The effect tables kept full of debris and smoke (the tables hold at most
// 199 and 99 entries, so the live count is what fits); the time is per
// live effect.
void BM_EffectsUpdate(benchmark::State& state) {
  World world(0);
  DisplayGridInit(&MapDisplayGrid, kMapPixels, kMapPixels);
  MapState.PlayArea = Rect{0, 0, kMapPixels, kMapPixels};
  MapState.ScreenRect = Rect{0, 0, 800, 600};
  FramesPerSecond = 30;
  EffectsInit();
  GameInfo.FrameStepMs = 16;
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> pos(64, kMapPixels - 64);
  const int wanted = static_cast<int>(state.range(0));
  int64_t live = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = SmallEffects.used + LargeEffects.used; i < wanted; ++i) {
      const uint32_t p = PackPoint(pos(rng), pos(rng));
      if (i % 2) SpawnDebris(p, nullptr, i % 10, 9, 40, -1);
      else SpawnSmokePuff(p, 10);
    }
    live += SmallEffects.used + LargeEffects.used;
    state.ResumeTiming();
    EffectsUpdate();
  }
  state.SetItemsProcessed(live);
  state.counters["live"] = benchmark::Counter(static_cast<double>(live), benchmark::Counter::kAvgIterations);
  EffectsShutdown();
  DisplayGridFree(&MapDisplayGrid);
}

BENCHMARK(BM_GridQueryRectScreen)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_GridQueryRectBlast)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_GridItemsAtPoint)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_RelinkMovingItems)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_MakeObjects)->Arg(300);
BENCHMARK(BM_ItemsUpdateAll)->Arg(1000)->Arg(8000);
BENCHMARK(BM_EffectsUpdate)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
