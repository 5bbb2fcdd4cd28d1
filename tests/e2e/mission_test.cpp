// The demo mission end to end: the main menu's mission-1 path loads it, the
// start wait is dismissed, it runs on the test backend's fake clock, is saved,
// resumed in a fresh game state and runs on exactly as without the break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/messages.h"
#include "boardgame/go.h"
#include "missions/compound.h"
#include "missions/event.h"
#include "missions/timers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "platform/sound.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/savegame.h"
#include "shell/winmain.h"
#include "testkit/bytes.h"
#include "testkit/harness.h"
#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "shell/savestream.h"
#include "world/itemkind.h"
#include "world/occupancy.h"
#include "world/position.h"
#include "ui/uiscreen_vorn.h"
#include "ui/dashboard.h"
#include "ui/UIControls.h"
#include "shell/level.h"
#include "shell/anim.h"
#include "units/unit.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/projectile.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "world/item.h"
#include "world/map.h"
#include "world/force.h"
#include "world/object.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/pilot.h"

namespace {

using e2e::GameRun;
using e2e::MakeDemoTree;
using e2e::StartsMission;

// A run of the game in which every item on the map stays on it, whatever
// happens in the mission.
GameRun RunGame(const std::string& root, std::function<void()> inMenus, const std::function<bool(int)>& onRunning,
                const std::function<void()>& everyPass = nullptr, const std::function<bool()>& atWait = nullptr) {
  std::string outside;
  GameRun run = e2e::RunGame(
      root, std::move(inMenus), onRunning,
      [&] {
        if (everyPass) everyPass();
        if (outside.empty() && GameInfo.GameMode == kModeGame && !GameInfo.ScreenRebuild)
          outside = e2e::ItemOutsideTheMap();
      },
      atWait);
  EXPECT_EQ(outside, "") << "an item left the map";
  return run;
}

// What must come out the same after a save and resume.
struct WorldState {
  std::vector<uint8_t> gameInfo;
  std::vector<uint8_t> map;
  std::vector<uint8_t> timers;
};

// `resumed`: the capture of a resumed game, whose event ids given out after
// the load run ahead by the ids the load took for the respawn listeners.
WorldState Capture(bool resumed = false) {
  WorldState s;
  GameInfoSaved g = GameInfo;
  // The pass that follows a load has its own start-up values; the rest of
  // the saved record must agree.
  g.ResumeFromSave = g.FreshStart = 0;
  std::memset(g.LastSaveName, 0, sizeof g.LastSaveName);
  g.LastFrameTimeMs = 0;
  // Reading the compounds back registers the respawn listeners again under
  // fresh ids, so the id counter runs a few ahead after a resume.
  g.NextEventId = 0;
  const auto* gb = reinterpret_cast<const uint8_t*>(&g);
  s.gameInfo.assign(gb, gb + sizeof g);
  const auto* mb = reinterpret_cast<const uint8_t*>(&MapState);
  s.map.assign(mb, mb + kMapSavedBytes);
  TimerTable timers = Timers;
  if (resumed) {
    const int32_t taken = ItemRedeployId - UnitRespawnId + 1;
    for (TimerSlot& slot : timers.slots)
      if (slot.id > ItemRedeployId) slot.id -= taken;
  }
  const auto* tb = reinterpret_cast<const uint8_t*>(&timers);
  s.timers.assign(tb, tb + sizeof timers);
  return s;
}

// The byte offsets where two records differ, for a readable failure.
std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::string out;
  for (size_t i = 0; i < a.size() && out.size() < 200; ++i)
    if (a[i] != b[i]) out += std::to_string(i) + " ";
  return out;
}

TEST(DemoMission, LoadsRunsSavesAndResumesAsIfUninterrupted) {
  const std::string root = MakeDemoTree("mission");
  constexpr int kSaveAt = 150, kRunOn = 200;

  testkit::ResetGame();
  WorldState uninterrupted;
  plat::RgbFrame picture;
  // The openness bits of the tiles are not saved: the level load marks them
  // from the world as it stands. A resumed game's must be those the marking
  // gives for the world at the save point.
  std::vector<uint8_t> openness;
  auto opennessBits = [] {
    std::vector<uint8_t> bits(static_cast<size_t>(MapState.Layers.TileCount));
    for (size_t t = 0; t < bits.size(); ++t) bits[t] = MapState.Layers.Trig[t] & 0x0C;
    return bits;
  };
  auto markedAfresh = [&] {
    MapLayers& l = MapState.Layers;
    const std::vector<uint8_t> kept(l.Trig, l.Trig + l.TileCount);
    for (int32_t t = 0; t < l.TileCount; ++t) l.Trig[t] &= static_cast<uint8_t>(~0x0C);
    for (int32_t t = 0; t < l.TileCount; ++t) FlagTileOpenness(static_cast<uint16_t>(t));
    std::vector<uint8_t> bits = opennessBits();
    std::copy(kept.begin(), kept.end(), l.Trig);
    return bits;
  };
  GameRun first = RunGame(root, nullptr, [&](int n) {
    if (n == 5) {
      picture = plat::PresentedFrame();
      if (const char* shot = std::getenv("SKYVANE_TEST_SHOT")) plat::WritePng(shot, picture);
    }
    if (n == kSaveAt) std::snprintf(PendingSaveName, sizeof PendingSaveName, "%s", "e2e.sav");
    if (n == kSaveAt + 1) {
      EXPECT_STREQ(GameInfo.LastSaveName, "e2e.sav");
      openness = markedAfresh();
    }
    if (n == kSaveAt + 1 + kRunOn) {
      uninterrupted = Capture();
      return false;
    }
    return true;
  });
  EXPECT_TRUE(first.sawWait);
  ASSERT_EQ(first.loadedPasses, kSaveAt + 1 + kRunOn);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  EXPECT_STREQ(GameInfo.MissionTitle, "Island Patrol");
  EXPECT_EQ(GameInfo.StandaloneMission, 1);
  // The island is on the screen: water and land colours, not a blank frame.
  ASSERT_EQ(picture.width, 800);
  int distinct = 0;
  for (size_t i = 1; i < picture.pixels.size(); i += 997) distinct += picture.pixels[i] != picture.pixels[0];
  EXPECT_GT(distinct, 0);

  // A fresh game state on the same machine: the load screen's path resumes
  // the save. The frame rate belongs to the machine (measured on its clock,
  // never saved); a fresh one would read 1 for the resumed game's first
  // second and thin out the troopers' target searches.
  const int framesPerSecond = FramesPerSecond;
  testkit::ResetGame();
  FramesPerSecond = framesPerSecond;
  WorldState resumed;
  bool asked = false;
  GameRun second = RunGame(
      root,
      [&] {
        if (asked) return;
        asked = true;
        std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "DELK_Team");
        std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "e2e.sav");
        GameInfo.ResumeFromSave = 1;
        RequestMode(kModeGame);
      },
      [&](int n) {
        if (n == kRunOn) {
          resumed = Capture(true);
          return false;
        }
        return true;
      },
      nullptr, [&] {
        EXPECT_TRUE(opennessBits() == openness) << "the openness marked at the resume";
        return true;
      });
  ASSERT_EQ(second.loadedPasses, kRunOn);
  EXPECT_EQ(Differences(resumed.gameInfo, uninterrupted.gameInfo), "") << "GameInfo";
  EXPECT_EQ(Differences(resumed.map, uninterrupted.map), "") << "map";
  EXPECT_EQ(Differences(resumed.timers, uninterrupted.timers), "") << "timers";
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();  // the level is still loaded when the window closes
}

TEST(DemoMission, ThePlayersHelicopterTakesOffAndTheViewFollowsIt) {
  const std::string root = MakeDemoTree("fly");
  testkit::ResetGame();
  bool made = false, landed = false, airborne = false;
  int travelled = 0, viewMoved = 0;
  int startX = 0, startY = 0;
  Rect startView{};
  RunGame(root, nullptr, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (n == 3) {
      made = c != nullptr;
      if (!c) return false;
      landed = c->flightState == kLanded;
      startX = c->unit.item.X;
      startY = c->unit.item.Y;
      startView = MapState.ViewRect;
      plat::TestKeyDown(plat::kScanUp);  // forward: lift off and fly
    }
    if (n == 150 && c) {
      plat::TestKeyUp(plat::kScanUp);
      airborne = c->flightState != kLanded;
      travelled = std::abs(c->unit.item.X - startX) + std::abs(c->unit.item.Y - startY);
      viewMoved = std::abs(MapState.ViewRect.left - startView.left) + std::abs(MapState.ViewRect.top - startView.top);
      return false;
    }
    return true;
  });
  EXPECT_TRUE(made) << "the script makes the player's helicopter";
  EXPECT_TRUE(landed);
  EXPECT_TRUE(airborne);
  EXPECT_GT(travelled, 32);
  EXPECT_GT(viewMoved, 0);
  testkit::ResetGame();
}

// The island's squads: a green squad by the road and two tan squads in the
// north that patrol out and back and fire at the player's helicopter when
// it comes near.
TEST(DemoMission, TheTanSquadsPatrolAndFireAtTheHelicopter) {
  const std::string root = MakeDemoTree("squads");
  testkit::ResetGame();
  int troopers[4] = {};
  uint32_t leaderUid = 0, copterUid = 0;
  int farthest = 0, back = 1 << 30, shotsAtCopter = 0;
  const uint32_t start = PackPoint(470, 170);
  RunGame(root, nullptr, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    if (!copterUid) {
      for (int32_t i = 0; i < WorldItemIndex.count; ++i)
        if (const Item* item = WorldItemIndex.entries[i].item; IsTrooper(item)) ++troopers[item->Army & 3];
      const NameTableEntry* leader = NameTableAt(FindNameTableName("tansquad1"));
      leaderUid = leader ? static_cast<uint32_t>(leader->value) : 0;
      copterUid = CopterItem(c)->Uid;
      if (!leaderUid) return false;
    }
    const Item* leader = ItemFromUid(leaderUid);
    if (!leader) return false;
    const int away = PointDistance(PackPoint(leader->X, leader->Y), start);
    if (n <= 250) farthest = std::max(farthest, away);
    if (n > 300 && n <= 420) back = std::min(back, away);
    if (n > 420) {
      // Back at its post the squad faces west, the way it came: fly round
      // to its front, west of the outcrop (the pointer kept beyond the spot
      // on the line from the copter, forward while far).
      const Item* self = CopterItem(c);
      const int dx = 400 - self->X, dy = 175 - self->Y;
      const int d = std::max(1, OctDistance(dx, dy));
      plat::TestMouseMove(400 + dx * 150 / d - MouseState.pointerWorldX, 175 + dy * 150 / d - MouseState.pointerWorldY);
      if (d > 30) plat::TestKeyDown(plat::kScanUp);
      else plat::TestKeyUp(plat::kScanUp);
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        const Item* item = WorldItemIndex.entries[i].item;
        if (IsTrooper(item) && item->Army == 1 && AsUnit(item)->AttackTargetUid == copterUid &&
            AsUnit(item)->LastFireTime == GameInfo.GameClockMs)
          ++shotsAtCopter;
      }
    }
    // Shots at walking troopers are led now that their speed follows their
    // pictures' pace, so the fight before the helicopter comes round goes
    // on longer.
    return n < 1000 && shotsAtCopter == 0;
  });
  EXPECT_EQ(troopers[0], 3);
  EXPECT_EQ(troopers[1], 7);
  ASSERT_NE(leaderUid, 0u) << "the squad leader is named";
  EXPECT_GT(farthest, 80) << "the squad sets out on its patrol";
  EXPECT_LT(back, 24) << "and comes back";
  EXPECT_GE(shotsAtCopter, 1) << "the squad fires at the helicopter flying at it";
  plat::TestKeyUp(plat::kScanUp);
  testkit::ResetGame();
}


}  // namespace

namespace {

// The campaign's second mission: the script makes insects, a balloon, a log,
// an air mine and the puck on the grove's map, and the mission runs.
TEST(DemoMission, TheGroveMakesItsCreaturesAndRuns) {
  const std::string root = MakeDemoTree("grove");
  testkit::ResetGame();
  bool hunting = false, hurt = false, carried = false, blown = false;
  int kinds[16] = {};
  GameRun run = RunGame(
      root,
      StartsMission(2, 1),
      [&](int n) {
        if (n == 60)
          for (int32_t i = 0; i < WorldItemIndex.count; ++i)
            if (const Item* item = WorldItemIndex.entries[i].item; item && item->Type < 16) {
              ++kinds[item->Type];
              // The balloon carries the log under it and drifts in the wind.
              if (item->Type == kItemTypeBalloon) {
                const Item* load = ItemFromUid(BalloonCarriedUid(item));
                carried = load && load->Type == kItemTypeWinchable && PointDistance(PackPoint(load->X, load->Y),
                                                                                    PackPoint(item->X, item->Y)) < 64;
                blown = item->Force != nullptr;
              }
            }
        // The insects hunt the squad: they take it as their target and the
        // fight hurts one side or the other.
        for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
          const Item* item = WorldItemIndex.entries[i].item;
          if (!item || item->Flags & kItemUndeployed) continue;
          if (item->Type == kItemTypeCreature && AsUnit(item)->AttackTargetUid) hunting = true;
          if ((item->Type == kItemTypeCreature || item->Type == kItemTypeTrooper) && item->Health < item->FullHealth)
            hurt = true;
        }
        return n < 60 || (n < 900 && !(hunting && hurt));
      });
  EXPECT_GE(run.loadedPasses, 60);
  EXPECT_TRUE(hunting);
  EXPECT_TRUE(hurt);
  EXPECT_STREQ(GameInfo.MissionTitle, "Grove Infestation");
  EXPECT_EQ(kinds[kItemTypeCreature], 3);
  EXPECT_EQ(kinds[kItemTypeBalloon], 1);
  EXPECT_EQ(kinds[kItemTypeWinchable], 1);
  EXPECT_EQ(kinds[kItemTypeAirmine], 1);
  EXPECT_EQ(kinds[kItemTypePuck], 1);
  EXPECT_TRUE(carried);
  EXPECT_TRUE(blown);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// The island's outpost pad and its radars' object script in play: a green
// trooper set down by the rocks takes the outpost, and the radar towers
// report the player once their warm-up frame has run out.
TEST(DemoMission, TheOutpostPadAndTheRadarScriptsRunInPlay) {
  const std::string root = MakeDemoTree("outpost");
  testkit::ResetGame();
  DashMessagesShown().clear();  // earlier runs in this process showed theirs
  auto shown = [](const char* text) {
    int n = 0;
    for (const DashMessageRecord& r : DashMessagesShown()) n += r.text == text;
    return n;
  };
  int outpostAt = 0, radarsAt = 0;
  RunGame(root, nullptr, [&](int n) {
    if (n == 2) {
      EXPECT_EQ(GameInfo.PadCount, 1);
      const NameTableEntry* pad = NameTableAt(FindNameTableName("outpost"));
      EXPECT_NE(pad, nullptr);
      const NameTableEntry* squad = NameTableAt(FindNameTableName("greensquad1"));
      Item* trooper = squad ? ItemFromUid(static_cast<uint32_t>(squad->value)) : nullptr;
      EXPECT_NE(trooper, nullptr);
      if (!pad || !trooper) return false;
      EXPECT_EQ(shown("Your squad has reached the outpost by the rocks."), 0);
      const uint32_t centre = PadAreaCentre(pad->value);
      EXPECT_EQ(MapState.Layers.Npad[PosToTileIndex(centre)], 10);
      ItemSetPosition(trooper, centre);
    }
    if (!outpostAt && shown("Your squad has reached the outpost by the rocks.") == 1) outpostAt = n;
    if (!radarsAt && shown("The tan radars have picked us up.") == 1) radarsAt = n;
    return n < 400;
  });
  EXPECT_EQ(outpostAt, 2);
  // 15 s of game time at 66 ms a pass.
  EXPECT_GT(radarsAt, 200);
  EXPECT_LT(radarsAt, 260);
  EXPECT_EQ(shown("The tan radars have picked us up."), 1);
  // The outpost lost, the tan patrols give up the fight; green's own stance
  // toward them stays.
  EXPECT_EQ(shown("The tan patrols in the north have surrendered."), 1);
  const int tan = FindArmyByColor(1), green = FindArmyByColor(0);
  EXPECT_EQ(GameInfo.Alliance[tan][green], 1);
  EXPECT_EQ(GameInfo.Alliance[green][tan], 0);
  testkit::ResetGame();
}

// The goplayer's win is the player's loss: the mission ends as failed.
TEST(DemoMission, TheBoardIsLostWhenTheComputerWins) {
  const std::string root = MakeDemoTree("boardlost");
  testkit::ResetGame();
  int leftAt = 0, winner = -1, lastPass = 0;
  bool told = false;
  RunGame(
      root, StartsMission(4, 1),
      [&](int n) {
        lastPass = n;
        if (n == 10) EventTrigger(kEventControl, GetEventId("computerwins"), 0, 0, 0, 0, 0, 0, 0, 0);
        for (const DashMessageRecord& r : DashMessagesShown()) told |= r.text == "White wins the game: mission failed.";
        return n < 300;
      },
      [&] {
        if (lastPass > 0 && !leftAt && GameInfo.GameMode != kModeGame) {
          leftAt = lastPass;
          winner = MissionWinner;
          plat::PostAppMessage(WM_CLOSE);
        }
      });
  EXPECT_TRUE(told);
  ASSERT_GT(leftAt, 0) << "the mission ended";
  // The count and the result are read for nine seconds (66 ms a pass)
  // before the end.
  EXPECT_GE(leftAt - 10, 130);
  EXPECT_EQ(winner, 1) << "the tan army, not the player's";
  testkit::ResetGame();
}

}  // namespace


namespace {

// Over the island the pointer shows what a click would do with the
// helicopter's gun, and the item it aims at is what the player's units take
// as their target.
TEST(DemoMission, ThePointerShowsWhatLiesUnderIt) {
  const std::string root = MakeDemoTree("pointer");
  testkit::ResetGame();
  struct Look {
    const char* what;
    std::function<bool(const Item*)> pick;
    uint32_t uid = 0;
    int type = -1, mode = -1;
    uint32_t aimed = 0;
  };
  std::vector<Look> looks = {
      {"an enemy", [](const Item* i) { return IsTrooper(i) && i->Army == 1 && i->Health > 0; }},
      {"a friend", [](const Item* i) { return IsTrooper(i) && i->Army == 0 && i->Health > 0; }},
      {"cargo", [](const Item* i) { return IsWeapon(i) && WeaponItemType(i) == 4; }},
  };
  size_t at = 0;
  int waited = 0;
  RunGame(root, nullptr, [&](int n) {
    if (!GetArmyCopter(0)) return n < 20;
    if (at >= looks.size()) return false;
    Look& look = looks[at];
    const Item* target = ItemFromUid(look.uid);
    if (target && MouseState.pointerWorldX == target->X && MouseState.pointerWorldY == target->Y - 4 && waited > 1) {
      look.type = Pointer.type;
      look.mode = GameInfo.PlayerPointerState;
      look.aimed = PointerItemUid;
      ++at;
      waited = 0;
      return true;
    }
    if (!target) {
      // The nearest one of its kind to the view's middle.
      int best = 1 << 30;
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        const Item* item = WorldItemIndex.entries[i].item;
        if (!look.pick(item)) continue;
        const int d = OctDistance(item->X - (MapState.ViewRect.left + MapState.ViewRect.right) / 2,
                                  item->Y - (MapState.ViewRect.top + MapState.ViewRect.bottom) / 2);
        if (d < best) best = d, look.uid = item->Uid;
      }
      target = ItemFromUid(look.uid);
      if (!target) return false;
    }
    ++waited;
    plat::TestMouseMove(target->X - MouseState.pointerWorldX, target->Y - 4 - MouseState.pointerWorldY);
    return n < 200;
  });
  for (const Look& look : looks) {
    EXPECT_NE(look.uid, 0u) << look.what;
    EXPECT_EQ(look.mode, look.type) << look.what << ": the units read the pointer's type";
  }
  EXPECT_EQ(looks[0].type, kPointerTarget) << "an enemy in the gun's range";
  EXPECT_EQ(looks[0].aimed, looks[0].uid);
  EXPECT_EQ(looks[1].type, kPointerNormal) << "a friend in range is no target";
  EXPECT_EQ(looks[1].aimed, 0u);
  EXPECT_EQ(looks[2].type, kPointerNotTarget) << "cargo the helicopter may take";
  EXPECT_EQ(looks[2].aimed, 0u);
  testkit::ResetGame();
}

}  // namespace

namespace {

std::vector<uint8_t> PilotFileBytes(const std::string& root, const char* name) {
  return testkit::ReadFileBytes(root + "/save/DELK_Team/" + name);
}

// The load screen's way into a saved game of the pilot.
std::function<void()> ResumesSave(const char* name) {
  auto asked = std::make_shared<bool>(false);
  const std::string file = name;
  return [=] {
    if (*asked) return;
    *asked = true;
    std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "DELK_Team");
    SetLastSaveName(file.c_str());
    GameInfo.ResumeFromSave = 1;
    RequestMode(kModeGame);
  };
}

// A fresh game state on the same machine (its measured frame rate kept).
void FreshProcessState() {
  const int framesPerSecond = FramesPerSecond;
  testkit::ResetGame();
  FramesPerSecond = framesPerSecond;
}

// What the pad, object-script and radar-marker sections hold, as the
// running game has it.
struct SideState {
  std::vector<uint8_t> names;  // the name table's section
  int32_t padCount = 0;
  int32_t firstPadActive = 0;
  std::vector<uint8_t> pads;
  std::vector<uint8_t> objScripts;
  std::vector<std::vector<int64_t>> objects;  // uid, script, state, frame, next time
  std::vector<std::vector<int64_t>> markers;  // x, y, object uid
  uint32_t beacon = 0;
};

SideState CaptureSideState() {
  SideState s;
  SaveStream names;
  EXPECT_EQ(SaveNameTable(&names), 1);
  s.names = names.data;
  s.padCount = GameInfo.PadCount;
  s.firstPadActive = PadTable[0].active;
  const auto* lists = reinterpret_cast<const uint8_t*>(PadLists);
  const auto* table = reinterpret_cast<const uint8_t*>(PadTable);
  s.pads.assign(lists, lists + sizeof PadLists);
  s.pads.insert(s.pads.end(), table, table + sizeof PadTable);
  SaveStream scripts;
  EXPECT_EQ(SaveObjScripts(&scripts), 1);
  s.objScripts = scripts.data;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* item = WorldItemIndex.entries[i].item;
    const ObjectFields* o = item && item->Type == kItemTypeObject ? ObjectFieldsOf(item) : nullptr;
    if (o && o->scriptIndex >= 0)
      s.objects.push_back({item->Uid, o->scriptIndex, o->scriptState, o->scriptFrame, o->scriptNextTime});
  }
  for (int i = 0; i < ObjectiveMarkers.count; ++i) {
    const ObjectiveMarker& m = ObjectiveMarkers.entries[i];
    s.markers.push_back({m.x, m.y, m.object ? m.object->Uid : 0});
  }
  std::sort(s.markers.begin(), s.markers.end());
  s.beacon = CopterBeaconPoint();
  return s;
}

// A byte range of a saved game that a resume is meant to write afresh.
struct Masked {
  size_t offset, size;
  const char* why;
};

// What a resume rewrites on purpose: the game-wide fields the load sets, the
// camera put back on the player's copter, and the template slot of every
// object and weapon record (a registry index, worked out afresh on load).
// Everything else must come back as it was saved.
std::vector<Masked> ResumeRewrites() {
  constexpr size_t kInfo = kSaveHeaderSize;
  std::vector<Masked> masked = {
      {kInfo + offsetof(GameInfoSaved, LastSaveName), sizeof GameInfo.LastSaveName, "set after it is written"},
      {kInfo + offsetof(GameInfoSaved, ScreenRebuild), 4, "set by the level load"},
      {kInfo + offsetof(GameInfoSaved, ResumeFromSave), 4, "set by opening a saved game"},
      {kInfo + offsetof(GameInfoSaved, FreshStart), 4, "cleared by opening a saved game"},
      {kInfo + offsetof(GameInfoSaved, NextEventId), 4, "the rebuilt listeners take three fresh ids"},
      {kInfo + offsetof(GameInfoSaved, CameraJump), 4, "the loaded player copter takes the camera"},
      {kInfo + offsetof(GameInfoSaved, CameraFollowState), 4, "the loaded player copter takes the camera"},
      {kSaveHeaderSize + kGameInfoSavedSize + 4 + offsetof(MapStateRecord, CameraTarget), 2 * sizeof(MapPoint),
       "the camera's target and centre go to the loaded player copter"},
  };
  // The item records lie where the running game writes them.
  SaveStream image;
  image.data.resize(kSaveHeaderSize + kGameInfoSavedSize);
  image.pos = image.data.size();
  EXPECT_TRUE(SaveMapSection(&image) && SavePads(&image) && SaveObjScripts(&image) && SaveNameTable(&image) &&
              TimersSave(&image) && SaveCompounds(&image) && SaveListeners(&image) && WriteU32(&image, 0));
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    const size_t record = image.data.size() + 4 + kItemSavedSize;
    EXPECT_EQ(SaveItem(&image, item), 1);
    if (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon)
      masked.push_back({record + offsetof(ObjectFields, templateIndex), 4, "template registry index"});
  }
  return masked;
}

// The ranges where two saves differ outside the masked ones.
std::string UnmaskedDifferences(std::vector<uint8_t> a, std::vector<uint8_t> b, const std::vector<Masked>& masked) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (const Masked& m : masked)
    for (size_t i = m.offset; i < m.offset + m.size && i < a.size(); ++i) a[i] = b[i] = 0;
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    size_t end = i;
    while (end < a.size() && a[end] != b[end]) ++end;
    out += " [" + std::to_string(i) + ", " + std::to_string(end) + ")";
    i = end;
  }
  return out;
}

// Every demo mission, saved while it runs and resumed: the resumed game has
// the saved name table, pads, object scripts, markers and beacon, and a
// resume saved again before anything moves takes nothing from it and adds
// nothing to it, however often it is done.
TEST(DemoMission, EveryMissionResumesWithTheStateItWasSavedWith) {
  const std::string root = MakeDemoTree("resave");
  for (int mission = 1; mission <= 4; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    const std::string name = "m" + std::to_string(mission) + ".sav";
    testkit::ResetGame();
    SideState saved;
    GameRun played = RunGame(root, StartsMission(mission, 1), [&](int n) {
      // A force on one item of each kind that saves one, pushing a while.
      if (n == 85) {
        int forced = 0;
        for (uint32_t kind : {kItemTypeTrooper, kItemTypeVehicle, kItemTypeCopter, kItemTypeCreature,
                              kItemTypeBalloon, kItemTypeAirmine})
          for (int32_t i = 0; i < WorldItemIndex.count; ++i)
            if (Item* item = WorldItemIndex.entries[i].item; item->Type == kind && item->Health > 0) {
              SetItemForce(item, 1, PackPoint(item->X + 40, item->Y + 30), 0, 0, 0, 0, 6, 400, 0, 0, 0, 0);
              forced += item->Force != nullptr;
              break;
            }
        EXPECT_GE(forced, 1) << "the copter at least";
      }
      if (n < 90) return true;
      saved = CaptureSideState();
      EXPECT_EQ(SaveGame(name.c_str()), 1);
      return false;
    });
    ASSERT_EQ(played.loadedPasses, 90);
    const size_t size = PilotFileBytes(root, name.c_str()).size();
    ASSERT_GT(size, 6608u);
    for (int cycle = 0; cycle < 3; ++cycle) {
      const std::vector<uint8_t> before = PilotFileBytes(root, name.c_str());
      FreshProcessState();
      SideState resumed;
      std::vector<Masked> masked;
      bool waited = false;
      RunGame(
          root, ResumesSave(name.c_str()), [](int) { return false; }, nullptr,
          [&] {
            waited = true;
            resumed = CaptureSideState();
            masked = ResumeRewrites();
            EXPECT_EQ(SaveGame(name.c_str()), 1);
            return false;
          });
      ASSERT_TRUE(waited);
      EXPECT_EQ(UnmaskedDifferences(before, PilotFileBytes(root, name.c_str()), masked), "") << "cycle " << cycle;
      EXPECT_EQ(Differences(resumed.names, saved.names), "") << "name table, cycle " << cycle;
      EXPECT_EQ(resumed.padCount, saved.padCount);
      EXPECT_EQ(Differences(resumed.pads, saved.pads), "") << "pads, cycle " << cycle;
      EXPECT_EQ(Differences(resumed.objScripts, saved.objScripts), "") << "object scripts, cycle " << cycle;
      EXPECT_EQ(resumed.objects, saved.objects) << "cycle " << cycle;
      EXPECT_EQ(resumed.markers, saved.markers) << "cycle " << cycle;
      EXPECT_EQ(resumed.beacon, saved.beacon) << "cycle " << cycle;
      EXPECT_EQ(PilotFileBytes(root, name.c_str()).size(), size) << "cycle " << cycle;
    }
    EXPECT_TRUE(plat::RecordedBoxes().empty());
  }
  testkit::ResetGame();
}

// The island with a pad taken, both radar towers in their second state, a
// beacon out and a marked position: the resumed game has the same pad
// table, object scripts and states, markers and beacon.
TEST(DemoMission, PadsObjectScriptsBeaconAndMarkersComeBackWithTheGame) {
  const std::string root = MakeDemoTree("sections");
  testkit::ResetGame();
  SideState before;
  RunGame(root, StartsMission(1, 1), [&](int n) {
    // Onto the pad, and back onto it should its AI have walked it off.
    if (n == 2 || n == 258) {
      const NameTableEntry* pad = NameTableAt(FindNameTableName("outpost"));
      const NameTableEntry* squad = NameTableAt(FindNameTableName("greensquad1"));
      Item* trooper = squad ? ItemFromUid(static_cast<uint32_t>(squad->value)) : nullptr;
      EXPECT_TRUE(pad && trooper);
      if (!pad || !trooper) return false;
      ItemSetPosition(trooper, PadAreaCentre(pad->value));
    }
    if (n < 260) return true;
    // The towers' script gets a second state, and both towers go into it.
    ObjScript* radar = nullptr;
    for (ObjScript& script : ObjScripts)
      if (script.category == 42 && script.subtype == 1) radar = &script;
    EXPECT_NE(radar, nullptr);
    if (!radar) return false;
    ObjScriptState tracking;
    tracking.nameIndex = AddNameTableName("tracking", kNameItem, static_cast<int32_t>(radar->states.size()));
    tracking.frames.resize(2);
    tracking.frames[0].delay = tracking.frames[1].delay = 400;
    tracking.frames[0].variant = 1;
    tracking.frames[1].variant = 2;
    radar->states.push_back(std::move(tracking));
    for (const char* tower : {"radar1", "radar2"}) {
      const NameTableEntry* named = NameTableAt(FindNameTableName(tower));
      EXPECT_TRUE(named && SetObjScriptState(static_cast<uint32_t>(named->value), radar->states.back().nameIndex, 0))
          << tower;
    }
    CopterSetBeaconPoint(PackPoint(520, 300));
    RadarAddMarker(700, 320, nullptr);
    before = CaptureSideState();
    EXPECT_EQ(SaveGame("sections.sav"), 1);
    return false;
  });
  // What makes the comparison worth making.
  ASSERT_EQ(before.padCount, 1);
  EXPECT_EQ(before.firstPadActive, 1);
  int tracking = 0;
  for (const auto& o : before.objects) tracking += o[2] == 1;
  EXPECT_EQ(tracking, 2) << "both towers in their second state";
  EXPECT_EQ(before.markers.size(), 3u) << "two towers and one position";
  ASSERT_NE(before.beacon, 0u);

  FreshProcessState();
  SideState after;
  RunGame(
      root, ResumesSave("sections.sav"), [](int) { return false; }, nullptr,
      [&] {
        after = CaptureSideState();
        return false;
      });
  EXPECT_EQ(after.padCount, before.padCount);
  EXPECT_EQ(Differences(after.pads, before.pads), "") << "pads";
  EXPECT_EQ(Differences(after.objScripts, before.objScripts), "") << "object scripts";
  EXPECT_EQ(after.objects, before.objects);
  EXPECT_EQ(after.markers, before.markers);
  EXPECT_EQ(after.beacon, before.beacon);
  EXPECT_EQ(Differences(after.names, before.names), "") << "name table";
  testkit::ResetGame();
}

}  // namespace
