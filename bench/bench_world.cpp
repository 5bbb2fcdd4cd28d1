// World grid queries and relinking among many items on a 256 x 256-tile map.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"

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
      items.push_back(std::make_unique<Item>());
      Item* item = items.back().get();
      item->Flags = kItemMap;
      item->Army = static_cast<int8_t>(i % 4);
      const int w = size(rng), h = size(rng);
      const Rect box = {-w / 2, -h, w - w / 2, 0};
      ItemInit(item, nullptr, kItemTypeObject, PackPoint(pos(rng), pos(rng)), box, 0, 0);
      item->HitBox[0] = item->BoxLeft;
      item->HitBox[1] = item->BoxTop;
      item->HitBox[2] = item->BoxRight;
      item->HitBox[3] = item->BoxBottom;
      item->Parts.collisionBox[0] = box.left;
      item->Parts.collisionBox[1] = box.top;
      item->Parts.collisionBox[2] = box.right;
      item->Parts.collisionBox[3] = box.bottom;
    }
    for (int i = 0; i < 1024; ++i) points.push_back(PackPoint(pos(rng), pos(rng)));
  }
  ~World() {
    for (auto& item : items) DestroyItemObject(item.get(), &MapWorldGrid, 1);
    WorldGridFree(&MapWorldGrid);
    ItemIndexReset();
    MapReset();
  }
  std::vector<std::unique_ptr<Item>> items;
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
      Item* item = owned.get();
      item->PrevX = item->X;
      item->PrevY = item->Y;
      item->X = static_cast<int16_t>(item->X + dx);
      item->Y = static_cast<int16_t>(item->Y + dy);
      WorldGridRelink(item, &MapWorldGrid, 0);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_GridQueryRectScreen)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_GridQueryRectBlast)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_GridItemsAtPoint)->Arg(500)->Arg(2000)->Arg(8000);
BENCHMARK(BM_RelinkMovingItems)->Arg(500)->Arg(2000)->Arg(8000);

}  // namespace

BENCHMARK_MAIN();
