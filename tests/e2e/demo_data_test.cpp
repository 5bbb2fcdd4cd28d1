// The demo data as a player meets it: every file a mission names loads, no
// mission is decided while its player sits still, the outpost gives the
// helicopter back, and a lost mission's failure box is read before the
// mission ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/trace.h"
#include "shell/anim.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/pilot.h"
#include "ui/uiscreen_vorn.h"
#include "units/copter.h"
#include "units/unit.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/itemparts.h"

namespace {

constexpr uint8_t kScanBeacon = 0x20;  // D

// The main menu's start of a campaign mission, once; mission 1 is the main
// menu's own button, as a new player takes it.
std::function<void()> Starts(int number) {
  if (number == 1) return e2e::PressesQuickPlay();
  return e2e::StartsMission(number, number == 4 ? 1 : 0);
}

// A diagnostic line that says a file the data names did not load, or that
// the data lacks what the game asks of it: a look, an animation or a sound
// loaded in the middle of play.
bool ReportsAMissingFile(const std::string& line) {
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* words : {"failed to load", "not loaded", "couldn't parse", "not a riff", "unable to open",
                            "not shown", "missing anim command", "dynamic sound load"})
    if (lower.find(words) != std::string::npos) return true;
  return false;
}

struct Played {
  int passes = 0;          // passes of the running mission
  int boxesClosed = 0;     // message boxes read and closed with a click on OK
  std::vector<std::string> missingFiles;  // each line once
};

// Runs the game from the main menu into a mission, collecting the lines
// that say a file did not load; a message box is closed once `readBox`
// allows it.
Played Play(const std::string& root, int mission, const std::function<bool(int)>& onRunning,
            const std::function<bool()>& readBox = nullptr, const std::function<void()>& everyPass = nullptr) {
  plat::TraceReset();
  Played played;
  int passes = 0;
  auto collect = [&] {
    for (const std::string& line : plat::TraceLines())
      if (ReportsAMissingFile(line) &&
          std::find(played.missingFiles.begin(), played.missingFiles.end(), line) == played.missingFiles.end())
        played.missingFiles.push_back(line);
    plat::TraceReset();
  };
  e2e::RunHooks hooks;
  hooks.inMenus = Starts(mission);
  hooks.onRunning = onRunning;
  hooks.readBox = readBox;
  hooks.everyPass = [&] {
    if (++passes % 64 == 0) collect();
    if (everyPass) everyPass();
  };
  const e2e::GameRun run = e2e::RunGame(root, hooks);
  collect();
  played.passes = run.loadedPasses;
  played.boxesClosed = run.messageBoxes;
  return played;
}

Item* Named(const char* name) {
  const int32_t index = FindNameTableName(name);
  return index < 0 ? nullptr : ItemFromUid(ResolveScriptItem(index, 0));
}

// Each mission left to itself for two minutes of game time (but for the
// beacon dropped in the outpost): every file it names has loaded and
// nothing has decided it; the parked helicopter is untouched. The grove's
// insects hunt the squad and the helicopter: left alone for over a minute
// they may win, which only loses the mission.
TEST(DemoData, EveryMissionLoadsItsFilesAndWaitsForItsPlayer) {
  const std::string root = e2e::MakeDemoTree("demodata");
  const int kPasses = 2 * 60 * 1000 / 66;
  for (int mission = 1; mission <= 4; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    testkit::ResetGame();
    int health = -1, fullHealth = 0, endRequested = 0;
    std::string box;  // the text of the last box the game showed
    const auto readBox = [&] {
      box = GameInfo.MessageBoxText;
      return true;
    };
    Played played = Play(root, mission, [&](int n) {
      if (GameInfo.MissionNumber != mission) return false;
      // In the outpost, where the squad stands by the helicopter, the one
      // key pressed: D drops the beacon, which calls it with its ping.
      if (mission == 3 && n == 30) plat::TestKeyDown(kScanBeacon);
      if (mission == 3 && n == 31) plat::TestKeyUp(kScanBeacon);
      endRequested += MissionEndRequest;
      const Item* copter = CopterItemOrNull(GetArmyCopter(0));
      health = copter ? copter->Health : 0;
      fullHealth = copter ? copter->FullHealth : 0;
      return n < kPasses;
    }, readBox);
    for (const std::string& line : played.missingFiles) ADD_FAILURE() << line;
    if (mission == 2 && played.passes < kPasses) {
      EXPECT_GE(played.passes, kPasses / 2) << "the grove lasts a minute without its player";
      EXPECT_TRUE(box.find("overrun") != std::string::npos || box.find("shot down") != std::string::npos)
          << "left alone the grove can only be lost: " << box;
      continue;
    }
    EXPECT_EQ(played.passes, kPasses) << "the mission ended without its player";
    EXPECT_EQ(endRequested, 0);
    EXPECT_GT(fullHealth, 0) << "the player has a helicopter";
    if (mission != 2) {
      EXPECT_EQ(health, fullHealth) << "the parked helicopter was hit";
    }
    EXPECT_TRUE(plat::RecordedBoxes().empty());
  }
  testkit::ResetGame();
}

// The outpost gives the player the helicopter back with the squad's scouts,
// and the up arrow flies it.
TEST(DemoData, TheOutpostGivesTheHelicopterBack) {
  const std::string root = e2e::MakeDemoTree("outpostcopter");
  testkit::ResetGame();
  bool controlled = false, squad = false;
  int first = 0, startX = 0, startY = 0, travelled = 0;
  int32_t state = kLanded;
  Play(root, 3, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    const Item* self = CopterItem(c);
    if (!first) {
      first = n;
      controlled = GameInfo.ControlledUnit == self;
      squad = Named("sarge") && Named("grovescout1") && Named("grovescout2");
      startX = self->X;
      startY = self->Y;
      plat::TestKeyDown(plat::kScanUp);
    }
    if (n == first + 60) {
      plat::TestKeyUp(plat::kScanUp);
      state = c->flightState;
      travelled = std::abs(self->X - startX) + std::abs(self->Y - startY);
      return false;
    }
    return true;
  });
  EXPECT_TRUE(controlled) << "the helicopter is the player's";
  EXPECT_TRUE(squad);
  EXPECT_NE(state, kLanded) << "the up arrow lifts it";
  EXPECT_GT(travelled, 32);
  testkit::ResetGame();
}

// The outpost's helicopter comes down on the road, clear of the watchtower:
// it stands on road tiles, its winch takes nothing at the start, and taken
// off and hovered over where it stood, it lifts no part of a building.
TEST(DemoData, TheOutpostsHelicopterStandsOnTheRoadAndLiftsNoBuilding) {
  const std::string root = e2e::MakeDemoTree("outpostroad");
  testkit::ResetGame();
  int first = 0, landedY = -1;
  uint32_t carried = 0;
  Play(root, 3, [&](int n) {
    Copter* c = GetArmyCopter(0);
    if (!c) return n < 20;
    const Item* self = CopterItem(c);
    if (!first) first = n;
    if (landedY < 0 && c->flightState == kLanded) landedY = self->Y;
    if (c->carriedUid) carried = c->carriedUid;
    // A short hop up and a hover where it stood, winch lowered.
    if (n == first + 60) plat::TestKeyDown(plat::kScanUp);
    if (n == first + 62) plat::TestKeyUp(plat::kScanUp);
    if (n == first + 90) WinchLowerButton();
    return n < first + 200;
  });
  ASSERT_GE(landedY, 0) << "the helicopter sets down";
  EXPECT_EQ(landedY / 16, 24) << "the road is the island's tile row 24";
  const Item* load = ItemFromUid(carried);
  EXPECT_FALSE(load && load->Type == kItemTypeObject) << "the winch lifted a world object";
  testkit::ResetGame();
}

// The board's bag of black stones lies drawn north of the helicopter, and
// flown over, the winch takes it aboard.
TEST(DemoData, TheBoardsBagOfStonesIsDrawnAndWinchedAboard) {
  const std::string root = e2e::MakeDemoTree("stonebag");
  testkit::ResetGame();
  bool drawn = false, aboard = false;
  uint32_t bagUid = 0;
  e2e::Pilot pilot;
  Play(root, 4, [&](int n) {
    if (!GetArmyCopter(0)) return n < 20;
    if (!bagUid) {
      const Item* bag = Named("blackstones");
      if (!bag) return false;
      bagUid = bag->Uid;
      const DisplayElement* picture = ItemElementCount(bag) > 0 ? ItemElement(bag) : nullptr;
      drawn = picture && picture->image && DisplayElementIsShown(picture);
    }
    pilot.BeginPass();
    aboard = pilot.Winch(pilot.Nearest([](const e2e::Sight& s) { return s.Is("gostoneblk"); }),
                         WeaponIconNumber(108));
    pilot.EndPass();
    if (aboard || n > 400) {
      pilot.LetGo();
      return false;
    }
    return true;
  });
  EXPECT_NE(bagUid, 0u) << "the bag lies on the board's map";
  EXPECT_TRUE(drawn) << "the bag has a picture";
  EXPECT_TRUE(aboard) << "the winch takes the bag aboard";
  testkit::ResetGame();
}

// A lost grove tells the player why before it ends: the helicopter fires on
// the air mine from close by and the blast brings it down; the failure box
// opens over the standing mission and stays while it is read, and only
// after its OK does the mission end, with the failure movie.
TEST(DemoData, ALostMissionEndsOnlyAfterItsFailureBoxIsRead) {
  const std::string root = e2e::MakeDemoTree("failurebox");
  testkit::ResetGame();
  constexpr int kReadingPasses = 45;  // three seconds over the box
  std::string reason;
  int reading = 0;
  bool endedWhileOpen = false, movie = false, firing = false;
  int moviePasses = 0;
  e2e::Pilot pilot;
  Played played = Play(
      root, 2,
      [&](int n) {
        if (GameInfo.MissionNumber != 2) return false;
        pilot.BeginPass();
        const e2e::Sight* mine = pilot.NearestKnown([](const e2e::Sight& s) { return s.Is("airmine"); });
        // Once the insects have left the mine's neighbourhood for the squad
        // (its blast would kill them, and win the grove), close to the mine
        // north-east of the pond, the pointer on it and the trigger held.
        if (n >= 450 && !mine && pilot.Me()) pilot.FlyTowards(1150, 420, 60);
        if (n >= 450 && mine && pilot.Me()) {
          if (firing || pilot.FlyTowards(mine->groundX, mine->groundY, 160) <= 160) {
            firing = true;
            pilot.PointAtMap(mine->x, mine->y);
            pilot.HoldFire();
          }
        }
        pilot.EndPass();
        return n < 1500;
      },
      [&] {
        if (!std::strstr(GameInfo.MessageBoxText, "shot down")) return true;  // the briefing
        reason = GameInfo.MessageBoxText;
        endedWhileOpen = endedWhileOpen || GameInfo.GameMode != kModeGame || MissionEndRequest != 0;
        return ++reading > kReadingPasses;
      },
      [&] {
        // A few passes into the movie, so that its first frame has run.
        if (reading > kReadingPasses && GameInfo.GameMode == kModeMovie && ++moviePasses == 5) {
          movie = true;
          plat::PostAppMessage(WM_CLOSE);
        }
      });
  EXPECT_EQ(reason, "Your helicopter was shot down over the grove. The squad cannot hold out alone.");
  EXPECT_GT(reading, kReadingPasses) << "the box stayed open while it was read";
  EXPECT_FALSE(endedWhileOpen);
  EXPECT_TRUE(movie) << "the mission ends after the box, as lost";
  EXPECT_GE(played.boxesClosed, 2) << "the briefing and the failure box";
  for (const std::string& line : played.missingFiles) ADD_FAILURE() << line;
  pilot.LetGo();
  testkit::ResetGame();
}

}  // namespace
