#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "script_fixture.h"
#include "shell/army.h"
#include "shell/armyeffects.h"
#include "shell/audio.h"
#include "shell/music.h"

namespace {

// Every line of the demo's scripts fits the script reader's line, which
// would cut a longer one short and garble what follows.
TEST(DemoScripts, EveryLineFitsTheReadersLine) {
  const std::string root = testkit::MakeTempDir("demo-lines");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  for (const char* name : {"island1.txt", "grove1.txt", "outpost1.txt", "board1.txt"}) {
    std::ifstream in(root + "/data/island/" + name);
    ASSERT_TRUE(in) << name;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      EXPECT_LT(line.size(), static_cast<size_t>(kScriptLineChars)) << name << " line " << number;
    }
  }
}

// The demo mission's script as the level load compiles it, played through.
TEST_F(ScriptTest, DemoMissionScriptRuns) {
  VehicleWorld();
  const std::string root = testkit::MakeTempDir("demo-script");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  plat::SetCurrentDir(root);
  InitBasePath();
  ASSERT_EQ(InitAudio(), 1);
  CreateArmyForces();
  plat::SetCurrentDir(root + "/data/island");
  TokenList tokens{};
  ASSERT_EQ(LoadScript("island1.txt", &tokens), 1);
  EXPECT_TRUE(Console().empty()) << Console().front();
  GameInfo.EventSystemOn = 0;
  GameInfo.MissionPart = 1;
  EventSystemStart();
  StartMissionScript();
  EXPECT_EQ(Shown("Destroy the two radar towers on the island."), 1);
  // The convoy's escort sets off along the road; the player's jeep waits.
  Unit* escort = AsUnit(ItemFromUid(static_cast<uint32_t>(Id("escort"))));
  ASSERT_NE(escort, nullptr);
  EXPECT_NEAR(PointX(escort->Destination), 870, 16);
  EXPECT_GT(escort->item.X, 640) << "the convoy sets off east of the parked helicopter";
  EXPECT_EQ(escort->AiMode, kAiIgnore);
  Unit* ride = AsUnit(ItemFromUid(static_cast<uint32_t>(Id("ride"))));
  ASSERT_NE(ride, nullptr);
  EXPECT_EQ(ride->item.Army, 0);
  EXPECT_EQ(ride->Destination, 0u);

  GameInfo.GameClockMs = 30100;
  TimersTick();
  EXPECT_EQ(Shown("Reinforcements are landing south of the road."), 1);
  Vehicle* relief = AsVehicle(ItemFromUid(LastCreatedItem));
  ASSERT_NE(relief, nullptr);
  EXPECT_EQ(relief->unit.item.X, 224);
  // South of the road, out of its gun's reach of the radar towers, and
  // holding its ground there: the towers are the player's to take.
  EXPECT_EQ(relief->unit.item.Y, 530);
  EXPECT_EQ(relief->unit.AiMode, kAiDefend);
  // The two troopers come with it.
  Unit* bazookaman = AsUnit(ItemFromUid(static_cast<uint32_t>(Id("relief2"))));
  ASSERT_NE(bazookaman, nullptr);
  EXPECT_TRUE(IsTrooper(&bazookaman->item));
  EXPECT_EQ(bazookaman->item.Army, 0);
  EXPECT_NE(ItemFromUid(static_cast<uint32_t>(Id("relief1"))), nullptr);
  // They keep by the tank; the view looks at it and the smoke shimmers.
  EXPECT_EQ(bazookaman->OrderTargetUid, relief->unit.item.Uid);
  EXPECT_EQ(bazookaman->AiMode, kAiDefend);
  const Item* before = GameInfo.PrevFocusItem;
  EXPECT_EQ(GameInfo.CameraFocusItem, &relief->unit.item);
  int maskWidth = 0, maskHeight = 0;
  EXPECT_NE(HeatWaveMask(&maskWidth, &maskHeight), nullptr);
  EXPECT_EQ(maskHeight, 48);
  GameInfo.GameClockMs = 34200;
  TimersTick();
  EXPECT_EQ(GameInfo.CameraFocusItem, before);
  GameInfo.GameClockMs = 42200;
  TimersTick();
  EXPECT_EQ(HeatWaveMask(&maskWidth, &maskHeight), nullptr);

  // The radars' warm-up report is heard once, whichever tower sends it.
  Raise("radarup");
  Raise("radarup");
  EXPECT_EQ(Shown("The tan radars have picked us up."), 1);
  EXPECT_STREQ(CurrentMusicName, "alert.wav");
  EXPECT_EQ(GameInfo.PadCount, 1);

  Item* radar1 = NamedItem("radar1", 4000);
  Item* radar2 = NamedItem("radar2", 4001);
  // A tower fallen to its wreck: the wreck is still to be shot down.
  EventTrigger(kEventDmgLvlChange, radar2->NameIndex, 4001, -1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Shown("A radar tower is wrecked, but its wreck still reports us: finish it off."), 1);
  EXPECT_EQ(Shown("One radar tower is down."), 0);
  EventTrigger(kEventItemDestroyed, radar2->NameIndex, 4001, -1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Shown("One radar tower is down."), 1);
  EXPECT_EQ(MissionEndRequest, 0);
  GameInfo.MenuState = 44;
  EventTrigger(kEventItemDestroyed, radar1->NameIndex, 4000, -1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Shown("The second radar tower is down."), 1);
  EXPECT_EQ(Shown("Both radar towers destroyed: mission accomplished."), 1);
  // The win is told in a box that stands until it is read, as a loss is;
  // the mission ends a second after its OK.
  EXPECT_EQ(GameInfo.MenuState, 32);
  EXPECT_STREQ(GameInfo.MessageBoxText, "Both radar towers are down. Well flown, pilot: mission accomplished.");
  EXPECT_EQ(MissionEndRequest, 0);
  GameInfo.MenuState = 44;
  GameInfo.GameClockMs += 1100;
  TimersTick();
  EXPECT_EQ(MissionEndRequest, 1);
  EXPECT_EQ(MissionWinner, 0);
  ShutdownAudio();
  FreeArmyForces();
}

// The board's message bar shows one line: its second hint comes once the
// first has been read, not over it at once.
TEST_F(ScriptTest, TheBoardsHintsFollowEachOther) {
  VehicleWorld();
  const std::string root = testkit::MakeTempDir("demo-board-hints");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  plat::SetCurrentDir(root);
  InitBasePath();
  ASSERT_EQ(InitAudio(), 1);
  CreateArmyForces();
  plat::SetCurrentDir(root + "/data/island");
  TokenList tokens{};
  ASSERT_EQ(LoadScript("board1.txt", &tokens), 1);
  GameInfo.EventSystemOn = 0;
  GameInfo.MissionPart = 1;
  GameInfo.GameClockMs = 0;
  EventSystemStart();
  StartMissionScript();
  const std::string first = "Pick up the bag of black stones, then fire them at the points of the board.";
  const std::string second = "Fire at the bowl east of the board to pass. Two passes end the game.";
  EXPECT_EQ(Shown(first), 1);
  EXPECT_EQ(Shown(second), 0) << "the second hint would replace the first at once";
  GameInfo.GameClockMs = 8100;
  TimersTick();
  EXPECT_EQ(Shown(second), 1);
  FreeTokenList(&tokens);
  ShutdownAudio();
  FreeArmyForces();
}

// A lost demo mission tells the player why in its failure box and ends
// only after it: the mission stands still while the box is open, so the
// end follows the box's OK. The outpost is lost with the helicopter, or
// when two of its squad of three have fallen.
TEST_F(ScriptTest, DemoFailuresAreShownBeforeTheMissionEnds) {
  VehicleWorld();
  const std::string root = testkit::MakeTempDir("demo-failures");
  ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root).c_str()), 0);
  plat::SetCurrentDir(root);
  InitBasePath();
  ASSERT_EQ(InitAudio(), 1);
  CreateArmyForces();
  struct Case {
    const char* script;
    std::vector<const char*> killed;
    const char* reason;
    int winner;
  };
  const Case cases[] = {
      {"island1.txt", {"captain"}, "Your helicopter was shot down before both radar towers were destroyed.", 1},
      {"grove1.txt", {"captain"}, "Your helicopter was shot down over the grove. The squad cannot hold out alone.", 3},
      {"grove1.txt", {"sarge", "grovescout1", "grovescout2"}, "The insects have overrun the squad.", 3},
      {"outpost1.txt", {"captain"}, "Your helicopter was shot down before the outpost was taken.", 1},
      {"outpost1.txt", {"grovescout2", "sarge"}, "Fewer than two of your squad are left to hold the outpost.", 1},
  };
  uint32_t uid = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + c.killed.front());
    ShutDownEventSystem();
    GameInfo.EventSystemOn = 1;
    InitNameTable();
    ClearPads();
    CompoundCount = 0;
    GameFrameReset();
    TimersClear();
    GameInfo.GameClockMs = 0;
    GameInfo.MenuState = 44;
    GameInfo.MessageBoxText[0] = '\0';
    plat::SetCurrentDir(root + "/data/island");
    TokenList tokens{};
    ASSERT_EQ(LoadScript(c.script, &tokens), 1);
    GameInfo.EventSystemOn = 0;
    GameInfo.MissionPart = 1;
    EventSystemStart();
    StartMissionScript();
    GameInfo.MenuState = 44;  // the briefing box, read
    for (size_t i = 0; i < c.killed.size(); ++i) {
      EXPECT_EQ(GameInfo.MenuState, 44) << "lost already before " << c.killed[i];
      // The unit the script made under the name, else one named for it.
      Item* victim = ItemFromUid(static_cast<uint32_t>(Id(c.killed[i])));
      const bool made = victim != nullptr;
      if (!made) victim = NamedItem(c.killed[i], ++uid);
      EventTrigger(kEventItemDestroyed, victim->NameIndex, victim->Uid, -1, 0, 0, 0, 0, 0, 0);
      // Gone from the world, as a destroyed item is: the next script's
      // object statements look through the world's items.
      if (!made) ItemIndexRemove(victim);
    }
    EXPECT_EQ(GameInfo.MenuState, 32);
    EXPECT_STREQ(GameInfo.MessageBoxText, c.reason);
    EXPECT_EQ(MissionEndRequest, 0) << "the mission ends while its failure box opens";
    // OK closes the box and the mission runs on for its last second.
    GameInfo.MenuState = 44;
    GameInfo.GameClockMs += 1100;
    TimersTick();
    EXPECT_EQ(MissionEndRequest, 1);
    EXPECT_EQ(MissionWinner, c.winner);
    MissionEndRequest = 0;
    FreeTokenList(&tokens);
  }
  ShutdownAudio();
  FreeArmyForces();
}

}  // namespace
