// Path finding on a 256 x 256 map: tile searches over an open field, around
// a long wall and into a sealed maze, region searches over a grid of
// regions (open, with a detour and to an unreachable region), each reported
// as the median and 99th percentile time of one search; and the load time
// of a 256 x 256 map from its files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/fileio.h"
#include "shell/maths.h"
#include "testkit/harness.h"
#include "testkit/maps.h"
#include "world/map.h"
#include "world/path.h"
#include "world/region.h"

namespace {

// Map builders, search wrappers and a common timing loop serve the benchmarks below. Each search
// benchmark builds its map into the global MapState, draws its endpoints from a fixed seed before
// timing starts, and hands Measure a search that picks one by iteration number. The map build has
// to come first, since the searches take nothing but tile or region numbers and read the map from
// global state. The load benchmark goes its own way, writing map files to a temporary directory
// and loading them with loadmap.
constexpr int kSide = 256;
constexpr int kBlock = 18;  // region blocks: 14 x 14 regions

// Tile index in row order: T(3, 2) is 2 * 256 + 3 = 515. The last tile, T(255, 255), is 65535, so
// a side of 256 is the largest that fits uint16_t.
uint16_t T(int col, int row) { return static_cast<uint16_t>(row * kSide + col); }

// The library may call a benchmark function several times while it settles on an iteration count,
// so the static flag keeps this setup to one run per process.
void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  testkit::ResetGame();
  InitTrigTables();
}

// A map from MOVE bytes, with regions in kBlock-tile squares when asked.
void Build(const std::vector<uint8_t>& move, bool regions) {
  StartOnce();
  MapCreateBlank(kSide, kSide);
  // The copy length comes from the vector, so move must hold no more than the kSide * kSide bytes
  // of the layer.
  std::memcpy(MapState.Layers.Move, move.data(), move.size());
  // Region numbers start at 1 and step by 15 per row of blocks, because 256 / 18 leaves a narrow
  // fifteenth strip from tile 252 on. Tile (40, 20) falls in block (2, 1) and gets 1 + 2 + 15 =
  // 18; the largest number, 225, still fits a byte. Region() has to use the same formula.
  if (regions)
    for (int t = 0; t < kSide * kSide; ++t)
      MapState.Layers.Regn[t] = static_cast<uint8_t>(1 + (t % kSide) / kBlock + (t / kSide) / kBlock * 15);
  // These two calls come after the fills so that they work on the finished MOVE and REGN bytes.
  FinishMapLayers();
  BuildRegionLinks();
}

// Times one search per iteration and reports the median and 99th
// percentile in microseconds.
template <typename Search>
void Measure(benchmark::State& state, Search search, bool tiles = false) {
  std::vector<double> times;
  times.reserve(1 << 16);
  int64_t found = 0, expanded = 0;
  size_t i = 0;
  for (auto _ : state) {
    // The clock is read right around the search, which leaves the bookkeeping below out of the
    // sample.
    const auto start = std::chrono::steady_clock::now();
    const int ok = search(i++);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    found += ok;
    // Added up for region searches too, where the figure means nothing; the tiles flag decides
    // whether it is reported.
    expanded += LastTileSearchExpanded();
    benchmark::DoNotOptimize(ok);
  }
  std::sort(times.begin(), times.end());
  // Picks from the sorted times by rank: with 1000 samples, 0.99 gives index 990. The min keeps
  // the index inside the vector, and an empty run reports 0.
  auto at = [&](double q) { return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(q * times.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  // A share of searches as long as the search returns 0 or 1; the max avoids dividing by zero when
  // no iteration ran.
  state.counters["found"] = static_cast<double>(found) / std::max<size_t>(i, 1);
  if (tiles) state.counters["expanded"] = static_cast<double>(expanded) / std::max<size_t>(i, 1);
}

// One buffer for the tile searches, overwritten by each, so a path does not outlast the next call.
uint16_t gPath[kMaxMapTiles];

int TileSearch(uint16_t s, uint16_t g) {
  int count = 0;
  ChooseTileTest(nullptr);
  return FindTilePath(s, g, gPath, kMaxMapTiles, &count, 50000);
}

void BM_TileSearchOpenField(benchmark::State& state) {
  Build(testkit::OpenFieldMove(kSide, kSide), false);
  std::mt19937 rng(1);
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  // Coordinates run from 2 to 253, which keeps both ends off the border of the map.
  for (int i = 0; i < 512; ++i)
    pairs.push_back({T(2 + rng() % 252, 2 + rng() % 252), T(2 + rng() % 252, 2 + rng() % 252)});
  Measure(state, [&](size_t i) { return TileSearch(pairs[i % pairs.size()].first, pairs[i % pairs.size()].second); }, true);
}

void BM_TileSearchLongDetour(benchmark::State& state) {
  // A wall across the map, open only at its far end: the goal lies just
  // beyond it.
  std::vector<uint8_t> move = testkit::OpenFieldMove(kSide, kSide);
  // Blocks columns 0 to 199 of row 128, leaving columns 200 to 255 as the way through.
  for (int c = 0; c < 200; ++c) move[T(c, 128)] = 15;
  Build(move, false);
  std::mt19937 rng(2);
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  for (int i = 0; i < 256; ++i) {
    // Columns 20 to 179 lie well short of the gap, with the start above the wall and the goal
    // below it. From column 20 the path goes some 180 columns over and back again, for a goal at
    // most 16 rows down.
    const int c = 20 + static_cast<int>(rng() % 160);
    pairs.push_back({T(c, 120 + rng() % 6), T(c, 131 + rng() % 6)});
  }
  Measure(state, [&](size_t i) { return TileSearch(pairs[i % pairs.size()].first, pairs[i % pairs.size()].second); }, true);
}

void BM_TileSearchMazeUnreachable(benchmark::State& state) {
  // A winding maze whose goal is sealed in.
  std::vector<uint8_t> move = testkit::MazeMove(kSide, kSide);
  const int gc = 250, gr = 250;
  // Blocks the eight tiles around the goal and skips the goal itself, which keeps its maze value.
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (dr || dc) move[T(gc + dc, gr + dr)] = 15;
  Build(move, false);
  std::mt19937 rng(3);
  std::vector<uint16_t> starts;
  for (int i = 0; i < 256; ++i) {
    uint16_t s;
    // Draws again until the tile is below 15, the value used for walls above, so that no search
    // starts inside a wall. It reads the built map and therefore has to follow Build.
    do s = T(2 + rng() % 252, 2 + rng() % 252);
    while (MapState.Layers.Move[s] >= 15);
    starts.push_back(s);
  }
  Measure(state, [&](size_t i) { return TileSearch(starts[i % starts.size()], T(gc, gr)); }, true);
}

int RegionSearch(int a, int b) {
  int16_t path[kMaxRegionPath];
  int count = 0;
  return FindRegionPath(a, b, path, &count);
}

// Region number of a block, matching the numbering in Build: Region(7, 0) is 8 and Region(10, 10)
// is 161. The callers stay within blocks 0 to 13, which are whole 18-tile squares.
int Region(int bc, int br) { return 1 + bc + br * 15; }

void BM_RegionSearchOpen(benchmark::State& state) {
  Build(testkit::OpenFieldMove(kSide, kSide), true);
  std::mt19937 rng(4);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 512; ++i) pairs.push_back({Region(rng() % 14, rng() % 14), Region(rng() % 14, rng() % 14)});
  Measure(state, [&](size_t i) { return RegionSearch(pairs[i % pairs.size()].first, pairs[i % pairs.size()].second); });
}

void BM_RegionSearchDetour(benchmark::State& state) {
  // A column of regions switched off but for its last one.
  Build(testkit::OpenFieldMove(kSide, kSide), true);
  // Shuts block column 7 in rows 0 to 12. Starts lie left of it and goals right of it, both in
  // rows 0 to 3, so a route has to go down to row 13 or below and climb back.
  for (int br = 0; br < 13; ++br) DeactivateRegion(Region(7, br));
  std::mt19937 rng(5);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 256; ++i) pairs.push_back({Region(rng() % 7, rng() % 4), Region(8 + rng() % 6, rng() % 4)});
  Measure(state, [&](size_t i) { return RegionSearch(pairs[i % pairs.size()].first, pairs[i % pairs.size()].second); });
}

void BM_RegionSearchUnreachable(benchmark::State& state) {
  // The goal region's neighbours are all switched off.
  Build(testkit::OpenFieldMove(kSide, kSide), true);
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (dr || dc) DeactivateRegion(Region(10 + dc, 10 + dr));
  std::mt19937 rng(6);
  std::vector<int> starts;
  // Starts stay in blocks 0 to 7, clear of the switched-off ring at 9 to 11.
  for (int i = 0; i < 256; ++i) starts.push_back(Region(rng() % 8, rng() % 8));
  Measure(state, [&](size_t i) { return RegionSearch(starts[i % starts.size()], Region(10, 10)); });
}

void BM_RegionRoute(benchmark::State& state) {
  // The route query the unit AI makes, stale every time.
  Build(testkit::OpenFieldMove(kSide, kSide), true);
  std::mt19937 rng(7);
  // Switching a region off and on again leaves the map as it was but makes the stored routes
  // stale. Both calls and the random draws run inside the timed search, so their cost is part of
  // the result.
  Measure(state, [&](size_t) {
    DeactivateRegion(Region(13, 13));
    ActivateRegion(Region(13, 13));
    return RegionRouteNext(Region(rng() % 14, rng() % 14), Region(rng() % 14, rng() % 14)) != 0;
  });
}

void BM_LoadMap256(benchmark::State& state) {
  StartOnce();
  const std::string root = testkit::MakeTempDir("benchmap");
  testkit::MapLayout layout;
  layout.width = kSide;
  layout.height = kSide;
  const size_t n = size_t{kSide} * kSide;
  std::mt19937 rng(8);
  layout.tiles.resize(n);
  for (auto& t : layout.tiles) t = static_cast<uint16_t>(rng() % 256);
  for (const char* id : {"ELEV", "MOVE", "FLIG", "TRIG", "HIDN", "REGN", "BPAD", "NPAD", "OWNR"}) {
    std::vector<uint8_t> layer(n);
    // MOVE bytes run from 0 to 19, so about a quarter reach 15, the value used for walls above;
    // the other layers get 0 to 3.
    for (auto& b : layer) b = static_cast<uint8_t>(rng() % (std::string(id) == "MOVE" ? 20 : 4));
    layout.layers.push_back({id, layer});
  }
  for (int i = 0; i < 300; ++i) {
    layout.objects.push_back({static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 30),
                            static_cast<int32_t>(rng() % 4000), static_cast<int32_t>(rng() % 4000)});
    layout.entries.push_back(testkit::StandardOlayEntry(i, 1, 0, static_cast<uint8_t>(rng() % 5), 2, "obj"));
  }
  testkit::WriteMission(root, "data/big", "big", testkit::WriteMapFile(layout), "tiles",
                        testkit::WriteTileSetFile(testkit::MakeTileSetPicture(256)));
  plat::SetCurrentDir(root);
  InitBasePath();
  for (auto _ : state) {
    const int ok = loadmap("big", "tiles", "data/big");
    benchmark::DoNotOptimize(ok);
    // Unloading is kept off the clock, and each pass starts again without the map of the pass
    // before.
    state.PauseTiming();
    UnloadMap();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
}

}  // namespace

BENCHMARK(BM_TileSearchOpenField);
BENCHMARK(BM_TileSearchLongDetour);
BENCHMARK(BM_TileSearchMazeUnreachable);
BENCHMARK(BM_RegionSearchOpen);
BENCHMARK(BM_RegionSearchDetour);
BENCHMARK(BM_RegionSearchUnreachable);
BENCHMARK(BM_RegionRoute);
BENCHMARK(BM_LoadMap256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
