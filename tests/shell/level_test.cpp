// Level load and teardown on the demo mission: the order in which the level
// reaches the modules it builds and releases, the loading and waiting
// screens, the mission script's name and the game constants.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "missions/nametable.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "net/comm.h"
#include "platform/netsession.h"
#include "shell/endian.h"
#include "platform/trace.h"
#include "shell/armyeffects.h"
#include "shell/defparse.h"
#include "shell/gameframe.h"
#include "shell/level.h"
#include "shell/text.h"
#include "testkit/bytes.h"
#include "testkit/resets.h"
#include "tests/shell/level_env.h"
#include "units/VehParse.h"
#include "units/aiming.h"
#include "units/target.h"
#include "units/trooper.h"
#include "units/trooperplayer.h"
#include "world/item.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

namespace {

// The trace lines that start with one of the table's prefixes, by the
// prefix they start with, in the order the game wrote them.
std::vector<std::string> TracedSteps(const std::vector<std::string>& table) {
  std::vector<std::string> seen;
  for (const std::string& line : plat::TraceLines())
    for (const std::string& t : table)
      if (line.compare(0, t.size(), t) == 0) {
        seen.push_back(t);
        break;
      }
  return seen;
}

std::vector<std::string> LoadSteps() {
  std::vector<std::string> steps;
  for (int k = 1; k <= 29; ++k) steps.push_back("LoadLevel step " + std::to_string(k) + "\n");
  return steps;
}

using Level = LevelEnv;

TEST_F(Level, LoadReachesEveryStepInOrderAndWaitsForAKey) {
  plat::TraceReset();
  LoadLevel(0);
  EXPECT_EQ(TracedSteps(LoadSteps()), LoadSteps()) << "every step once, in order";
  std::vector<std::string> pause = LoadSteps();
  pause.insert(pause.begin() + 27, "PauseGame: 8 ");
  EXPECT_EQ(TracedSteps(pause), pause) << "the start wait begins at step 27";
  EXPECT_TRUE(MapLoaded());
  EXPECT_EQ(DirDistTable[48][25][0], 100) << "the direction-distance table was built (east, 100 pixels)";
  EXPECT_EQ(GameInfo.PauseFlags, kPauseStartWait);
  EXPECT_EQ(GameInfo.MenuState, 44);
  EXPECT_EQ(GameInfo.ScreenRebuild, 1);
  EXPECT_EQ(GameInfo.FreshStart, 1);
  EXPECT_GE(FindNameTableName("reinforce"), 0) << "the demo's part 1 script was compiled";
  EXPECT_GE(GameInfo.NextEventId, 100000);
  EXPECT_GE(FindNameTableName("greyscore"), 0);
  EXPECT_EQ(ScoreVariableIndex[0], FindNameTableName("greenscore"));
}

// What the steps leave behind, and that each found what the one before left:
// the tables of a previous mission are emptied (step 12) before the script
// is compiled (step 22) into them, and the compile finds the map (step 15)
// and its objects, so the pad gets its centre and the towers their script.
TEST_F(Level, EachStepLeavesItsWorkForTheNext) {
  InitNameTable();
  AddNameTableName("leftover", kNameVariable, 7);
  GameInfo.PadCount = 3;
  PadTable[2].number = 9;
  PadLists[9].count = 1;
  ObjScripts.push_back(ObjScript{FindNameTableName("leftover"), 7, 7, {}});

  LoadLevel(0);
  EXPECT_LT(FindNameTableName("leftover"), 0);
  EXPECT_EQ(PadLists[9].count, 0);
  ASSERT_EQ(GameInfo.PadCount, 1) << "the demo's one pad, compiled after the tables were emptied";
  const int32_t outpost = FindNameTableName("outpost");
  EXPECT_EQ(PadTable[0].nameIndex, outpost);
  EXPECT_EQ(PadTable[0].number, 10);
  EXPECT_EQ(PadLists[10].count, 1);
  EXPECT_NE(PadAreaCentre(0), 0u) << "the pad's centre comes from the map loaded before the compile";
  ASSERT_EQ(ObjScripts.size(), 1u);
  EXPECT_EQ(ObjScripts[0].category, 42);
  EXPECT_EQ(ObjScripts[0].subtype, 1);
  int towers = 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* item = WorldItemIndex.entries[i].item;
    const ObjectFields* o = item->Type == kItemTypeObject ? ObjectFieldsOf(item) : nullptr;
    if (o && o->category == 42 && o->subtype == 1) towers += o->scriptIndex == 0;
  }
  EXPECT_EQ(towers, 2) << "the map's towers were there when their script was compiled";
}

// The last mission's troopers are gone, and the names they held are free
// for the new mission's: the picks after the load give names apart until
// the table runs out.
TEST_F(Level, TheLastMissionsTrooperNamesAreFreeAgain) {
  const int type = 0;
  const int table = TrooperNameTableOf(type);
  const int size = TrooperNameTableSize(table);
  ASSERT_GT(size, 4);
  for (int i = 0; i < size; ++i) PickTrooperName(type);  // all held by the last mission's troopers
  LoadLevel(0);
  std::set<int32_t> held;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Trooper* t = AsTrooper(WorldItemIndex.entries[i].item);
    if (t && TrooperNameTableOf(t->TrooperType) == table) held.insert(t->DisplayName);
  }
  ASSERT_LT(held.size(), static_cast<size_t>(size));
  std::set<int> picked;
  for (size_t i = 0; i < size - held.size(); ++i) {
    const int name = PickTrooperName(type);
    EXPECT_TRUE(picked.insert(name).second) << name << " given twice";
  }
}

// What the last mission asked for and never reached (its end while a
// talking head still spoke, a save for its next frame) belongs to it: the
// next mission neither ends at once nor saves under the old name.
TEST_F(Level, TheLastMissionsEndAndSaveDoNotCarryOver) {
  SetMissionResult(1, 0);
  std::snprintf(PendingSaveName, sizeof PendingSaveName, "%s", "old.sav");
  LoadLevel(0);
  EXPECT_EQ(MissionEndRequest, 0);
  EXPECT_EQ(MissionWinner, 0);
  EXPECT_EQ(PendingSaveName[0], '\0');
}

// The teardown leaves nothing of the level's player controls and effects
// for the next: the marker, the control state, the camera correction, the
// distortion area and the vehicle fix rows.
TEST_F(Level, TeardownLeavesNoControlOrEffectStateBehind) {
  LoadLevel(0);
  AimingMarker.lobbedActive = 1;
  TrooperControlSetState(4);
  LastIsoCorrection = 3;
  Distortion.screen = Rect{10, 10, 20, 20};
  VehicleFix.count = 2;
  GameInfo.NextGameMode = kModeMenus;
  GameInfo.ModeChangeRequested = 1;
  FreeLevel();
  EXPECT_EQ(AimingMarker.lobbedActive, 0);
  EXPECT_EQ(TrooperControlState(), 0);
  EXPECT_EQ(LastIsoCorrection, 0);
  EXPECT_EQ(Distortion.screen.right, 0);
  EXPECT_EQ(VehicleFix.count, 0);
}

TEST_F(Level, ANetworkLoadStartsTheLoadReportsAfresh) {
  // What a finished game left in the records: every slot loaded, this one
  // already reported ready.
  for (int slot = 0; slot < 4; ++slot) gpComm->players[slot].loadStatus = 100;
  gpComm->localSlot = 1;
  gpComm->players[1].armyReady = 1;
  GameInfo.NetworkMode = 2;
  LoadLevel(0);
  EXPECT_EQ(GameInfo.MenuState, 12) << "the start screen follows a network load";
  for (int slot : {0, 2, 3}) EXPECT_EQ(gpComm->players[slot].loadStatus, 0) << slot;
  EXPECT_EQ(gpComm->players[1].loadStatus, 100) << "this machine's own load, reported at the end";
  EXPECT_EQ(gpComm->players[1].armyReady, 0) << "the start screen is to report ready again";
}

// Army packets of a faster machine that arrive while this one loads wait
// for the load; the load lets them in once the level is there.
TEST_F(Level, ANetworkLoadLetsInThePacketsHeldDuringIt) {
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* host = loop.AddPlayer();
  CommAttach(me, 0);
  const int32_t hostId = static_cast<int32_t>(host->LocalId());
  CommAddPeer(hostId, "host");
  CommAddPeer(static_cast<int32_t>(me->LocalId()), "me");
  gpComm->hostId = hostId;
  std::vector<uint8_t> packet(16 + 8, 0);
  WriteLe32(packet.data(), static_cast<uint32_t>(packet.size()));
  WriteLe32(packet.data() + 4, 11);
  WriteLe16(packet.data() + 16, 8);  // kind 4 (lost), about no item
  WriteLe16(packet.data() + 18, 4);
  GameInfo.NetworkMode = 2;
  GameInfo.NetStartLoad = 1;
  MpResult = -7;
  UnpackArmyMsgs(packet.data(), static_cast<uint32_t>(packet.size()), hostId);
  ASSERT_EQ(MpResult, -7) << "held while the level loads";
  LoadLevel(0);
  EXPECT_EQ(GameInfo.NetStartLoad, 0);
  // The host's word that the game is lost, taken after the load's own
  // settings: the game ends.
  EXPECT_EQ(GameInfo.NextMenuState, 45) << "let in at the load's end";
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
  CommReset();
  GameInfo.NextMenuState = 0;
  GameInfo.ModeChangeRequested = 0;
}

TEST_F(Level, TeardownReleasesInOrderAndSwitchesMode) {
  LoadLevel(0);
  plat::TraceReset();
  GameInfo.NextGameMode = kModeMenus;
  GameInfo.ModeChangeRequested = 1;
  FreeLevel();
  const std::vector<std::string> steps = {"DestroyScreen=", "StopSound=", "ClearObjScriptData=",
                                          "ShutDownEventSystem=", "FreeScripts&pads=", "freeforces=",
                                          "freeghost&air&const=", "freepowerups=", "freeghost&aim&mp=",
                                          "free dash&cursor=", "freescenario=", "freemap=",
                                          "freewinchable&goodie&heat=", "freeexplode&projectile=",
                                          "freecreature,ball,copt,puck,airm=", "freeveh&troop=",
                                          "freeanimsprites=", "freeaai=", "ModeSwitch="};
  EXPECT_EQ(TracedSteps(steps), steps) << "every step once, in order";
  EXPECT_FALSE(MapLoaded());
  EXPECT_EQ(GameInfo.GameMode, kModeMenus);
  EXPECT_EQ(GameInfo.NextGameMode, -1);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
  EXPECT_EQ(GameInfo.ModeFirstFrame, 1);
}

TEST_F(Level, MissingMapStopsTheLevelAndReturnsToTheMenus) {
  std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "nosuchmap");
  LoadLevel(0);
  EXPECT_FALSE(MapLoaded());
  EXPECT_EQ(GameInfo.PauseFlags, 0u);
  EXPECT_EQ(GameInfo.MenuState, 0) << "no running frame on a half-built level";
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
  EXPECT_EQ(GameInfo.NextGameMode, kModeMenus);
}

TEST_F(Level, ThirtySevenPercentFillsTwentySegments) {
  DrawLoadProgress(37);
  for (int k = 0; k < kLoadSegments; ++k) {
    const Rect s = LoadSegmentRect(k);
    EXPECT_EQ(PixelOf(PrimarySurface, s.left + 1, s.top + 4) == LoadBarColour(), k < 20) << k;
  }
  // Between two segments the darkened bar shows.
  EXPECT_NE(PixelOf(PrimarySurface, LoadSegmentRect(0).right, 456), LoadBarColour());
}

// The waiting screen says that it waits: the label under the bar and the
// prompt box both carry their text, not only their ground; a network game's
// finished load shows no prompt that no key answers.
TEST_F(Level, TheWaitingScreensLabelAndPromptShowTheirText) {
  ASSERT_TRUE(LoadFont(3));
  auto inked = [](const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += PixelOf(PrimarySurface, x, y) == LoadTextColour();
    return n;
  };
  DrawLoadProgress(37);
  EXPECT_GT(inked(kLoadLabelRect), 20) << "below 100 %";
  DrawLoadProgress(100);
  EXPECT_GT(inked(kLoadLabelRect), 20) << "at 100 %";
  // A network game waits for its players, not for a key: no prompt.
  GameInfo.NetworkMode = 2;
  DrawLoadProgress(37);
  EXPECT_GT(inked(kLoadLabelRect), 20) << "a network game below 100 %";
  DrawLoadProgress(100);
  EXPECT_EQ(inked(kLoadLabelRect), 0) << "a network game at 100 %";
  GameInfo.NetworkMode = 0;
  LoadLevel(0);
  ASSERT_EQ(GameInfo.PauseFlags, kPauseStartWait);
  FillSurface(PrimarySurface, 77);
  LoadLevel(1);
  EXPECT_GT(inked(kPromptRect), 20) << "the prompt after a re-activation";
}

TEST_F(Level, WaitingScreenRedrawsByActivation) {
  LoadLevel(0);
  ASSERT_EQ(GameInfo.PauseFlags, kPauseStartWait);
  const uint8_t marker = 77;
  auto prompt = [&] { return PixelOf(PrimarySurface, kPromptRect.right - 2, kPromptRect.bottom - 2); };
  auto centre = [&] { return PixelOf(PrimarySurface, 400, 300); };

  FillSurface(PrimarySurface, marker);
  LoadLevel(0);
  EXPECT_EQ(centre(), marker) << "no re-activation: nothing drawn";
  EXPECT_EQ(prompt(), marker);

  LoadLevel(-1);
  EXPECT_NE(centre(), marker) << "the picture again";
  EXPECT_EQ(prompt(), marker) << "without the prompt";

  FillSurface(PrimarySurface, marker);
  LoadLevel(1);
  EXPECT_NE(centre(), marker);
  EXPECT_EQ(prompt(), LoadFillColour()) << "with the prompt box";
  EXPECT_EQ(GameInfo.PauseFlags, kPauseStartWait) << "still waiting";
}

TEST_F(Level, ScriptNameByMissionPart) {
  // Each part's script names its own event, so the compiled names tell
  // which file was read.
  testkit::WriteFileText(DemoRoot() + "/data/island/island.txt", "IF markpartnone THEN trigger x\n");
  testkit::WriteFileText(DemoRoot() + "/data/island/island2.txt", "IF markparttwo THEN trigger x\n");
  struct Case {
    int part;
    const char* name;
  } cases[] = {{0, "markpartnone"}, {1, "reinforce"}, {2, "markparttwo"}};
  for (const Case& c : cases) {
    GameInfo.MissionPart = c.part;
    InitNameTable();
    ReadMissionScript();
    EXPECT_GE(FindNameTableName(c.name), 0) << c.part;
  }
  std::remove((DemoRoot() + "/data/island/island.txt").c_str());
  std::remove((DemoRoot() + "/data/island/island2.txt").c_str());
}

int ParseGameLines(const char* text) {
  FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
  return DefParseStream(f);
}

TEST_F(Level, GameConstants) {
  LevelReset();
  ElevationFactor = FlightHeightFactor = 1;
  EXPECT_EQ(ParseGameLines("flightheight_factor 3\nelevation_factor 2\n"), 1);
  EXPECT_EQ(ElevationFactor, 2);
  EXPECT_EQ(FlightHeightFactor, 3) << "a non-zero elevation keeps the flight factor";
  EXPECT_EQ(FlatMap, 0);
  EXPECT_EQ(ParseGameLines("elevation_factor 0\n"), 1);
  EXPECT_EQ(FlatMap, 1);
  EXPECT_EQ(ElevationFactor, 1);
  EXPECT_EQ(FlightHeightFactor, 1);
  EXPECT_EQ(ParseGameLines("gravity 5\nscroll_speed 0x10\nrespawnpowerupdelay 30\n"), 1);
  EXPECT_EQ(MpOptions.powerUpRespawnSeconds, 30);
  EXPECT_EQ(ParseGameLines("gravity high\n"), 0) << "a word is refused";
  EXPECT_EQ(DefGameParse(125, nullptr), 2) << "no number";
  EXPECT_EQ(DefGameParse(144, nullptr), 3) << "not a game constant";
}

}  // namespace
