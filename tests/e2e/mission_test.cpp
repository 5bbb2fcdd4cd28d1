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
#include "tests/e2e/pilot.h"
#include "tests/e2e/quickplay.h"

namespace {

std::string MakeDemoTree(const std::string& tag) {
  std::string root = testkit::MakeTempDir(tag);
  std::string cmd = std::string(SKYVANE_MKDEMO) + " " + root;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return root;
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

// The main menu's start of a campaign mission, taken once: standalone plays
// that mission alone, otherwise the campaign goes on after it.
std::function<void()> StartsMission(int number, int standalone) {
  auto asked = std::make_shared<bool>(false);
  return [=] {
    if (*asked) return;
    *asked = true;
    ReadCampaignFile();
    const MissionRecord* mission = FindMission(number);
    ASSERT_NE(mission, nullptr);
    SetCurrentMission(mission);
    GameInfo.StandaloneMission = standalone;
    GameInfo.MissionNumber = mission->number;
    GameInfo.MissionPart = 1;
    RequestMode(kModeGame);
  };
}

// Runs the game on the test backend: every pass advances the fake clock by
// one frame step; the start wait is dismissed with Space; `onRunning` sees
// each pass of the running mission with its count.
struct GameRun {
  int loadedPasses = 0;
  bool sawWait = false;
  int messageBoxes = 0;  // OK clicks given to message boxes
  std::vector<int> states;
  std::string outside;  // the first item seen outside the map
  // The message boxes seen on the screen of a running mission: their
  // text and the pass they came at.
  struct Box {
    std::string text;
    int pass;
  };
  std::vector<Box> boxes;
  int leftMissionAt = 0;  // the first pass after a mission ran that is not in it
  // The first box with the text in it; null when none came.
  const Box* BoxSaying(const char* text) const {
    for (const Box& b : boxes)
      if (b.text.find(text) != std::string::npos) return &b;
    return nullptr;
  }
};

// `atWait`, when given, sees the loaded mission at its start wait, before
// any frame of it has run; false from it ends the run there.
GameRun RunGame(const std::string& root, std::function<void()> inMenus,
            const std::function<bool(int)>& onRunning, const std::function<void()>& everyPass = nullptr,
            const std::function<bool()>& atWait = nullptr) {
  if (!inMenus) inMenus = PressesQuickPlay();
  plat::SetCurrentDir(root);
  GameRun run;
  int running = 0;
  bool keyDown = false;
  int passes = 0;
  e2e::Pilot hands;
  const MessageBoxScreen* lastBox = nullptr;
  SetIdlePassHook([&] {
    // The sound plays on with the clock: a voice ends when its time is up.
    plat::SoundTestAdvance(66);
    // A game stuck outside the running frame ends the run as well.
    if (++passes > 8000) plat::PostAppMessage(WM_CLOSE);
    if (everyPass) everyPass();
    if (GameInfo.GameMode == kModeMenus && inMenus) inMenus();
    if (GameInfo.GameMode != kModeGame) {
      if (running > 0 && !run.leftMissionAt) run.leftMissionAt = passes;
      return;
    }
    // Whatever happens in the mission, every item on the map stays on it.
    if (run.outside.empty() && !GameInfo.ScreenRebuild) run.outside = e2e::ItemOutsideTheMap();
    // A scripted message box is read and closed with a click on its OK.
    if (GameInfo.MenuState != 32) lastBox = nullptr;
    if (GameInfo.MenuState == 32 && CurrentScreen) {
      if (auto* box = dynamic_cast<MessageBoxScreen*>(CurrentScreen); box && box != lastBox && (lastBox = box))
        run.boxes.push_back({std::string(GameInfo.MessageBoxText, strnlen(GameInfo.MessageBoxText,
                                                                        sizeof GameInfo.MessageBoxText)),
                             passes});
      if (hands.ClickOk()) ++run.messageBoxes;
      return;
    }
    if (GameInfo.PauseFlags & kPauseStartWait) {
      if (!run.sawWait && atWait && !atWait()) {
        run.sawWait = true;
        plat::PostAppMessage(WM_CLOSE);
        return;
      }
      run.sawWait = true;
      // A press, then its release on the next pass.
      if (!keyDown) plat::TestKeyDown(plat::kScanSpace);
      else plat::TestKeyUp(plat::kScanSpace);
      keyDown = !keyDown;
      return;
    }
    if (GameInfo.MenuState == 44 && GameInfo.PauseFlags == 0 && !GameInfo.ScreenRebuild) {
      if (!onRunning(++running)) plat::PostAppMessage(WM_CLOSE);
    }
    if (running > 4000) plat::PostAppMessage(WM_CLOSE);
  });
  std::string runtime = testkit::MakeTempDir("run");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(WinMain("-nointro"), 0);
  unsetenv("XDG_RUNTIME_DIR");
  SetIdlePassHook(nullptr);
  run.loadedPasses = running;
  EXPECT_EQ(run.outside, "") << "an item left the map";
  return run;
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

// Flies the player's helicopter over the nearest power-up of a weapon type
// with the pointer and forward, until the winch takes it aboard.
struct WinchPilot {
  int weaponType;
  uint32_t uid = 0;
  bool airborne = false, aboard = false, winched = false, ropeShown = false;

  // False once there is nothing more to do.
  bool Step(Copter* c, int n, int limit) {
    Item* self = CopterItem(c);
    if (uid == 0) {
      for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
        Item* item = WorldItemIndex.entries[i].item;
        if (IsWeapon(item) && WeaponItemType(item) == weaponType && std::abs(item->X - self->X) < 160 &&
            std::abs(item->Y - self->Y) < 160)
          uid = item->Uid;
      }
      if (uid == 0) return false;
    }
    airborne = airborne || c->flightState != kLanded;
    winched = winched || c->winchState != kRetracted;
    // The rope is seen while it moves: its own animation in the display grid.
    const DisplayElement& rope = c->ropeElement;
    ropeShown = ropeShown || (c->winchState != kRetracted && rope.command == 500 && rope.sequence &&
                              DisplayElementIsShown(&rope));
    for (int s = 1; s < 16; ++s) aboard = aboard || c->unit.SlotUids[s] == uid;
    const Item* target = ItemFromUid(uid);
    if (aboard || n > limit || !target || (target->State & kStateCarried)) {
      plat::TestKeyUp(plat::kScanUp);
      return !aboard && n <= limit;
    }
    // The pointer stays beyond the target on the line from the copter, so
    // the copter keeps turning to it; forward while it is far.
    const int dx = target->X - self->X, dy = target->Y - self->Y;
    const int d = std::max(1, OctDistance(dx, dy));
    plat::TestMouseMove(target->X + dx * 150 / d - MouseState.pointerWorldX,
                        target->Y + dy * 150 / d - MouseState.pointerWorldY);
    if (c->flightState == kLanded || d > 4) plat::TestKeyDown(plat::kScanUp);
    else plat::TestKeyUp(plat::kScanUp);
    return true;
  }
};

// The supply crate by the pad: the player lifts off, steers over it, and the
// winch lowers by itself and takes it aboard.
TEST(DemoMission, ThePlayersHelicopterWinchesTheCrateAboard) {
  const std::string root = MakeDemoTree("crate");
  testkit::ResetGame();
  WinchPilot pilot{4};
  RunGame(root, nullptr, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    return pilot.Step(c, n, 600);
  });
  EXPECT_NE(pilot.uid, 0u) << "the crate lies near the pad";
  EXPECT_TRUE(pilot.airborne);
  EXPECT_TRUE(pilot.winched);
  EXPECT_TRUE(pilot.ropeShown);
  EXPECT_TRUE(pilot.aboard) << "the crate is winched into a slot";
  testkit::ResetGame();
}

// The rockets north-east of the pad: aboard, Next Slot selects them and Fire
// sends a rocket off with its smoke trail.
TEST(DemoMission, ThePlayerTakesTheRocketsAboardSelectsThemAndFires) {
  const std::string root = MakeDemoTree("rockets");
  testkit::ResetGame();
  WinchPilot pilot{77};
  int selectedAt = -1, rockets = 0, selectedType = -1;
  RunGame(root, nullptr, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    if (!pilot.aboard) return pilot.Step(c, n, 600) || pilot.aboard;
    if (selectedAt < 0) {
      selectedAt = n;
      plat::TestKeyDown(0x0D);  // "=": Next Slot
      return true;
    }
    if (n == selectedAt + 1) {
      plat::TestKeyUp(0x0D);
      Item* w = ItemFromUid(c->unit.SlotUids[std::clamp(c->unit.SelectedSlot, 0, 15)]);
      selectedType = w && IsWeapon(w) ? WeaponItemType(w) : -1;
      plat::TestKeyDown(plat::kScanSpace);
    }
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      Item* item = WorldItemIndex.entries[i].item;
      if (item && item->Type == kItemTypeProjectile && AsProjectile(item)->weaponType == 77) ++rockets;
    }
    if (n > selectedAt + 60 || rockets > 0) {
      plat::TestKeyUp(plat::kScanSpace);
      return false;
    }
    return true;
  });
  EXPECT_NE(pilot.uid, 0u) << "the rockets lie near the pad";
  EXPECT_TRUE(pilot.aboard);
  EXPECT_EQ(selectedType, 77);
  EXPECT_GT(rockets, 0) << "a rocket is in flight";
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


// The named item of the mission's script, while it stands.
Item* Standing(const char* name) {
  const NameTableEntry* e = NameTableAt(FindNameTableName(name));
  Item* item = e ? ItemFromUid(static_cast<uint32_t>(e->value)) : nullptr;
  return item && item->Health > 0 && !(item->Flags & kItemUndeployed) && !(item->State & kStateGone) ? item : nullptr;
}

// The nearest power-up of a weapon type lying on the map.
Item* PowerUpOnMap(int weaponType) {
  const Item* self = CopterItemOrNull(GetArmyCopter(LocalArmy));
  Item* best = nullptr;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (!IsWeapon(item) || WeaponItemType(item) != weaponType || (item->Flags & kItemUndeployed)) continue;
    if (!best || (self && OctDistance(item->X - self->X, item->Y - self->Y) <
                              OctDistance(best->X - self->X, best->Y - self->Y)))
      best = item;
  }
  return best;
}

bool Shown(const char* text) {
  for (const DashMessageRecord& r : DashMessagesShown())
    if (r.text == text) return true;
  return false;
}

// A mission played through the pilot's hands: `play` decides each pass of
// the running mission while the player's helicopter flies; the run ends
// when the game leaves the mission (or after `limit` passes of it).
struct Played {
  GameRun run;
  bool left = false;  // the game left the mission
  int winner = -1;    // the army the mission's end named
  int lastPass = 0;
  int lowestHealth = 1 << 30, fullHealth = 0;
};

Played PlayMission(const std::string& root, std::function<void()> inMenus,
                   const std::function<void(e2e::Pilot&, int)>& play, int limit) {
  Played out;
  e2e::Pilot pilot;
  bool ran = false;
  out.run = RunGame(
      root, std::move(inMenus),
      [&](int n) {
        ran = true;
        out.lastPass = n;
        pilot.BeginPass();
        if (const Item* self = pilot.Self()) {
          out.lowestHealth = std::min<int>(out.lowestHealth, self->Health);
          out.fullHealth = self->FullHealth;
          if (self->Health > 0) play(pilot, n);
        }
        pilot.EndPass();
        return n < limit;
      },
      [&] {
        if (ran && !out.left && GameInfo.GameMode != kModeGame) {
          out.left = true;
          out.winner = MissionWinner;
          pilot.LetGo();
          plat::PostAppMessage(WM_CLOSE);
        }
      });
  pilot.LetGo();
  return out;
}

// With SKYVANE_PILOT_TRACE set, what the player's helicopter does every
// 20 passes, for tuning a player's moves.
void Trace(e2e::Pilot& pilot, int n) {
  if (!std::getenv("SKYVANE_PILOT_TRACE") || n % 20 != 0 || !pilot.Self()) return;
  const Item* s = pilot.Self();
  const Copter* c = pilot.Heli();
  const Item* w = ItemFromUid(c->unit.SlotUids[std::clamp(c->unit.SelectedSlot, 0, kMaxCopterSlots - 1)]);
  const Item* t = ItemFromUid(PointerItemUid);
  int dx = 0, dy = 0;
  e2e::DrawnPlace(s, &dx, &dy);
  std::fprintf(stderr, "%d copter (%d,%d) drawn (%d,%d) alt %d state %d health %d slot %d count %d ptr (%d,%d) target %u type %d\n",
               n, s->X, s->Y, dx, dy, s->Altitude, c->flightState, s->Health, c->unit.SelectedSlot,
               w ? WeaponItemCount(w) : -9, MouseState.pointerWorldX, MouseState.pointerWorldY, PointerItemUid,
               t ? t->Type : -1);
}

// One pass of the player on the island: the rockets winched aboard first,
// then each standing radar tower shot at with them, or with the nose gun
// once they are spent.
void PlayTheIsland(e2e::Pilot& pilot, bool* rocketsTaken) {
  Copter* c = pilot.Heli();
  if (!*rocketsTaken) {
    Item* rockets = PowerUpOnMap(77);
    if (std::getenv("NOROCKETS") || !rockets || pilot.Winch(rockets) || pilot.SlotOf(77) >= 0) *rocketsTaken = true;
    return;
  }
  Item* tower = Standing("radar1");
  if (!tower) tower = Standing("radar2");
  if (!tower) return;
  // A tan trooper firing at the helicopter from near the tower is shot
  // first, as a player clears the way.
  const Item* self = pilot.Self();
  for (int32_t i = 0; i < WorldItemIndex.count && self; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (IsTrooper(item) && item->Army == 1 && item->Health > 0 && !(item->Flags & kItemUndeployed) &&
        AsUnit(item)->AttackTargetUid == self->Uid && OctDistance(item->X - self->X, item->Y - self->Y) < 260) {
      tower = item;
      break;
    }
  }
  const int weapon = pilot.SlotOf(77) >= 0 ? 77 : WeaponItemType(ItemFromUid(c->unit.SlotUids[0]));
  if (pilot.Choose(weapon)) pilot.Attack(tower);
}

// The island won as a player wins it: the rockets winched aboard and
// chosen with their number key, each radar tower flown at, pointed at and
// shot with the left button until both are down.
TEST(DemoMission, ThePlayerShootsDownBothRadarTowersAndWinsTheIsland) {
  const std::string root = MakeDemoTree("islandwon");
  testkit::ResetGame();
  DashMessagesShown().clear();
  bool rocketsTaken = false;
  const Played played = PlayMission(
      root, nullptr, [&](e2e::Pilot& pilot, int n) {
        PlayTheIsland(pilot, &rocketsTaken);
        Trace(pilot, n);
      },
      3000);
  EXPECT_TRUE(rocketsTaken);
  EXPECT_TRUE(Shown("Both radar towers destroyed: mission accomplished."));
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 0) << "won by green, the player's army";
  std::fprintf(stderr, "island won in %d passes, health down to %d of %d\n", played.lastPass, played.lowestHealth,
               played.fullHealth);
  testkit::ResetGame();
}

// One pass of a player who loses the island: he hovers over the nearest
// tan trooper, in the squads' fire, and does not fire back.
void PlayToLoseTheIsland(e2e::Pilot& pilot) {
  const Item* self = pilot.Self();
  const Item* best = nullptr;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* item = WorldItemIndex.entries[i].item;
    if (!IsTrooper(item) || item->Army != 1 || item->Health <= 0 || (item->Flags & kItemUndeployed)) continue;
    if (!best || OctDistance(item->X - self->X, item->Y - self->Y) < OctDistance(best->X - self->X, best->Y - self->Y))
      best = item;
  }
  if (best) pilot.FlyTowards(best->X, best->Y, 90);
}

// The island lost as a player loses it: flown into the tan squads' fire
// until the helicopter is shot down. The failure box says why while the
// mission still runs; the mission ends once it is read, won by tan.
TEST(DemoMission, FlyingIntoTheTanSquadsFireLosesTheIsland) {
  const std::string root = MakeDemoTree("islandlost");
  testkit::ResetGame();
  DashMessagesShown().clear();
  const Played played = PlayMission(
      root, nullptr,
      [&](e2e::Pilot& pilot, int n) {
        PlayToLoseTheIsland(pilot);
        Trace(pilot, n);
      },
      4000);
  EXPECT_EQ(played.lowestHealth, 0) << "the helicopter was shot down";
  EXPECT_TRUE(Shown("Your helicopter is down: mission failed."));
  const GameRun::Box* failure =
      played.run.BoxSaying("Your helicopter was shot down before both radar towers were destroyed.");
  ASSERT_NE(failure, nullptr) << "the failure box was on the screen";
  EXPECT_LT(failure->pass, played.run.leftMissionAt) << "the box shows before the mission ends";
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 1) << "won by tan";
  std::fprintf(stderr, "island lost in %d passes\n", played.lastPass);
  testkit::ResetGame();
}

// The nearest of the named items still standing.
Item* NearestStanding(const Item* from, std::initializer_list<const char*> names) {
  Item* best = nullptr;
  for (const char* name : names)
    if (Item* item = Standing(name))
      if (!best || OctDistance(item->X - from->X, item->Y - from->Y) < OctDistance(best->X - from->X, best->Y - from->Y))
        best = item;
  return best;
}

// One pass of the player in the grove: the nearest insect hunted down with
// the nose gun.
void PlayTheGrove(e2e::Pilot& pilot) {
  Item* bug = NearestStanding(pilot.Self(), {"roach1", "fly1", "flea1"});
  if (bug && pilot.Choose(WeaponItemType(ItemFromUid(pilot.Heli()->unit.SlotUids[0])))) pilot.Attack(bug);
}

// One pass of a player who loses the grove: he flies at the air mine and
// shoots it from close by, where its blast reaches the helicopter.
// He keeps off while an insect is near the mine, so that the blast takes
// only the helicopter.
void PlayToLoseTheGrove(e2e::Pilot& pilot) {
  Item* mine = Standing("mine1");
  if (!mine) return;
  const Item* bug = NearestStanding(mine, {"roach1", "fly1", "flea1"});
  const bool clear = !bug || OctDistance(bug->X - mine->X, bug->Y - mine->Y) > 300;
  if (pilot.FlyTowards(mine->X, mine->Y, clear ? 40 : 200) > 40 || !clear) return;
  pilot.PointAtItem(mine);
  if (PointerItemUid == mine->Uid) pilot.Click();
}

// The grove won as a player wins it: each insect flown at, pointed at and
// shot with the left button until none is left.
TEST(DemoMission, ThePlayerShootsTheInsectsAndWinsTheGrove) {
  const std::string root = MakeDemoTree("grovewon");
  testkit::ResetGame();
  DashMessagesShown().clear();
  const Played played = PlayMission(
      root, StartsMission(2, 1),
      [&](e2e::Pilot& pilot, int n) {
        PlayTheGrove(pilot);
        Trace(pilot, n);
      },
      3000);
  for (const char* bug : {"roach1", "fly1", "flea1"}) EXPECT_FALSE(Standing(bug)) << bug;
  EXPECT_TRUE(Shown("The grove is clear: mission accomplished."));
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 0) << "won by green, the player's army";
  std::fprintf(stderr, "grove won in %d passes, health down to %d of %d\n", played.lastPass, played.lowestHealth,
               played.fullHealth);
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

// The troopers aboard the player's helicopter.
int TroopersAboard(const Copter* c) {
  int n = 0;
  for (int s = 1; c && s < kMaxCopterSlots; ++s)
    if (const Item* i = ItemFromUid(c->unit.SlotUids[s]); i && IsTrooper(i)) ++n;
  return n;
}

// One pass of the player at the outpost: troopers aboard are set down
// where the helicopter stands (a number key chooses the trooper's slot, "e"
// sets him down, every other pass); then he flies over the outpost by the
// rocks and drops the beacon there now and then, and the squad on foot
// walks onto it. Returns 1 for a trooper set down.
int PlayTheOutpost(e2e::Pilot& pilot, int n) {
  Copter* c = pilot.Heli();
  int slot = 0;
  for (int s = 1; s < kMaxCopterSlots && !slot; ++s)
    if (const Item* i = ItemFromUid(c->unit.SlotUids[s]); i && IsTrooper(i)) slot = s;
  // The helicopter comes down on the road: the squad waits for it to land.
  if (slot && c->flightState == kLanding) return 0;
  if (slot && c->flightState == kLanded) {
    if (n % 2 != 0) return 0;
    if (c->unit.SelectedSlot != slot) {
      pilot.Tap(slot == 9 ? e2e::kKeyFirstSlot + 9 : e2e::kKeyFirstSlot + slot);
      return 0;
    }
    pilot.Tap(e2e::kKeyDropCargo);
    return 1;
  }
  if (pilot.FlyTowards(464, 176, 40) <= 48 && n % 30 == 0) pilot.Tap(e2e::kKeyBeacon);
  return 0;
}

// The outpost played alone: the scouts wait on the road; the player flies
// over the outpost by the rocks and drops the beacon, and two of them walk
// onto it and take it.
TEST(DemoMission, ThePlayerCallsTheScoutsOntoTheOutpostWithTheBeacon) {
  const std::string root = MakeDemoTree("outpostwon");
  testkit::ResetGame();
  DashMessagesShown().clear();
  bool called = false;
  const Played played = PlayMission(
      root, StartsMission(3, 1),
      [&](e2e::Pilot& pilot, int n) {
        PlayTheOutpost(pilot, n);
        called = called || CopterBeaconPoint() != 0;
        Trace(pilot, n);
      },
      2000);
  EXPECT_TRUE(called) << "the beacon called the scouts";
  EXPECT_TRUE(Shown("The outpost is ours: mission accomplished."));
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 0) << "won by green, the player's army";
  std::fprintf(stderr, "outpost won in %d passes\n", played.lastPass);
  testkit::ResetGame();
}

// The campaign played through from the grove as a player plays it: on the
// ground by the squad he drops the beacon, the squad walks up and boards,
// and he hunts the insects down; at the outpost he sets the squad down
// where the helicopter stands (a number key chooses a trooper's slot, "e"
// sets him down), flies over the outpost by the rocks and drops the beacon
// there, and the squad walks onto it.
TEST(DemoMission, TheCampaignCarriesTheSquadFromTheGroveToTheOutpost) {
  const std::string root = MakeDemoTree("campaign");
  testkit::ResetGame();
  DashMessagesShown().clear();
  // Aboard the helicopter counts: carried-over units arrive in it.
  auto greenTroopers = [] {
    std::vector<Item*> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (Item* item = WorldItemIndex.entries[i].item; IsTrooper(item) && item->Army == 0 && item->Health > 0)
        out.push_back(item);
    return out;
  };
  auto named = [](const char* name) {
    const NameTableEntry* e = NameTableAt(FindNameTableName(name));
    return e ? ItemFromUid(static_cast<uint32_t>(e->value)) : nullptr;
  };
  e2e::Pilot pilot;
  size_t groveSquad = 0, outpostSquad = 0, boarded = 0;
  int outpostStart = 0, beaconAt = 0, setDown = 0;
  bool won = false, mastUp = false;
  RunGame(
      root,
      StartsMission(2, 0),
      [&](int n) {
        pilot.BeginPass();
        Copter* c = pilot.Heli();
        if (GameInfo.MissionNumber == 2 && c) {
          mastUp = mastUp || Shown("The signal mast is up: the insects are in the meadow.");
          groveSquad = std::max(groveSquad, greenTroopers().size());
          // The beacon calls the squad to the helicopter on the ground;
          // once they are aboard (or after half a minute) the hunt begins.
          if (!beaconAt) {
            pilot.Tap(e2e::kKeyBeacon);
            beaconAt = n;
          }
          boarded = std::max<size_t>(boarded, static_cast<size_t>(TroopersAboard(c)));
          if ((groveSquad && boarded >= groveSquad) || n > beaconAt + 450) PlayTheGrove(pilot);
          Trace(pilot, n);
        }
        if (GameInfo.MissionNumber == 3 && c && FindNameTableName("outpost") >= 0) {
          if (!outpostStart) {
            outpostStart = n;
            EXPECT_STREQ(GameInfo.MissionTitle, "Outpost Assault");
            outpostSquad = greenTroopers().size();
            // The squad boarded in the grove comes over aboard under its
            // names, the sergeant too: none of them also stands on the map.
            for (const char* name : {"sarge", "grovescout1", "grovescout2"}) {
              const Item* trooper = named(name);
              EXPECT_NE(trooper, nullptr) << name;
              if (trooper) {
                EXPECT_TRUE(trooper->Flags & kItemUndeployed) << name << " is aboard, not on the map";
              }
            }
            EXPECT_EQ(static_cast<size_t>(TroopersAboard(c)), groveSquad) << "the squad came aboard";
          }
          setDown += PlayTheOutpost(pilot, n);
          Trace(pilot, n);
        }
        // Read every pass: the win's message and the mission's end may come in one.
        won = won || Shown("The outpost is ours: mission accomplished.");
        pilot.EndPass();
        if (GameInfo.MissionNumber > 3) return false;
        return n < 3900;
      });
  pilot.LetGo();
  EXPECT_TRUE(mastUp) << "the mast's script ran its warm-up frame";
  EXPECT_EQ(groveSquad, 3u);
  EXPECT_EQ(boarded, groveSquad) << "the squad boarded at the beacon";
  EXPECT_GT(outpostStart, 0) << "the grove was won: the outpost follows";
  EXPECT_EQ(outpostSquad, groveSquad) << "the survivors are carried over";
  EXPECT_GE(setDown, 2) << "the scouts were set down";
  EXPECT_TRUE(won);
  EXPECT_EQ(GameInfo.MissionNumber, 4) << "the outpost was won: the board follows";
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// The grove's start is fair to a new player: left alone for a minute with
// the default options, the helicopter is still in the air and whole enough
// to fight, and no blast has reached it or the squad.
TEST(DemoMission, ANewPlayerSurvivesTheGrovesFirstMinute) {
  const std::string root = MakeDemoTree("grovestart");
  testkit::ResetGame();
  int lowest = -1, full = 0, passes = 0;
  RunGame(root, StartsMission(2, 0), [&](int n) {
    const Item* copter = CopterItemOrNull(GetArmyCopter(0));
    if (!copter) return false;
    full = copter->FullHealth;
    if (lowest < 0 || copter->Health < lowest) lowest = copter->Health;
    passes = n;
    // The player takes off east, over the pond, and flies for three seconds.
    if (n == 2) {
      plat::TestMouseMove(160, -40);
      plat::TestKeyDown(plat::kScanUp);
    }
    if (n == 47) plat::TestKeyUp(plat::kScanUp);
    return n < 900;
  });
  EXPECT_EQ(passes, 900) << "the helicopter was lost";
  EXPECT_GT(lowest * 2, full) << "health fell to " << lowest << " of " << full;
  EXPECT_EQ(GameInfo.MissionNumber, 2);
  testkit::ResetGame();
}

// The grove lost: the player flies at the air mine and shoots it from close
// by; its blast downs the helicopter, the script says so in the failure box
// and ends the mission as lost; the failure movie plays,
// the mission-failed screen follows, and its Continue flies the grove again
// from its start.
TEST(DemoMission, LosingTheHelicopterFailsTheGroveAndContinueFliesItAgain) {
  const std::string root = MakeDemoTree("grovelost");
  testkit::ResetGame();
  DashMessagesShown().clear();
  auto start = StartsMission(2, 0);
  bool sawMovie = false, sawFailedScreen = false, pressedContinue = false, retried = false;
  int attempt = 1, secondStart = 0;
  uint32_t firstCopter = 0;
  std::vector<std::string> failedLabels;
  e2e::Pilot pilot;
  GameRun run = RunGame(
      root,
      [&] {
        start();
        if (GameInfo.MenuState != 26 || !CurrentScreen) return;
        if (!sawFailedScreen) {
          sawFailedScreen = true;
          for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
            if (auto* label = dynamic_cast<UILabel*>(w)) failedLabels.push_back(label->text ? label->text : "");
        }
        // Continue, the first of its two buttons, clicked.
        UIWidget* cont = nullptr;
        for (UIWidget* w = CurrentScreen->firstChild; w && !cont; w = w->nextSibling)
          if (dynamic_cast<UITextButton*>(w)) cont = w;
        if (!pressedContinue && pilot.ClickOn(cont)) pressedContinue = true;
      },
      [&](int n) {
        if (GameInfo.MissionNumber != 2) return false;
        Item* copter = CopterItemOrNull(GetArmyCopter(0));
        if (attempt == 1) {
          if (!firstCopter && copter) firstCopter = copter->Uid;
          pilot.BeginPass();
          if (copter && copter->Health > 0) PlayToLoseTheGrove(pilot);
          pilot.EndPass();
          Trace(pilot, n);
          return n < 1500;
        }
        pilot.LetGo();
        if (!secondStart) secondStart = n;
        EXPECT_NE(copter, nullptr);
        return n < secondStart + 30;
      },
      [&] {
        if (GameInfo.GameMode == kModeMovie) sawMovie = true;
        if (pressedContinue && MissionRetryFlag) retried = true;
        if (pressedContinue && GameInfo.GameMode == kModeGame) attempt = 2;
      });
  EXPECT_NE(firstCopter, 0u);
  // The box says why while the grove still runs, before the movie.
  const GameRun::Box* failure = run.BoxSaying("Your helicopter was shot down over the grove.");
  ASSERT_NE(failure, nullptr) << "the failure box was on the screen";
  EXPECT_LT(failure->pass, run.leftMissionAt) << "the box shows before the mission ends";
  EXPECT_GE(run.messageBoxes, 2) << "the briefing and the failure box";
  EXPECT_TRUE(sawMovie);
  EXPECT_TRUE(sawFailedScreen);
  EXPECT_NE(std::find(failedLabels.begin(), failedLabels.end(), std::string("Mission failed")), failedLabels.end());
  EXPECT_TRUE(pressedContinue);
  EXPECT_GT(secondStart, 0) << "the grove flies again";
  EXPECT_EQ(GameInfo.MissionNumber, 2);
  EXPECT_TRUE(retried) << "the load counts the retry";
  EXPECT_TRUE(plat::RecordedBoxes().empty());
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

// The board played to its end by a player who only passes: he winches the
// bag of black stones aboard, points at the pass bowl's picture until the
// pointer shows it as the target and clicks, each time White has answered.
// White, ahead by its komi, plays until it passes too; those two passes end
// the game. The
// final position stays on the board, the count and the result are told,
// and the mission ends, lost, once they have been read.
TEST(DemoMission, TwoPassesEndTheBoardWithTheCountShown) {
  const std::string root = MakeDemoTree("boardend");
  testkit::ResetGame();
  DashMessagesShown().clear();
  uint32_t bagUid = 0, bowlUid = 0;
  bool bagAboard = false, aimedAtBowl = false;
  int probed = 0, endedAt = 0, lastPass = 0, stonesAtEnd = 0, whiteStones = 0;
  const Played played = PlayMission(
      root, StartsMission(4, 1),
      [&](e2e::Pilot& pilot, int n) {
        lastPass = n;
        if (!GoBoard || !GoSquares[0]) return;
        if (!bowlUid) {
          // The board's lines run through tile centres: every square lies
          // on a crossing, where the player points at it.
          const uint16_t road = MapState.Layers.Tiles[GoSquares[1]->Tile];
          for (int k = 1; k <= 81; ++k) {
            const Item* square = GoSquares[k];
            EXPECT_EQ(square->X % 16, 8) << k;
            EXPECT_EQ(square->Y % 16, 8) << k;
            EXPECT_EQ(MapState.Layers.Tiles[square->Tile], road) << k;
          }
        }
        bowlUid = GoSquares[0]->Uid;
        if (!bagUid) bagUid = ResolveScriptItem(FindNameTableName("blackstones"), 0);
        if (!bagAboard) {
          Item* bag = ItemFromUid(bagUid);
          bagAboard = !bag || pilot.Winch(bag);
          return;
        }
        if (!pilot.Choose(108)) return;
        int stones = 0;
        for (int k = 1; k <= 81; ++k) stones += GoStones[k] != nullptr;
        whiteStones = std::max(whiteStones, stones);
        bool counted = false;
        for (const DashMessageRecord& r : DashMessagesShown()) counted |= r.text.rfind("The count: ", 0) == 0;
        if (!endedAt && counted) {
          endedAt = n;
          stonesAtEnd = stones;
        }
        if (endedAt) return;
        Item* bowl = ItemFromUid(bowlUid);
        if (!bowl) return;
        // First, within reach, the pointer on the middle of the bowl's
        // picture: it shows the bowl as the target there.
        if (probed < 10) {
          if (pilot.FlyTowards(bowl->X, bowl->Y, pilot.Reach() / 2) <= pilot.Reach() / 2 && pilot.PointAtItem(bowl)) {
            if (++probed > 4 && PointerItemUid == bowlUid) aimedAtBowl = true;
          }
          return;
        }
        // A click every fourth pass at most, as a hand clicks.
        if (n % 4 == 0) pilot.Attack(bowl);
      },
      3000);
  EXPECT_TRUE(bagAboard);
  EXPECT_TRUE(aimedAtBowl) << "the pointer on the bowl's picture showed it as the target";
  ASSERT_GT(endedAt, 0) << "the game ended";
  EXPECT_TRUE(Shown("You pass."));
  // The count first (black has no stone and no point), then the result.
  std::vector<std::string> told;
  for (const DashMessageRecord& r : DashMessagesShown())
    if (r.text.rfind("The count: ", 0) == 0 || r.text.find("wins the game") != std::string::npos) told.push_back(r.text);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].rfind("The count: black 0, white ", 0), 0u) << told[0];
  EXPECT_EQ(told[1], "White wins the game: mission failed.");
  EXPECT_GT(whiteStones, 0) << "White played on the board";
  EXPECT_EQ(stonesAtEnd, whiteStones) << "the final position stays on the board";
  EXPECT_TRUE(played.left);
  EXPECT_EQ(played.winner, 1) << "the tan army, not the player's";
  // Nine seconds of game time at 66 ms a pass.
  EXPECT_GE(lastPass - endedAt, 130) << "the count and the result stayed on the screen before the mission ended";
  std::fprintf(stderr, "board ended after %d passes, mission left %d passes later\n", endedAt, lastPass - endedAt);
  testkit::ResetGame();
}

// The board played as a player plays it: he winches the bag of black
// stones aboard, chooses it with its number key, flies within reach of the
// board, points at the centre square (the pointer shows it as the target)
// and clicks; the black stone lands there and the goplayer answers with a
// white one.
TEST(DemoMission, ThePlayerWinchesTheStonesAndPlaysTheCentreAndTheGoplayerAnswers) {
  const std::string root = MakeDemoTree("board");
  testkit::ResetGame();
  uint32_t bagUid = 0, aimedAt = 0, centreUid = 0;
  bool bagAboard = false, fired = false;
  int blackStones = 0, whiteStones = 0, chosenType = -1;
  const Played played = PlayMission(
      root, StartsMission(4, 1),
      [&](e2e::Pilot& pilot, int n) {
        Trace(pilot, n);
        Item* centre = GoSquares[41];
        if (!GoBoard || !centre) return;
        centreUid = centre->Uid;
        if (!bagUid) bagUid = ResolveScriptItem(FindNameTableName("blackstones"), 0);
        if (!bagAboard) {
          Item* bag = ItemFromUid(bagUid);
          bagAboard = !bag || pilot.Winch(bag);
          return;
        }
        if (!pilot.Choose(108)) return;
        chosenType = 108;
        if (GoStoneInFlight) fired = true;
        if (fired || GoStones[41]) return;
        if (PointerItemUid == centre->Uid) aimedAt = PointerItemUid;
        pilot.Attack(centre);
      },
      900);
  (void)played;
  // Count once both stones are down: the run goes on while white's flies.
  for (int k = 1; k <= 81; ++k)
    if (GoStones[k]) ++(WorldObjectSubtype(GoStones[k]) == 512 ? blackStones : whiteStones);
  EXPECT_NE(bagUid, 0u) << "the bag lies by the board";
  EXPECT_TRUE(bagAboard) << "the bag was winched aboard";
  EXPECT_EQ(chosenType, 108) << "the black stones were chosen";
  EXPECT_EQ(aimedAt, centreUid) << "the pointer showed the centre square as the target";
  EXPECT_TRUE(fired);
  ASSERT_NE(GoStones[41], nullptr) << "the black stone landed on the square";
  EXPECT_EQ(WorldObjectSubtype(GoStones[41]), 512);
  // The mission's script asked the goplayer, whose white stone landed too.
  EXPECT_EQ(blackStones, 1);
  EXPECT_EQ(whiteStones, 1);
  EXPECT_EQ(GoLastStoneType, 109);
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_EQ(GoSquareCount, -2);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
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
