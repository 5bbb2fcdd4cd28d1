// The demo's missions played as a person plays them, by the one pilot: it
// sees the screen 0.2 s late and works the controls at a hand's pace. The
// wins are played on several seeds (SKYVANE_TEST_SEEDS replaces them); each
// run prints one line "mission <name> seed <n>: won|lost in <passes> passes".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "boardgame/go.h"
#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "net/comm.h"
#include "platform/msgbox.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/gameframe.h"
#include "shell/gameproc.h"
#include "shell/level.h"
#include "testkit/harness.h"
#include "testkit/messages.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/pilot.h"
#include "ui/UIControls.h"
#include "ui/uiscreen_vorn.h"
#include "units/copter.h"
#include "units/projectile.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"

namespace {

using e2e::Look;
using e2e::Pilot;
using e2e::Sight;

// ---------------------------------------------------------------------------
// What the pilot tells apart on the screen, by picture

// The radar tower, whole (frame 0) or its wreck: an archive picture.
bool IsRadarTower(const Sight& s) { return s.picture == "42.1"; }
bool IsInsect(const Sight& s) { return s.Is("roach") || s.Is("mfly") || s.Is("mflea"); }
bool IsAirMine(const Sight& s) { return s.Is("airmine"); }
// The grove's other things that show on the radar: no insects.
bool IsGroveThing(const Sight& s) { return s.Is("airmine") || s.Is("balloon") || s.Is("log") || s.Is("puck"); }
// A soldier of the kinds on the demo's maps.
bool IsSoldier(const Sight& s) {
  for (const char* kind : {"rifleman", "bazookaman", "grenadier", "flamer", "flamerman", "mortarman", "brask"})
    if (s.Is(kind)) return true;
  return false;
}
bool InEnemyColours(const Sight& s) { return s.colour >= 0 && s.colour < 4 && s.colour != GetArmyColor(LocalArmy); }
// A soldier drawn in an army's colours other than the player's own.
bool IsEnemySoldier(const Sight& s) { return IsSoldier(s) && InEnemyColours(s); }
// An enemy that shoots: a soldier, or a gun on a jeep or a boat.
bool IsEnemyGun(const Sight& s) {
  return InEnemyColours(s) && (IsSoldier(s) || s.Is("jeepturret") || s.Is("boat") || s.Is("tank"));
}
bool IsStoneBag(const Sight& s) { return s.Is("gostoneblk"); }

// The icons of the item slots, as the dashboard draws them.
int RocketIcon() { return WeaponIconNumber(77); }
int CrateIcon() { return WeaponIconNumber(4); }
int BlackStonesIcon() { return WeaponIconNumber(108); }
bool IsSoldierIcon(int icon) { return icon >= 128 && icon <= 130; }

bool Shown(const char* text) {
  for (const DashMessageRecord& r : DashMessagesShown())
    if (r.text == text) return true;
  return false;
}
int TimesShown(const char* text) {
  int n = 0;
  for (const DashMessageRecord& r : DashMessagesShown()) n += r.text == text;
  return n;
}

// ---------------------------------------------------------------------------
// A mission played

struct Played {
  e2e::GameRun run;
  bool left = false;  // the game left the mission
  int winner = -1;    // the army the mission's end named
  int lastPass = 0;
  bool Won() const { return left && winner == 0; }
};

// A mission played on a seed through the pilot's hands: `play` decides each
// pass of the running mission while the player's helicopter flies; the run
// ends when the game leaves the mission (or after `limit` passes of it).
// A run with a name reports its outcome.
Played PlayMission(const std::string& root, const char* name, uint32_t seed, std::function<void()> inMenus,
                   const std::function<void(Pilot&, int)>& play, int limit) {
  testkit::ResetGame();
  e2e::SetSeed(seed);
  DashMessagesShown().clear();
  Played out;
  Pilot pilot;
  bool ran = false;
  out.run = e2e::RunGame(
      root, std::move(inMenus),
      [&](int n) {
        ran = true;
        out.lastPass = n;
        pilot.BeginPass();
        if (pilot.Me()) play(pilot, n);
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
  if (std::getenv("SKYVANE_PILOT_TRACE"))
    for (const DashMessageRecord& r : DashMessagesShown()) std::fprintf(stderr, "message: %s\n", r.text.c_str());
  if (name) e2e::ReportMission(name, seed, out.Won(), out.lastPass, out.left);
  return out;
}

// With SKYVANE_PILOT_TRACE set, what the pilot sees every 20 passes.
void Trace(const Pilot& pilot, int n) {
  if (!std::getenv("SKYVANE_PILOT_TRACE") || n % 20 != 0) return;
  const Look& l = pilot.Seen();
  const Sight* me = l.Mine();
  std::fprintf(stderr, "%d me (%d,%d) lift %d pointer (%d,%d) shape %d chosen %d messages %zu sights %zu blips %zu\n", n,
               me ? me->x : -1, me ? me->y : -1, me ? me->lift : -1, l.pointerX, l.pointerY, l.pointerShape,
               l.chosenSlot, l.messages, l.sights.size(), l.blips.size());
}

// ---------------------------------------------------------------------------
// The island

// One pass of the player on the island: the rockets winched aboard first
// (the box north-east of the pad), then each radar tower shot at, the
// rockets chosen while they last (clicked, a rocket a click), then the nose
// gun (held: it fires while the button is down). A tan soldier near the
// helicopter is shot first, as a player clears the way. A tower is down
// when the console says so; the pilot then turns to the other one.
struct IslandPlay {
  bool rocketsTaken = false;
  int towersDown = 0;
  std::vector<std::pair<int, int>> downAt;  // where the fallen towers stand
  uint32_t towerKey = 0;
  int lastTowerX = 0, lastTowerY = 0;

  void Pass(Pilot& pilot) {
    const Sight* me = pilot.Me();
    if (!rocketsTaken) {
      const Sight* box = pilot.Nearest([&](const Sight& s) { return s.Is("powerup") && s.x > me->x && s.y < me->y + 60; });
      if (pilot.Winch(box, RocketIcon()) || !box) rocketsTaken = true;
      return;
    }
    // A new "down" on the console: the tower last shot at has fallen.
    const int down = TimesShown("One radar tower is down.") + TimesShown("The second radar tower is down.");
    if (down > towersDown) {
      towersDown = down;
      downAt.push_back({lastTowerX, lastTowerY});
      towerKey = 0;
    }
    auto fallen = [&](const Sight& s) {
      for (auto [x, y] : downAt)
        if (e2e::Distance(x, y, s.x, s.y) < 40) return true;
      return false;
    };
    const Sight* threat = pilot.Nearest([&](const Sight& s) {
      return IsEnemySoldier(s) && e2e::Distance(me->groundX, me->groundY, s.x, s.y) < 220;
    });
    const Sight* tower = towerKey ? pilot.Seen().ByKey(towerKey) : nullptr;
    if (!tower) tower = pilot.Nearest([&](const Sight& s) { return IsRadarTower(s) && !fallen(s); });
    const bool rockets = pilot.Seen().SlotShowing(RocketIcon()) >= 0;
    const int weapon = rockets ? RocketIcon() : pilot.Seen().slotIcon[0];
    if (!pilot.Choose(weapon)) return;
    if (threat) {
      pilot.Attack(*threat, !rockets);
      return;
    }
    if (tower) {
      towerKey = tower->key;
      lastTowerX = tower->x, lastTowerY = tower->y;
      pilot.Attack(*tower, !rockets);
      return;
    }
    // Neither tower on the view: towards the nearer one the briefing names
    // (north-west, then east).
    if (downAt.empty()) pilot.FlyTowards(260, 200, 100);
    else pilot.FlyTowards(downAt[0].first < 500 ? 820 : 260, downAt[0].first < 500 ? 300 : 200, 100);
  }
};

class IslandWin : public ::testing::TestWithParam<uint32_t> {};

// The island won as a player wins it: the rockets winched aboard and
// chosen with their number key, each radar tower flown at, pointed at and
// shot with the left button until both are down.
TEST_P(IslandWin, ThePlayerShootsDownBothRadarTowers) {
  const std::string root = e2e::MakeDemoTree("islandwon");
  IslandPlay island;
  const Played played = PlayMission(
      root, "island", GetParam(), nullptr,
      [&](Pilot& pilot, int n) {
        island.Pass(pilot);
        Trace(pilot, n);
      },
      3000);
  EXPECT_TRUE(island.rocketsTaken);
  EXPECT_TRUE(Shown("Both radar towers destroyed: mission accomplished."));
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 0) << "won by green, the player's army";
  testkit::ResetGame();
}

// The island lost as a player loses it: flown into the tan squads' fire
// (hovering over the nearest tan soldier or gun, or else the nearest blip
// on the radar not in green, never firing back) until the helicopter is
// shot down. The failure box says why while the mission
// still runs; the mission ends once it is read, won by tan.
TEST(IslandLoss, FlyingIntoTheTanSquadsFireLosesTheIsland) {
  const std::string root = e2e::MakeDemoTree("islandlost");
  std::map<uint32_t, std::tuple<int, int, uint32_t>> still;  // where each soldier was, since when
  std::map<uint32_t, uint32_t> leftUntil;
  uint32_t over = 0, overSince = 0;
  const Played played = PlayMission(
      root, "island-lost", e2e::MissionSeeds(1)[0], nullptr,
      [&](Pilot& pilot, int n) {
        // A soldier seen lying in the same place for five seconds is
        // fallen: the player goes on to one that stands and moves.
        const uint32_t now = pilot.Seen().clockMs;
        for (const Sight& s : pilot.Seen().sights) {
          if (!IsEnemyGun(s)) continue;
          auto& [x, y, since] = still[s.key];
          if (x != s.x || y != s.y) x = s.x, y = s.y, since = now;
        }
        // One that has not hit the helicopter in ten seconds over it is left
        // for another for a minute.
        const Sight* tan = pilot.Nearest([&](const Sight& s) {
          return IsEnemyGun(s) && (!IsSoldier(s) || now - std::get<2>(still[s.key]) < 5000) && now >= leftUntil[s.key];
        });
        if (tan && tan->key != over) over = tan->key, overSince = now;
        if (tan && now - overSince > 10000) leftUntil[tan->key] = now + 60000;
        int x, y;
        if (tan) pilot.FlyTowards(tan->groundX, tan->groundY, 90);
        else if (pilot.NearestForeignBlip(&x, &y, [](const Sight&) { return false; })) pilot.FlyTowards(x, y, 90);
        Trace(pilot, n);
      },
      4000);
  EXPECT_TRUE(Shown("Your helicopter is down: mission failed."));
  const e2e::GameRun::Box* failure =
      played.run.BoxSaying("Your helicopter was shot down before both radar towers were destroyed.");
  ASSERT_NE(failure, nullptr) << "the failure box was on the screen";
  EXPECT_LT(failure->pass, played.run.leftMissionAt) << "the box shows before the mission ends";
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 1) << "won by tan";
  testkit::ResetGame();
}

// ---------------------------------------------------------------------------
// The grove

// Near the air mine, whose blast takes the helicopter and the insects with
// it: where it was last seen, or before that north-east of the pond, where
// the README says it hangs.
bool NearTheMine(const Pilot& pilot, int x, int y) {
  const Sight* mine = pilot.NearestKnown(IsAirMine);
  return e2e::Distance(x, y, mine ? mine->groundX : 1150, mine ? mine->groundY : 420) < 200;
}

// One pass of the player in the grove: the nearest insect hunted down with
// the nose gun, the button held while the pointer shows it as the target.
// An insect by the air mine is left until it moves away from it.
void PlayTheGrove(Pilot& pilot) {
  const Sight* bug = pilot.NearestKnown(
      [&](const Sight& s) { return IsInsect(s) && !NearTheMine(pilot, s.groundX, s.groundY); });
  if (!pilot.Choose(pilot.Seen().slotIcon[0])) return;
  if (bug) {
    pilot.Attack(*bug, true);
    return;
  }
  // None in sight: towards the nearest blip on the radar that is not ours
  // and not a thing seen there that is no insect (the mine, the balloon,
  // its log, the puck); with none, back to the squad by the pond.
  int x, y;
  if (pilot.NearestForeignBlip(&x, &y, IsGroveThing) && !NearTheMine(pilot, x, y)) pilot.FlyTowards(x, y, 60);
  else pilot.FlyTowards(440, 720, 80);
}

class GroveWin : public ::testing::TestWithParam<uint32_t> {};

// The grove won as a player wins it: each insect flown at, pointed at and
// shot with the left button until none is left.
TEST_P(GroveWin, ThePlayerShootsTheInsects) {
  const std::string root = e2e::MakeDemoTree("grovewon");
  const Played played = PlayMission(
      root, "grove", GetParam(), e2e::StartsMission(2, 1),
      [&](Pilot& pilot, int n) {
        PlayTheGrove(pilot);
        Trace(pilot, n);
      },
      3000);
  EXPECT_TRUE(Shown("The grove is clear: mission accomplished."));
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 0) << "won by green, the player's army";
  testkit::ResetGame();
}

// One pass of a player who loses the grove: he flies at the air mine and
// shoots it from close by, where its blast reaches the helicopter. He keeps
// off while an insect is near the mine, so that the blast takes only the
// helicopter.
void PlayToLoseTheGrove(Pilot& pilot) {
  const Sight* mine = pilot.NearestKnown(IsAirMine);
  if (!mine) {
    pilot.FlyTowards(1150, 420, 60);  // north-east of the pond, where the README says it hangs
    return;
  }
  bool clear = true;
  for (const Sight& s : pilot.Seen().sights)
    if (IsInsect(s) && e2e::Distance(s.x, s.y, mine->x, mine->y) < 300) clear = false;
  if (pilot.FlyTowards(mine->groundX, mine->groundY, clear ? 40 : 200) > 40 || !clear) return;
  pilot.PointAtMap(mine->x, mine->y);
  if (pilot.PointerThere() && pilot.Seen().pointerShape == kPointerTarget) pilot.Click();
}

// The grove lost: the player flies at the air mine and shoots it from close
// by; its blast downs the helicopter, the script says so in the failure box
// and ends the mission as lost; the failure movie plays, the
// mission-failed screen follows, and its Continue flies the grove again
// from its start.
TEST(GroveLoss, LosingTheHelicopterFailsTheGroveAndContinueFliesItAgain) {
  const std::string root = e2e::MakeDemoTree("grovelost");
  const uint32_t seed = e2e::MissionSeeds(1)[0];
  testkit::ResetGame();
  e2e::SetSeed(seed);
  DashMessagesShown().clear();
  auto start = e2e::StartsMission(2, 0);
  bool sawMovie = false, sawFailedScreen = false, pressedContinue = false, retried = false;
  int attempt = 1, secondStart = 0, lostAt = 0;
  std::vector<std::string> failedLabels;
  Pilot pilot;
  e2e::Clicker hands;
  e2e::GameRun run = e2e::RunGame(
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
        if (!pressedContinue && hands.ClickOn(cont)) pressedContinue = true;
      },
      [&](int n) {
        if (GameInfo.MissionNumber != 2) return false;
        if (attempt == 1) {
          pilot.BeginPass();
          if (pilot.Me()) PlayToLoseTheGrove(pilot);
          pilot.EndPass();
          lostAt = n;
          Trace(pilot, n);
          return n < 1500;
        }
        pilot.LetGo();
        if (!secondStart) secondStart = n;
        EXPECT_NE(GetArmyCopter(0), nullptr);
        return n < secondStart + 30;
      },
      [&] {
        if (GameInfo.GameMode == kModeMovie) sawMovie = true;
        if (pressedContinue && MissionRetryFlag) retried = true;
        if (pressedContinue && GameInfo.GameMode == kModeGame) attempt = 2;
      });
  e2e::ReportMission("grove-lost", seed, false, lostAt, sawMovie);
  // The box says why while the grove still runs, before the movie.
  const e2e::GameRun::Box* failure = run.BoxSaying("Your helicopter was shot down over the grove.");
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

// The grove's start is fair to a new player: left alone for a minute with
// the default options, the helicopter is still in the air and whole enough
// to fight, and no blast has reached it or the squad.
TEST(GroveStart, ANewPlayerSurvivesTheGrovesFirstMinute) {
  const std::string root = e2e::MakeDemoTree("grovestart");
  testkit::ResetGame();
  int lowest = -1, full = 0, passes = 0;
  e2e::RunGame(root, e2e::StartsMission(2, 0), [&](int n) {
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

// ---------------------------------------------------------------------------
// The outpost

// The slot of a soldier aboard, as the dashboard shows it (-1 none).
int SoldierSlot(const Look& seen) {
  for (int s = 1; s < kSelectorSlots; ++s)
    if (IsSoldierIcon(seen.slotIcon[s])) return s;
  return -1;
}

// One pass of the player at the outpost: soldiers aboard are set down once
// the helicopter sits on the road (a number key chooses the soldier's slot,
// "e" sets him down); then he flies over the outpost by the rocks and drops
// the beacon there now and then, and the squad on foot walks onto it.
// Returns 1 for a soldier set down.
int PlayTheOutpost(Pilot& pilot, int n, int* lastBeacon) {
  const Look& seen = pilot.Seen();
  const int slot = SoldierSlot(seen);
  if (slot >= 0 && pilot.Landed()) {
    if (n % 4 != 0) return 0;
    if (seen.chosenSlot != slot) {
      pilot.TapSlotKey(slot);
      return 0;
    }
    pilot.Tap(e2e::kKeyDropCargo);
    return 1;
  }
  // With soldiers aboard it comes down on the road at the start: wait till
  // it sits there (twenty seconds at most).
  if (slot >= 0 && n < 300) return 0;
  // Over the outpost, "d" now and then (every two seconds at most).
  if (pilot.FlyTowards(464, 176, 40) <= 48 && (*lastBeacon == 0 || n - *lastBeacon >= 30)) {
    pilot.Tap(e2e::kKeyBeacon);
    *lastBeacon = n;
  }
  return 0;
}

class OutpostWin : public ::testing::TestWithParam<uint32_t> {};

// The outpost played alone: the scouts wait on the road; the player flies
// over the outpost by the rocks and drops the beacon, and two of them walk
// onto it and take it.
TEST_P(OutpostWin, ThePlayerCallsTheScoutsOntoTheOutpostWithTheBeacon) {
  const std::string root = e2e::MakeDemoTree("outpostwon");
  bool called = false;
  int lastBeacon = 0;
  const Played played = PlayMission(
      root, "outpost", GetParam(), e2e::StartsMission(3, 1),
      [&](Pilot& pilot, int n) {
        PlayTheOutpost(pilot, n, &lastBeacon);
        called = called || CopterBeaconPoint() != 0;
        Trace(pilot, n);
      },
      2000);
  EXPECT_TRUE(called) << "the beacon called the scouts";
  EXPECT_TRUE(Shown("The outpost is ours: mission accomplished."));
  EXPECT_TRUE(played.left) << "the mission ends";
  EXPECT_EQ(played.winner, 0) << "won by green, the player's army";
  testkit::ResetGame();
}

// ---------------------------------------------------------------------------
// The campaign

int SoldiersAboard(const Look& seen) {
  int n = 0;
  for (int s = 1; s < kSelectorSlots; ++s) n += IsSoldierIcon(seen.slotIcon[s]);
  return n;
}

// The campaign played through from the grove as a player plays it: on the
// ground by the squad he drops the beacon, the squad walks up and boards,
// and he hunts the insects down; at the outpost he sets the squad down
// where the helicopter stands (a number key chooses a soldier's slot, "e"
// sets him down), flies over the outpost by the rocks and drops the beacon
// there, and the squad walks onto it.
TEST(CampaignPlayed, TheCampaignCarriesTheSquadFromTheGroveToTheOutpost) {
  const std::string root = e2e::MakeDemoTree("campaign");
  const uint32_t seed = e2e::MissionSeeds(1)[0];
  testkit::ResetGame();
  e2e::SetSeed(seed);
  DashMessagesShown().clear();
  // Aboard the helicopter counts: carried-over units arrive in it.
  auto greenTroopers = [] {
    size_t n = 0;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (Item* item = WorldItemIndex.entries[i].item; IsTrooper(item) && item->Army == 0 && item->Health > 0) ++n;
    return n;
  };
  auto named = [](const char* name) {
    const NameTableEntry* e = NameTableAt(FindNameTableName(name));
    return e ? ItemFromUid(static_cast<uint32_t>(e->value)) : nullptr;
  };
  Pilot pilot;
  size_t groveSquad = 0, outpostSquad = 0;
  int boarded = 0, outpostStart = 0, beaconAt = 0, setDown = 0, passes = 0, lastBeacon = 0;
  bool won = false, mastUp = false;
  e2e::RunGame(root, e2e::StartsMission(2, 0), [&](int n) {
    passes = n;
    pilot.BeginPass();
    const bool flying = pilot.Me() != nullptr;
    if (GameInfo.MissionNumber == 2 && flying) {
      mastUp = mastUp || Shown("The signal mast is up: the insects are in the meadow.");
      groveSquad = std::max(groveSquad, greenTroopers());
      // The beacon calls the squad to the helicopter on the ground; once
      // they are aboard (or after half a minute) the hunt begins.
      if (!beaconAt) {
        pilot.Tap(e2e::kKeyBeacon);
        beaconAt = n;
      }
      boarded = std::max(boarded, SoldiersAboard(pilot.Seen()));
      if ((groveSquad && static_cast<size_t>(boarded) >= groveSquad) || n > beaconAt + 450) PlayTheGrove(pilot);
      Trace(pilot, n);
    }
    if (GameInfo.MissionNumber == 3 && flying && FindNameTableName("outpost") >= 0) {
      if (!outpostStart) {
        outpostStart = n;
        EXPECT_STREQ(GameInfo.MissionTitle, "Outpost Assault");
        outpostSquad = greenTroopers();
        // The squad boarded in the grove comes over aboard under its names,
        // the sergeant too: none of them also stands on the map.
        for (const char* name : {"sarge", "grovescout1", "grovescout2"}) {
          const Item* trooper = named(name);
          EXPECT_NE(trooper, nullptr) << name;
          if (trooper) {
            EXPECT_TRUE(trooper->Flags & kItemUndeployed) << name << " is aboard, not on the map";
          }
        }
      }
      setDown += PlayTheOutpost(pilot, n - outpostStart, &lastBeacon);
      Trace(pilot, n);

    }
    // Read every pass: the win's message and the mission's end may come in one.
    won = won || Shown("The outpost is ours: mission accomplished.");
    pilot.EndPass();
    if (GameInfo.MissionNumber > 3) return false;
    return n < 3900;
  });
  pilot.LetGo();
  if (std::getenv("SKYVANE_PILOT_TRACE"))
    for (const DashMessageRecord& r : DashMessagesShown()) std::fprintf(stderr, "message: %s\n", r.text.c_str());
  e2e::ReportMission("campaign", seed, GameInfo.MissionNumber == 4, passes);
  EXPECT_TRUE(mastUp) << "the mast's script ran its warm-up frame";
  EXPECT_EQ(groveSquad, 3u);
  EXPECT_EQ(static_cast<size_t>(boarded), groveSquad) << "the squad boarded at the beacon";
  EXPECT_GT(outpostStart, 0) << "the grove was won: the outpost follows";
  EXPECT_EQ(outpostSquad, groveSquad) << "the survivors are carried over";
  EXPECT_GE(setDown, 2) << "the scouts were set down";
  EXPECT_TRUE(won);
  EXPECT_EQ(GameInfo.MissionNumber, 4) << "the outpost was won: the board follows";
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// ---------------------------------------------------------------------------
// The board

// One pass of the player at the board: the bag of black stones winched
// aboard, chosen with its number key, the pointer on the board's centre
// point and a click once it shows the target.
struct BoardPlay {
  bool bagAboard = false;
  void Pass(Pilot& pilot) {
    if (!bagAboard) {
      bagAboard = pilot.Winch(pilot.Nearest(IsStoneBag), BlackStonesIcon());
      return;
    }
    if (!pilot.Choose(BlackStonesIcon())) return;
    // The board is drawn into the ground: its lines are road tiles, and
    // its centre point is the middle of them.
    if (!centreX) {
      const int w = MapPixelWidth() / 16, h = MapPixelHeight() / 16;
      int minX = w, maxX = -1, minY = h, maxY = -1;
      for (int t = 0; t < w * h; ++t)
        if (MapState.Layers.Tiles[t] == kBoardLineTile)
          minX = std::min(minX, t % w), maxX = std::max(maxX, t % w), minY = std::min(minY, t / w),
          maxY = std::max(maxY, t / w);
      if (maxX < 0) return;
      centreX = (minX + maxX) / 2 * 16 + 8, centreY = (minY + maxY) / 2 * 16 + 8;
    }
    Sight centre;
    centre.key = 1;
    centre.rect = Rect{centreX - 2, centreY - 2, centreX + 3, centreY + 3};
    centre.x = centreX, centre.y = centreY;
    pilot.Attack(centre, false);
  }
  static constexpr int kBoardLineTile = 8;
  int centreX = 0, centreY = 0;
};

// The board played as a player plays it: he winches the bag of black
// stones aboard, chooses it with its number key, flies within reach of the
// board, points at the centre square (the pointer shows it as the target)
// and clicks; the black stone lands there and the goplayer answers with a
// white one.
TEST(BoardPlayed, ThePlayerWinchesTheStonesAndPlaysTheCentreAndTheGoplayerAnswers) {
  const std::string root = e2e::MakeDemoTree("board");
  BoardPlay board;
  bool fired = false;
  int chosenType = -1;
  PlayMission(
      root, nullptr, e2e::MissionSeeds(1)[0], e2e::StartsMission(4, 1),
      [&](Pilot& pilot, int n) {
        Trace(pilot, n);
        if (fired) return;
        board.Pass(pilot);
        if (GoStoneInFlight) fired = true;
        if (board.bagAboard && pilot.Seen().chosenSlot == pilot.Seen().SlotShowing(BlackStonesIcon()))
          chosenType = 108;
      },
      900);
  // Count once both stones are down: the run goes on while white's flies.
  int blackStones = 0, whiteStones = 0;
  for (int k = 1; k <= 81; ++k)
    if (GoStones[k]) ++(WorldObjectSubtype(GoStones[k]) == 512 ? blackStones : whiteStones);
  EXPECT_TRUE(board.bagAboard) << "the bag was winched aboard";
  EXPECT_EQ(chosenType, 108) << "the black stones were chosen";
  EXPECT_TRUE(fired);
  ASSERT_NE(GoStones[41], nullptr) << "the black stone landed on the centre square";
  EXPECT_EQ(WorldObjectSubtype(GoStones[41]), 512);
  // The mission's script asked the goplayer, whose white stone landed too.
  EXPECT_EQ(blackStones, 1);
  EXPECT_EQ(whiteStones, 1);
  EXPECT_EQ(GoLastStoneType, 109);
  EXPECT_EQ(GoStoneInFlight, 0);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
  testkit::ResetGame();
}

// The board played to its end by a player who only passes: he winches the
// bag of black stones aboard, chooses it, points at the pass bowl's picture
// east of the board until the pointer shows it as the target and clicks,
// each time White has answered. White, ahead by its komi, plays until it
// passes too; those two passes end the game. The final position stays on
// the board, the count and the result are told, and the mission ends,
// lost, once they have been read.
TEST(BoardPlayed, TwoPassesEndTheBoardWithTheCountShown) {
  const std::string root = e2e::MakeDemoTree("boardend");
  bool bagAboard = false, aimedAtBowl = false;
  int endedAt = 0, lastPass = 0, stonesAtEnd = 0, whiteStones = 0, shownAt = 0;
  size_t seenMessages = 0;
  const Played played = PlayMission(
      root, "board-lost", e2e::MissionSeeds(1)[0], e2e::StartsMission(4, 1),
      [&](Pilot& pilot, int n) {
        lastPass = n;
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
        if (!bagAboard) {
          bagAboard = pilot.Winch(pilot.Nearest(IsStoneBag), BlackStonesIcon());
          return;
        }
        if (!pilot.Choose(BlackStonesIcon())) return;
        // The bowl: the stone-coloured picture east of the board.
        const Sight* bowl = pilot.NearestKnown([](const Sight& s) { return IsStoneBag(s) && s.x > 700; });
        if (!bowl) {
          pilot.FlyTowards(800, 440, 100);
          return;
        }
        // A pass each time the console has told White's answer.
        const size_t messages = pilot.Seen().messages;
        if (messages != seenMessages) seenMessages = messages, shownAt = n;
        if (pilot.Seen().pointerShape == kPointerTarget) aimedAtBowl = true;
        if (n - shownAt < 8 && shownAt > 0) return;
        pilot.Attack(*bowl, false);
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
  testkit::ResetGame();
}

// ---------------------------------------------------------------------------
// Parts of a mission

// The supply crate by the pad: the player lifts off, steers over it, and
// the winch lowers by itself and takes it aboard, the rope drawn.
TEST(MissionParts, ThePlayersHelicopterWinchesTheCrateAboard) {
  const std::string root = e2e::MakeDemoTree("crate");
  bool airborne = false, winched = false, ropeShown = false, aboard = false;
  PlayMission(
      root, nullptr, e2e::MissionSeeds(1)[0], nullptr,
      [&](Pilot& pilot, int) {
        Copter* c = GetArmyCopter(0);
        airborne = airborne || c->flightState != kLanded;
        winched = winched || c->winchState != kRetracted;
        const DisplayElement& rope = c->ropeElement;
        ropeShown = ropeShown || (c->winchState != kRetracted && rope.command == 500 && rope.sequence &&
                                  DisplayElementIsShown(&rope));
        if (aboard) return;
        const Sight* me = pilot.Me();
        // The crate lies west of the pad, the rockets north-east of it.
        aboard = pilot.Winch(pilot.Nearest([&](const Sight& s) { return s.Is("powerup") && s.x < me->x; }),
                             CrateIcon());
      },
      600);
  EXPECT_TRUE(airborne);
  EXPECT_TRUE(winched);
  EXPECT_TRUE(ropeShown);
  EXPECT_TRUE(aboard) << "the crate is winched into a slot";
  testkit::ResetGame();
}

// The rockets north-east of the pad: aboard, Next Slot selects them and
// Fire sends a rocket off.
TEST(MissionParts, ThePlayerTakesTheRocketsAboardSelectsThemAndFires) {
  const std::string root = e2e::MakeDemoTree("rockets");
  bool aboard = false;
  int selectedAt = -1, rockets = 0, selectedType = -1;
  PlayMission(
      root, nullptr, e2e::MissionSeeds(1)[0], nullptr,
      [&](Pilot& pilot, int n) {
        Copter* c = GetArmyCopter(0);
        if (!aboard) {
          const Sight* me = pilot.Me();
          aboard = pilot.Winch(
              pilot.Nearest([&](const Sight& s) { return s.Is("powerup") && s.x > me->x && s.y < me->y + 60; }),
              RocketIcon());
          return;
        }
        if (selectedAt < 0) {
          selectedAt = n;
          pilot.Tap(0x0D);  // "=": Next Slot
          return;
        }
        if (n == selectedAt + 1) {
          Item* w = ItemFromUid(c->unit.SlotUids[std::clamp(c->unit.SelectedSlot, 0, 15)]);
          selectedType = w && IsWeapon(w) ? WeaponItemType(w) : -1;
        }
        if (n > selectedAt + 1 && n < selectedAt + 60 && rockets == 0) plat::TestKeyDown(plat::kScanSpace);
        else plat::TestKeyUp(plat::kScanSpace);
        for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
          Item* item = WorldItemIndex.entries[i].item;
          if (item && item->Type == kItemTypeProjectile && AsProjectile(item)->weaponType == 77) ++rockets;
        }
      },
      700);
  plat::TestKeyUp(plat::kScanSpace);
  EXPECT_TRUE(aboard);
  EXPECT_EQ(selectedType, 77);
  EXPECT_GT(rockets, 0) << "a rocket is in flight";
  testkit::ResetGame();
}

std::string SeedName(const ::testing::TestParamInfo<uint32_t>& info) { return "seed" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Seeds, IslandWin, ::testing::ValuesIn(e2e::MissionSeeds(3)), SeedName);
INSTANTIATE_TEST_SUITE_P(Seeds, GroveWin, ::testing::ValuesIn(e2e::MissionSeeds(3)), SeedName);
INSTANTIATE_TEST_SUITE_P(Seeds, OutpostWin, ::testing::ValuesIn(e2e::MissionSeeds(3)), SeedName);

}  // namespace
