// The demo's multiplayer maps: the list the set-up screens read, and each
// map loaded as a network level for two players and played a few seconds
// with the hill rule's script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "missions/variables.h"
#include "net/comm.h"
#include "net/mpoptions.h"
#include "net/scorebox.h"
#include "platform/clock.h"
#include "shell/army.h"
#include "shell/level.h"
#include "shell/winmain.h"
#include "testkit/messages.h"
#include "tests/shell/level_env.h"
#include "units/trooper.h"
#include "world/item.h"
#include "world/map.h"
#include "world/position.h"
#include "shell/maths.h"

namespace {

class DemoMpMaps : public LevelEnv {
 protected:
  // The network game's players and options would change the next test's
  // world.
  void TearDown() override {
    EndLevel();
    LevelEnv::TearDown();
    CommReset();
    MpOptions = MpGameOptions{};
  }
  static void EndLevel() {
    if (!MapLoaded()) return;
    GameInfo.NextGameMode = kModeMenus;
    GameInfo.ModeChangeRequested = 1;
    FreeLevel();
  }
};

TEST_F(DemoMpMaps, ListOffersTheHillRuleOnTwoMaps) {
  ReadMpMapsFile();
  ASSERT_EQ(GetRuleMapCount(), 2);
  const char* titles[2] = {"The Crossing", "The Atoll"};
  for (int i = 0; i < 2; ++i) {
    const RuleMapEntry* e = RuleMapAt(i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->ruleName, "Hold The Hill");
    EXPECT_STREQ(e->missionTitle, titles[i]);
    EXPECT_STREQ(e->scriptName, "hill");
    const MissionRecord* m = FindMissionByTitle(e->missionTitle);
    ASSERT_NE(m, nullptr) << titles[i];
    EXPECT_STREQ(m->folder, "data\\island");
    // What the map screen shows: its description and preview.
    const std::string description = DemoRoot() + "/strings/" + e->secondName + ".txt";
    EXPECT_TRUE(plat::FileExists(description)) << description;
    EXPECT_TRUE(plat::FileExists(DemoRoot() + "/bitmaps/" + m->mapName + ".bmp"));
  }
}

// Two players, green (this machine, the host) and tan; blue and grey have no
// player, so their armies are not raised.
void TwoPlayerGame(const RuleMapEntry& e) {
  SetCurrentMission(FindMissionByTitle(e.missionTitle));
  std::snprintf(GameInfo.MpRuleName, sizeof GameInfo.MpRuleName, "%s", e.ruleName);
  std::snprintf(GameInfo.MpScriptName, sizeof GameInfo.MpScriptName, "%s", e.scriptName);
  Comm& comm = *gpComm;
  comm.isHost = 1;
  comm.localSlot = 0;
  comm.numPlayers = 2;
  for (int s = 0; s < 2; ++s) {
    comm.players[s].inUse = 1;
    comm.players[s].dpId = 100 + s;
    comm.players[s].team = s;
    comm.players[s].armyReady = s == 1;  // the other machine has loaded
    std::snprintf(comm.players[s].name, sizeof comm.players[s].name, "%s", s ? "Tam" : "Gil");
  }
  GameInfo.NetworkMode = 1;
  GameInfo.NetStartLoad = 1;
  MpOptions.goalScore = 2;
  MpOptions.goalTime = 1;
}

int Score(int colour) {
  int32_t v = 0;
  GetVarValue(ScoreVariableIndex[colour], &v);
  return v;
}

TEST_F(DemoMpMaps, EachMapLoadsAsANetworkLevelAndTheHillScores) {
  ReadMpMapsFile();
  ASSERT_EQ(GetRuleMapCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ReadMpMapsFile();
    const RuleMapEntry e = *RuleMapAt(i);
    testkit::ResetGame();
    SetUp();
    ReadMpMapsFile();
    TwoPlayerGame(e);
    DashMessagesShown().clear();
    GameModeFrame(0);  // the level loads
    ASSERT_TRUE(MapLoaded());
    EXPECT_EQ(GameInfo.MenuState, 12) << "waiting for everybody's load";
    for (const DashMessageRecord& m : DashMessagesShown()) ADD_FAILURE() << "script: " << m.text;
    EXPECT_GE(FindNameTableName("hillgreen"), 0) << "the rule's script was compiled";
    EXPECT_GE(FindNameTableName("ticklimit"), 0);
    // This machine raises its own army's hero and squad; tan's come from
    // the other machine, blue and grey have no player.
    int heroes[4] = {}, troopers[4] = {};
    for (int a = 0; a < 4; ++a)
      for (int32_t k = 0; ArmyForces[a] && k < ArmyForces[a]->count; ++k) {
        Item* item = ItemFromUid(ArmyForces[a]->array[k]);
        if (!item || item->Type != kItemTypeTrooper) continue;
        ++troopers[a];
        if (TrooperHeroFlag(item)) ++heroes[a];
      }
    EXPECT_EQ(heroes[0], 1);
    EXPECT_EQ(troopers[0], 4);
    EXPECT_EQ(troopers[1] + troopers[2] + troopers[3], 0);
    // Everybody is ready: the game runs. Green's hero is put on the hill.
    GameModeFrame(0);
    ASSERT_EQ(GameInfo.MenuState, 44);
    Item* hero = ItemFromUid(GameInfo.HeroUid);
    ASSERT_NE(hero, nullptr);
    ItemSetPosition(hero, PackPoint(96 * 8, 96 * 8));
    int frames = 0;
    for (; frames < 300 && GameInfo.MenuState == 44; ++frames) {
      plat::TestClockAdvance(66);
      UpdateFrameStep();
      GameModeFrame(0);
    }
    EXPECT_EQ(Score(0), 2) << "two ticks on the hill reach the goal";
    EXPECT_EQ(Score(1), 0);
    EXPECT_EQ(GameInfo.MenuState, 13) << "the goal ends the game with the results";
    EXPECT_GT(frames, 55);
    EndLevel();
  }
}

}  // namespace
