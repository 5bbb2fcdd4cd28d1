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
#include "shell/display.h"
#include "shell/level.h"
#include "shell/text.h"
#include "ui/UIControls.h"
#include "testkit/bitmaps.h"
#include "shell/winmain.h"
#include "testkit/messages.h"
#include "tests/shell/level_env.h"
#include "units/trooper.h"
#include "units/unit.h"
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
}

int Score(int colour) {
  int32_t v = 0;
  GetVarValue(ScoreVariableIndex[colour], &v);
  return v;
}

TEST_F(DemoMpMaps, EachMapLoadsAsANetworkLevelAndTheHillScores) {
  ReadMpMapsFile();
  ASSERT_EQ(GetRuleMapCount(), 2);
  // The crossing ends at a goal of two points, the atoll at a time limit of
  // one minute (30 ticks of two seconds) with no goal.
  struct Case {
    int goal, minutes, score, minFrames, maxFrames;
    const char* why;
  } const cases[2] = {{2, 0, 2, 55, 300, "two ticks on the hill reach the goal"},
                      {0, 1, 30, 900, 1200, "the time limit ends the game"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    ReadMpMapsFile();
    const RuleMapEntry e = *RuleMapAt(i);
    testkit::ResetGame();
    SetUp();
    ReadMpMapsFile();
    TwoPlayerGame(e);
    MpOptions.goalScore = c.goal;
    MpOptions.goalTime = c.minutes;
    DashMessagesShown().clear();
    GameModeFrame(0);  // the level loads
    ASSERT_TRUE(MapLoaded());
    EXPECT_EQ(GameInfo.MenuState, 12) << "waiting for everybody's load";
    for (const DashMessageRecord& m : DashMessagesShown()) ADD_FAILURE() << "script: " << m.text;
    DashMessagesShown().clear();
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
        EXPECT_EQ(AsUnit(item)->StatsGrade, 1) << "the tables' lowest grade";
      }
    EXPECT_EQ(heroes[0], 1);
    ASSERT_NE(GameInfo.ControlledUnit, nullptr) << "the player leads his hero";
    EXPECT_EQ(GameInfo.ControlledUnit->Uid, GameInfo.HeroUid);
    EXPECT_EQ(troopers[0], 4);
    EXPECT_EQ(troopers[1] + troopers[2] + troopers[3], 0);
    // The squad stands behind its hero: his way to the hill is open.
    const Item* leader = ItemFromUid(GameInfo.HeroUid);
    ASSERT_NE(leader, nullptr);
    const uint32_t middle = PackPoint(96 * 8, 96 * 8);
    for (int32_t k = 0; k < ArmyForces[0]->count; ++k) {
      const Item* mate = ItemFromUid(ArmyForces[0]->array[k]);
      if (mate && mate != leader) {
        EXPECT_GT(PointDistance(PackPoint(mate->X, mate->Y), middle), PointDistance(PackPoint(leader->X, leader->Y), middle));
      }
    }
    // Everybody is ready: the game runs. Green's hero is put on the hill.
    GameModeFrame(0);
    ASSERT_EQ(GameInfo.MenuState, 44);
    Item* hero = ItemFromUid(GameInfo.HeroUid);
    ASSERT_NE(hero, nullptr);
    ItemSetPosition(hero, PackPoint(96 * 8, 96 * 8));
    int frames = 0;
    for (; frames < c.maxFrames && GameInfo.MenuState == 44; ++frames) {
      plat::TestClockAdvance(66);
      UpdateFrameStep();
      GameModeFrame(0);
    }
    EXPECT_EQ(Score(0), c.score) << c.why;
    EXPECT_EQ(Score(1), 0);
    EXPECT_EQ(GameInfo.MenuState, 13) << "the game ended with the results";
    EXPECT_GT(frames, c.minFrames);
    bool timeUp = false;
    for (const DashMessageRecord& m : DashMessagesShown()) timeUp = timeUp || m.text == "Time is up.";
    EXPECT_EQ(timeUp, c.minutes > 0);
    EndLevel();
  }
}

// The score box on the demo's own panel and icons, over a loaded network
// level: green (this machine) and tan play, grey is an army the host runs.
class DemoScoreBox : public DemoMpMaps {
 protected:
  void SetUp() override {
    DemoMpMaps::SetUp();
    ReadMpMapsFile();
    TwoPlayerGame(*RuleMapAt(0));
    gpComm->players[3].inUse = 1;
    gpComm->players[3].team = 3;
    std::snprintf(gpComm->players[3].name, sizeof gpComm->players[3].name, "Computer 1");
    GameModeFrame(0);
    ASSERT_TRUE(MapLoaded());
    for (int slot = 0; slot < kFontSlotCount; ++slot) LoadFont(slot);
    SetVarValueByIndex(ScoreVariableIndex[0], 7);
    SetVarValueByIndex(ScoreVariableIndex[1], 3);
    GameInfo.PauseFlags = 0;
  }
  void Draw() {
    FillSurface(BackBuffer, 0);
    SetDrawSurface(BackBuffer);
    DrawScoreBox();
    UnlockSurface();
  }
  // Pixels of colour c in the box from (x0, y0) to (x1, y1), exclusive.
  static int Count(int x0, int y0, int x1, int y1, uint8_t c) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += PixelOf(BackBuffer, x, y) == c;
    return n;
  }
};

TEST_F(DemoScoreBox, PanelsScoresNamesAndTheComputerMark) {
  using testkit::StandardCube;
  using testkit::StandardGrey;
  Draw();
  const uint8_t green = UiColour(0, 255, 0), white = UiColour(255, 255, 255);
  // Panels down the right edge, 40 pixels apart: this machine's first, then
  // tan, then grey; nothing below them.
  for (int row = 0; row < 3; ++row) {
    const int y = 20 + 40 * row;
    SCOPED_TRACE(row);
    EXPECT_EQ(PixelOf(BackBuffer, 700, y + 30), StandardCube(1, 3, 1)) << "the panel's frame";
    EXPECT_EQ(PixelOf(BackBuffer, 705, y + 31), StandardGrey(3));
    EXPECT_GT(Count(704, y + 9, 778, y + 27, white), 10) << "the player's name";
    EXPECT_EQ(Count(700, y + 27, 780, y + 36, white), 0) << "clipped to its strip";
  }
  EXPECT_EQ(PixelOf(BackBuffer, 705, 20 + 3 * 40 + 31), 0);
  // The scores (no shared teams): centred on x 720 just above the name
  // strip; grey scored nothing but shows its 0.
  for (int row = 0; row < 3; ++row) EXPECT_GT(Count(708, 20 + 40 * row - 1, 733, 20 + 40 * row + 9, green), 4);
  EXPECT_EQ(Count(745, 19, 780, 29, green), 0);
  // The computer-held army's mark at (755, 103); the human player has
  // none.
  // The mark's grey is the palette's, wherever the mission's palette holds it.
  const PaletteEntry mark = CurrentPalette->entries[PixelOf(BackBuffer, 755, 103)];
  const testkit::Rgb grey = testkit::StandardPalette()[StandardGrey(16)];
  EXPECT_TRUE(mark.red == grey.r && mark.green == grey.g && mark.blue == grey.b);
  EXPECT_EQ(PixelOf(BackBuffer, 757, 105), StandardCube(0, 2, 4));
  EXPECT_NE(PixelOf(BackBuffer, 757, 65), StandardCube(0, 2, 4));
}

TEST_F(DemoScoreBox, SharedTeamsWaitingAndSymbols) {
  using testkit::StandardGrey;
  const uint8_t green = UiColour(0, 255, 0), white = UiColour(255, 255, 255);
  // Grey joins green's team: team scores, centred on x 762.
  gpComm->players[3].team = 0;
  GameInfo.PauseFlags = 0x8;  // this machine waits for its key
  Draw();
  EXPECT_GT(Count(748, 19, 778, 29, green), 4);
  EXPECT_EQ(Count(708, 59, 733, 69, green), 0) << "no army score beside the team's";
  // The waiting hourglass on this machine's panel beside the team score,
  // in the empty army score field (frame 0 of 905); a silent player's
  // panel the same. Every score stays readable, as without them.
  EXPECT_EQ(PixelOf(BackBuffer, 720, 20), StandardGrey(20));
  EXPECT_NE(PixelOf(BackBuffer, 720, 60), StandardGrey(20));
  EXPECT_EQ(Count(748, 18, 778, 29, StandardGrey(20)), 0) << "nothing over the team score";
  GameInfo.PauseFlags = 0;
  Draw();
  const int teamScoreInk = Count(748, 59, 778, 69, green);
  GameInfo.PauseFlags = 0x800u << 1;
  Draw();
  EXPECT_EQ(PixelOf(BackBuffer, 720, 60), StandardGrey(20));
  EXPECT_EQ(Count(748, 59, 778, 69, green), teamScoreInk) << "the silent player's team score";
  // Separate teams: the hourglass of frame 1 beside the army score.
  gpComm->players[3].team = 3;
  GameInfo.PauseFlags = 0;
  Draw();
  const int armyScoreInk = Count(708, 59, 733, 69, green);
  GameInfo.PauseFlags = 0x8 | (0x800u << 1);
  Draw();
  for (int y : {20, 60}) {
    EXPECT_EQ(PixelOf(BackBuffer, 762, y), StandardGrey(20)) << y;
    EXPECT_EQ(Count(708, y - 2, 733, y + 9, StandardGrey(20)), 0) << "nothing over the army score " << y;
  }
  EXPECT_EQ(Count(708, 59, 733, 69, green), armyScoreInk) << "the silent player's score";
  // A paused player shows no score; the players after him still do.
  GameInfo.PauseFlags = 0x10u << 1;
  Draw();
  EXPECT_EQ(Count(708, 59, 733, 69, green), 0);
  EXPECT_GT(Count(708, 99, 733, 109, green), 4);
  // Once a script queued a symbol the names move 15 pixels down.
  GameInfo.PauseFlags = 0;
  QueueScoreIcon(0, 9);
  Draw();
  EXPECT_EQ(Count(704, 29, 778, 33, white), 0);
  EXPECT_GT(Count(704, 44, 778, 56, white), 10);
}

}  // namespace
