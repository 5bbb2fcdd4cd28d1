// One running frame of the demo mission as the main loop runs it: the frame
// (clock, keys, item updates, camera, the map and its items drawn, the
// flip) and the presentation of the picture, with 100 and 1,000 drawn
// objects on the island, 200 troopers of two armies among them, and the
// camera gliding over it. Reports
// ms_per_frame and its share of the 66 ms frame step (of_frame_step).
// Also the time of LoadLevel for the demo mission and for a 256 x 256 map,
// the island with 300 vehicles under AI (time per vehicle update), and a
// battle frame: 100 AI helicopters of three armies flying and fighting
// over the island with up to 1,000 shots in flight and 100 explosions
// (ms_per_frame and us_per_copter_update).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/ExtnText.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/disp.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/level.h"
#include "shell/maths.h"
#include "testkit/bytes.h"
#include "testkit/maps.h"
#include "testkit/scene.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/position.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The demo tree, written by the mkdemo next to this program's folder, with
// a second mission folder holding a 256 x 256 map on the island's tileset.
std::string root;

const std::string& DemoRoot() {
  if (!root.empty()) return root;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  root = (fs::temp_directory_path() / ("skyvane-bench-frame-" + std::to_string(::getpid()))).string();
  const std::string mkdemo = (self.parent_path().parent_path() / "mkdemo").string();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  if (std::system((mkdemo + " " + root).c_str()) != 0) std::abort();
  testkit::MapLayout big;
  big.width = big.height = 256;
  big.tiles.resize(256 * 256);
  for (size_t i = 0; i < big.tiles.size(); ++i) big.tiles[i] = static_cast<uint16_t>((i / 256 / 7 + i % 256 / 5) % 10);
  std::ifstream in(root + "/data/island/map/island.atl", std::ios::binary);
  const std::vector<uint8_t> tileset((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (tileset.empty()) std::abort();
  if (!testkit::WriteMission(root, "data/big", "big", testkit::WriteMapFile(big), "island", tileset, {})) std::abort();
  fs::copy_file(root + "/data/island/palette.bmp", root + "/data/big/palette.bmp");
  return root;
}

void StartGame() {
  static bool started = false;
  if (started) return;
  started = true;
  plat::Init(plat::Backend::Test);
  plat::SetCurrentDir(DemoRoot());
  InitBasePath();
  InitTrigTables();
  ResetAnimFrames();
  if (!plat::CreateGameWindow("bench", 800, 600) || InitDirectDraw() != 0 || !ExtnTextLoad()) std::abort();
  InitDirectInput();
  GameInit();
}

// Loads a mission as the game mode's first frame does, past the start wait.
void Load(const char* folder, const char* map) {
  if (MapLoaded()) {
    GameInfo.NextGameMode = kModeGame;
    GameInfo.ModeChangeRequested = 1;
    FreeLevel();
  }
  ReadCampaignFile();
  SetCurrentMission(FindMission(1));
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "%s", folder);
  std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "%s", map);
  GameInfo.MissionNumber = 1;
  GameInfo.MissionPart = 1;
  GameInfo.GameMode = kModeGame;
  GameInfo.PauseFlags = 0;
  LoadLevel(0);
  if (!MapLoaded()) std::abort();
  GameInfo.PauseFlags = 0;
  GameInfo.ModeFirstFrame = 0;
}

void BM_RunningFrame(benchmark::State& state) {
  StartGame();
  Load("data\\island", "island");
  GameRunFrame();  // the first frame after the load starts the mission
  const int objects = static_cast<int>(state.range(0));
  auto scene = std::make_unique<testkit::DisplayScene>();
  testkit::BuildScene(*scene, objects, Rect{16, 40, MapState.Header.PixelWidth - 16, MapState.Header.PixelHeight - 8}, 7);
  // Troopers of two armies on the land round the middle of the island.
  std::vector<Item*> troopers;
  const int cx = MapState.Header.PixelWidth / 2, cy = MapState.Header.PixelHeight / 2;
  for (int i = 0; i < static_cast<int>(state.range(1)); ++i) {
    const int x = cx - 240 + (i * 37) % 480, y = cy - 160 + (i * 53) % 320;
    if (Item* t = CreateTrooper("", x, y, i % 2, i % 2, 0, 0, 0, 1, (i * 29) & 255, i % 6, 0, 0, kGroundAltitude))
      troopers.push_back(t);
  }
  int frame = 0;
  const MapPoint corners[2] = {{0, 0}, {static_cast<int16_t>(MapState.Header.PixelWidth),
                                        static_cast<int16_t>(MapState.Header.PixelHeight)}};
  double total = 0;
  for (auto _ : state) {
    // The camera glides corner to corner and back.
    if (frame % 40 == 0) MapState.CameraTarget = corners[(frame / 40) % 2];
    testkit::MoveSome(*scene, 5, 3);
    plat::TestClockAdvance(66);
    GameInfo.FrameStepMs = 66;
    const auto t0 = Clock::now();
    GameRunFrame();
    plat::Present();
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ++frame;
  }
  const double ms = total / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = ms;
  state.counters["of_frame_step"] = ms / 66.0;
  state.counters["objects"] = objects;
  state.counters["troopers"] = static_cast<double>(troopers.size());
  for (Item* t : troopers) DestroyTrooper(t, 1);
  scene.reset();
}
BENCHMARK(BM_RunningFrame)->Args({100, 0})->Args({100, 200})->Args({1000, 200})->Unit(benchmark::kMillisecond);

void BM_LoadLevel(benchmark::State& state) {
  StartGame();
  const bool big = state.range(0) != 0;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Load(big ? "data\\big" : "data\\island", big ? "big" : "island");
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  state.counters["ms_per_load"] = total / static_cast<double>(state.iterations());
  state.counters["map_side_tiles"] = big ? 256 : 64;
}
BENCHMARK(BM_LoadLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The island with 300 vehicles of two hostile armies under AI, each sent to
// random places on the island and sent on again when it arrives: the frame
// as above plus every vehicle's update. Reports ns_per_vehicle_update (the
// vehicle updates alone) and ms_per_frame.
void BM_VehicleUpdates(benchmark::State& state) {
  StartGame();
  Load("data\\island", "island");
  GameRunFrame();
  const int count = static_cast<int>(state.range(0));
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // A random point on open land.
  auto land = [&]() {
    for (;;) {
      const int x = 64 + next(MapState.Header.PixelWidth - 128), y = 64 + next(MapState.Header.PixelHeight - 128);
      const uint16_t tile = PosToTileIndex(PackPoint(x, y));
      if (!(MapTileTrig(tile) & 1) && MapState.Layers.Move[tile] < 15) return PackPoint(x, y);
    }
  };
  std::vector<uint32_t> uids;
  const int types[] = {0, 1, 3};
  for (int i = 0; i < count; ++i) {
    const uint32_t at = land();
    const int army = 1 + i % 2;
    Item* v = VehicleCreate(types[i % 3], nullptr, PointX(at), PointY(at), army, army, 0, 0, 0, next(256),
                            kGroundAltitude);
    if (!v) continue;
    AsUnit(v)->AiMode = kAiAttack;
    uids.push_back(v->Uid);
  }
  state.counters["vehicles"] = static_cast<double>(uids.size());
  double updates = 0, frames = 0;
  for (auto _ : state) {
    for (uint32_t uid : uids)
      if (Unit* u = AsUnit(ItemFromUid(uid)); u && u->item.Health > 0 && !u->Destination) u->Destination = land();
    plat::TestClockAdvance(66);
    GameInfo.FrameStepMs = 66;
    const auto t0 = Clock::now();
    for (uint32_t uid : uids)
      if (Item* v = ItemFromUid(uid)) VehicleUpdate(v);
    const auto t1 = Clock::now();
    GameRunFrame();
    const auto t2 = Clock::now();
    updates += std::chrono::duration<double, std::nano>(t1 - t0).count();
    frames += std::chrono::duration<double, std::milli>(t2 - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ns_per_vehicle_update"] = updates / n / static_cast<double>(std::max<size_t>(uids.size(), 1));
  state.counters["ms_per_frame"] = frames / n;
}
BENCHMARK(BM_VehicleUpdates)->Arg(300)->Unit(benchmark::kMillisecond);

uint32_t gRng = 12345;
int Rand(int n) {
  gRng = gRng * 1103515245u + 12345u;
  return static_cast<int>((gRng >> 8) % static_cast<uint32_t>(n));
}

int CountOf(uint32_t type) {
  int n = 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (WorldItemIndex.entries[i].item->Type == type && !(WorldItemIndex.entries[i].item->State & kStateGone)) ++n;
  return n;
}

void BM_BattleFrame(benchmark::State& state) {
  StartGame();
  Load("data\\island", "island");
  GameRunFrame();
  const int w = MapState.Header.PixelWidth, h = MapState.Header.PixelHeight;
  std::vector<Copter*> copters;
  for (int i = 0; i < 100; ++i) {
    const int army = 1 + i % 3;
    Copter* c = CopterCreate(kCopterScout, "", 64 + Rand(w - 128), 64 + Rand(h - 128), 120, GetArmyColor(army), army,
                             0, 0, 0, Rand(256));
    if (!c) std::abort();
    UnitSetAutonomous(CopterItem(c), 1);
    UnitSetAiMode(CopterItem(c), kAiAttack);
    copters.push_back(c);
  }
  Item* shooter = CopterItem(copters[0]);
  Item* rifle = WeaponCreate("", shooter->Army, TemplateIndexOfId(MakeObjId(45, 9, 0)), 0, 0, -1, 1);
  if (!rifle) std::abort();
  double total = 0, copterTime = 0;
  for (auto _ : state) {
    for (int n = CountOf(kItemTypeProjectile); n < 1000; ++n) {
      const int16_t x = static_cast<int16_t>(32 + Rand(w - 64)), y = static_cast<int16_t>(32 + Rand(h - 64));
      FireProjectile(rifle, shooter, nullptr, {x, y, 40}, static_cast<uint8_t>(Rand(256)),
                     {x, static_cast<int16_t>(y - 300), 40}, 0, static_cast<uint8_t>(Rand(256)));
    }
    for (int n = CountOf(kItemTypeExplosion); n < 100; ++n)
      CreateExplosion(32 + Rand(w - 64), 32 + Rand(h - 64), 0, 140, 4, 0, 0, -1, 0, 0);
    plat::TestClockAdvance(66);
    GameInfo.FrameStepMs = 66;
    const auto t0 = Clock::now();
    GameRunFrame();
    plat::Present();
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The copters' own share: one more update pass over them alone.
    const auto c0 = Clock::now();
    int updated = 0;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (Item* item = WorldItemIndex.entries[i].item; IsCopter(item) && !(item->State & kStateGone)) {
        ItemUpdate(item);
        ++updated;
      }
    copterTime += std::chrono::duration<double, std::micro>(Clock::now() - c0).count() / std::max(1, updated);
  }
  const double ms = total / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = ms;
  state.counters["of_frame_step"] = ms / 66.0;
  state.counters["us_per_copter_update"] = copterTime / static_cast<double>(state.iterations());
  state.counters["copters"] = CountOf(kItemTypeCopter);
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
