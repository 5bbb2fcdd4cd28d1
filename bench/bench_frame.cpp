// A running frame of armed units of every kind fighting on a 256 x 256 map
// (update, draw and present timed apart, median and 95th percentile per
// frame, at 100, 1,000 and 8,000 units). Also the time of LoadLevel for the
// demo mission and for a 256 x 256 map, the island with 300 vehicles under
// AI (time per vehicle update), and a battle frame: 100 AI helicopters of
// three armies flying and fighting over the island with up to 1,000 shots
// in flight and 100 explosions (ms_per_frame and us_per_copter_update).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "missions/pad.h"
#include "missions/timers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/ExtnText.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/armyeffects.h"
#include "shell/audio.h"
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
#include "ui/dashboard.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/wobject.h"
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
  // The island's object definitions and pictures, for the troopers' rifles.
  fs::copy_file(root + "/data/island/Object.aai", root + "/data/big/Object.aai");
  fs::copy(root + "/data/island/objects", root + "/data/big/objects", fs::copy_options::recursive);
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

uint32_t gRng = 12345;
int Rand(int n) {
  gRng = gRng * 1103515245u + 12345u;
  return static_cast<int>((gRng >> 8) % static_cast<uint32_t>(n));
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// A running frame of the 256 x 256 map with armed units of every kind
// (troopers with rifles, vehicles, helicopters and creatures, their own
// weapons) of three hostile armies under attack orders, finding targets and
// fighting. The units stand at one density whatever their count: the
// square they fill grows with it, to the whole map at 8,000. The frame runs
// as the game's does, timed in three parts: update (the timers, every
// item, the effects, the removals and the camera), draw (the map frame and
// the dashboard, to the flip) and present. Reports the median and the 95th
// percentile of each part and of the whole, per frame, in milliseconds, and
// the dashboard's part (its input step and drawing, the radar over every
// unit) with its share of the frame. Every count runs the same number of
// frames (see FramesToRun).
void BM_RunningFrame(benchmark::State& state) {
  StartGame();
  Load("data\\big", "big");
  GameRunFrame();  // the first frame after the load starts the mission
  const int count = static_cast<int>(state.range(0));
  const int w = MapState.Header.PixelWidth, h = MapState.Header.PixelHeight;
  const int side = static_cast<int>(std::lround((w - 96) * std::sqrt(count / 8000.0)));
  const int left = (w - side) / 2, top = (h - side) / 2;
  gRng = 4242;
  // The rifle's template is made on demand: the map itself holds none.
  const int rifle = GetObjectTemplate(45, 9, 0);
  if (rifle < 0) std::abort();
  int made[4] = {}, armed = 0;
  std::vector<uint32_t> uids;
  for (int i = 0; i < count; ++i) {
    const int army = 1 + i % 3, x = left + Rand(side), y = top + Rand(side), facing = Rand(256);
    Item* unit = nullptr;
    switch (i / 3 % 4) {
      case 0:
        unit = CreateTrooper("", x, y, GetArmyColor(army), army, 0, 0, 0, 1, facing, 0, 1, 0, kGroundAltitude);
        if (unit)
          if (Item* gun = WeaponCreate(nullptr, army, rifle, PackPoint(x, y), kItemMap | kItemUndeployed, -1, 1)) {
            AsUnit(unit)->SlotUids[0] = gun->Uid;
            ++armed;
          }
        break;
      case 1:
        unit = VehicleCreate(i % 2 ? 0 : 3, nullptr, x, y, GetArmyColor(army), army, 0, 0, 0, facing, kGroundAltitude);
        break;
      case 2:
        if (Copter* c = CopterCreate(kCopterScout, "", x, y, 120, GetArmyColor(army), army, 0, 0, 0, facing)) {
          unit = CopterItem(c);
          UnitSetAutonomous(unit, 1);
        }
        break;
      default:
        unit = CreatureCreate(i % 2 ? kInsectMutantWasp : kInsectFireAnt, nullptr, x, y, 0, army, kItemMap, 0, 0);
        break;
    }
    if (!unit) continue;
    UnitSetAiMode(unit, kAiAttack);
    ++made[i / 3 % 4];
    uids.push_back(unit->Uid);
  }
  MapState.CameraTarget = {static_cast<int16_t>(w / 2), static_cast<int16_t>(h / 2)};
  // The player's helicopter over the middle, out of the fight, so the
  // dashboard shows its radar over the battle, with two objectives.
  if (Copter* player = CopterCreate(kCopterScout, "captain", w / 2, h / 2, 120, GetArmyColor(0), 0, kItemMap, 0, 0, 0)) {
    CopterItem(player)->Flags |= kItemInvincible;
    GameInfo.NetSlotUnits[0][0] = CopterItem(player)->Uid;
    RadarAddMarker(w / 2 + 300, h / 2 - 200, nullptr);
    RadarAddMarker(w / 2 - 2000, h / 2, nullptr);
  }
  std::vector<double> update, draw, present, whole, dash;
  for (auto _ : state) {
    plat::TestClockAdvance(66);
    GameInfo.FrameStepMs = 66;
    // GameRunFrame's steps of a running mission, less the game keys.
    const auto t0 = Clock::now();
    GameInfo.FrameSeconds = static_cast<float>(GameInfo.FrameStepMs) * 0.001f;
    GameInfo.GameClockMs += GameInfo.FrameStepMs;
    TimersTick();
    const auto d0 = Clock::now();
    DashInput();
    const double dashInput = std::chrono::duration<double, std::milli>(Clock::now() - d0).count();
    ArmyEffectsExpire();
    ItemsUpdateAll();
    UpdatePadTimers();
    EffectsUpdate();
    RemoveGoneItems();
    CameraFollow();
    UpdateSoundOrigins();
    const auto t1 = Clock::now();
    DrawGameFrame();
    const auto t2 = Clock::now();
    plat::Present();
    const auto t3 = Clock::now();
    // The dashboard's drawing once more on its own, timed apart: its share
    // of the frame is this and its input step.
    SetDrawSurface(BackBuffer);
    DashDraw();
    UnlockSurface();
    dash.push_back(dashInput + std::chrono::duration<double, std::milli>(Clock::now() - t3).count());
    update.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    present.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    whole.push_back(std::chrono::duration<double, std::milli>(t3 - t0).count());
  }
  int hurt = 0;
  for (uint32_t uid : uids) {
    const Item* unit = ItemFromUid(uid);
    hurt += !unit || unit->Health < unit->FullHealth;
  }
  state.counters["units"] = made[0] + made[1] + made[2] + made[3];
  // Units hit or gone by the end: the armies did find each other.
  state.counters["hurt"] = hurt;
  state.counters["troopers"] = made[0];
  state.counters["armed_troopers"] = armed;
  state.counters["vehicles"] = made[1];
  state.counters["copters"] = made[2];
  state.counters["creatures"] = made[3];
  state.counters["frame_p50_ms"] = Percentile(whole, 0.5);
  state.counters["frame_p95_ms"] = Percentile(whole, 0.95);
  state.counters["update_p50_ms"] = Percentile(update, 0.5);
  state.counters["update_p95_ms"] = Percentile(update, 0.95);
  state.counters["draw_p50_ms"] = Percentile(draw, 0.5);
  state.counters["draw_p95_ms"] = Percentile(draw, 0.95);
  state.counters["present_p50_ms"] = Percentile(present, 0.5);
  state.counters["present_p95_ms"] = Percentile(present, 0.95);
  state.counters["dash_p50_ms"] = Percentile(dash, 0.5);
  state.counters["dash_share_pct"] = 100.0 * Percentile(dash, 0.5) / std::max(1e-9, Percentile(whole, 0.5));
}
// Every count runs the same frames of its battle: left to pick its own run
// length, the benchmark would time a few hundred frames of the small scene
// (long after its opening frames, when the fight has settled) against the
// first twenty of the large one, and the ratio would say nothing.
// SKYVANE_BENCH_FRAMES shortens the run (the sanitizer build's moment).
int64_t FramesToRun() {
  const char* env = std::getenv("SKYVANE_BENCH_FRAMES");
  const long n = env ? std::strtol(env, nullptr, 10) : 0;
  return n > 0 ? n : 200;
}
BENCHMARK(BM_RunningFrame)
    ->ArgName("units")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(FramesToRun())
    ->Unit(benchmark::kMillisecond);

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
    // The copters are picked before any is updated: a shot one fires goes
    // into the index and may move the entries, which must not bring a copter
    // round again.
    std::vector<uint32_t> copterUids;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (const Item* item = WorldItemIndex.entries[i].item; IsCopter(item) && !(item->State & kStateGone))
        copterUids.push_back(item->Uid);
    const auto c0 = Clock::now();
    int updated = 0;
    for (uint32_t uid : copterUids)
      if (Item* item = ItemFromUid(uid); item && !(item->State & kStateGone)) {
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
