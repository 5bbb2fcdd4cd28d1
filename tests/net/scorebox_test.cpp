// Scores, the end-of-game ranking, the results log and the score symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "missions/nametable.h"
#include "net/comm.h"
#include "net/lobby.h"
#include "net/scorebox.h"
#include "platform/files.h"
#include "shell/ExtnText.h"
#include "shell/army.h"
#include "shell/endian.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/level.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "testkit/texttables.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Player {
  const char* name;
  int32_t id, team, inUse, score;
};

class Scores : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    CommReset();
    ClearNameTable();
    AddNameTableName("gamescorelimit", kNameVariable, 0);  // index 0 reads as 0
    const char* names[4] = {"greenscore", "tanscore", "bluescore", "greyscore"};
    for (int i = 0; i < 4; ++i) {
      ScoreVariableIndex[i] = AddNameTableName(names[i], kNameVariable, 0);
      SetArmyColor(i, i);
    }
  }
  void TearDown() override {
    for (int s = 0; s < 4; ++s) ClearScoreIcons(s);
    ClearNameTable();
    CommReset();
    FreeExtnText();
    testkit::ResetGame();
  }
  void Seat(std::initializer_list<Player> players) {
    int slot = 0;
    for (const Player& p : players) {
      CommPlayer& r = gpComm->players[slot];
      std::snprintf(r.name, sizeof r.name, "%s", p.name);
      r.dpId = p.id;
      r.team = p.team;
      r.inUse = p.inUse;
      SetVarValue(names_[slot], p.score);
      ++slot;
    }
    gpComm->numPlayers = slot;
  }
  const char* names_[4] = {"greenscore", "tanscore", "bluescore", "greyscore"};
};

// Two players on team 2 share one team; a player on team 0 is a team of his
// own; a player who left is placed 100.
TEST_F(Scores, RankingByTeamAndArmyScore) {
  Seat({{"ann", 11, 2, 1, 30}, {"bob", 12, 2, 1, 10}, {"cy", 13, 0, 1, 25}, {"dee", -1, 0, 0, 50}});
  EXPECT_EQ(GetArmyScore(0), 30);
  EXPECT_EQ(GetArmyScore(3), 50);
  EXPECT_EQ(GetTeamScore(0), 40);
  EXPECT_EQ(GetTeamScore(1), 40);
  EXPECT_EQ(GetTeamScore(2), 25);
  RankPlayers();
  ASSERT_EQ(MpRank.teamCount, 2);
  EXPECT_EQ(MpRank.teamEntry[0], MpRank.teamEntry[1]);
  EXPECT_EQ(MpRank.teams[MpRank.teamEntry[0]].score, 40);
  EXPECT_EQ(MpRank.teams[MpRank.teamEntry[0]].rank, 1);
  EXPECT_EQ(MpRank.teams[MpRank.teamEntry[2]].rank, 2);
  EXPECT_EQ(MpRank.teamEntry[3], -1);
  EXPECT_EQ(MpRank.place[0], 1);
  EXPECT_EQ(MpRank.place[1], 3);
  EXPECT_EQ(MpRank.place[2], 2);
  EXPECT_EQ(MpRank.place[3], 100);

  // Two team-0 players with equal scores share a place and a rank, but not
  // a team.
  Seat({{"ann", 11, 0, 1, 20}, {"bob", 12, 0, 1, 20}, {"cy", 13, 1, 1, 5}});
  RankPlayers();
  ASSERT_EQ(MpRank.teamCount, 3);
  EXPECT_EQ(MpRank.place[0], 1);
  EXPECT_EQ(MpRank.place[1], 1);
  EXPECT_EQ(MpRank.place[2], 3);
  EXPECT_EQ(MpRank.teams[MpRank.teamEntry[0]].rank, 1);
  EXPECT_EQ(MpRank.teams[MpRank.teamEntry[1]].rank, 1);
  EXPECT_EQ(MpRank.teams[MpRank.teamEntry[2]].rank, 3);
}

TEST_F(Scores, ResultsAreAppendedToTheLog) {
  testkit::ScratchDataDir root;
  ASSERT_TRUE(testkit::WriteTextTables(root.Path()));
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  ASSERT_TRUE(ExtnTextLoad());
  plat::SetCurrentDir(root.Path());
  std::snprintf(GameInfo.MpRuleName, sizeof GameInfo.MpRuleName, "capture");
  std::snprintf(GameInfo.MissionTitle, sizeof GameInfo.MissionTitle, "Harbour");
  GameInfo.GameClockMs = (3600 + 2 * 60 + 5) * 1000 + 999;
  Seat({{"ann", 11, 1, 1, 30}, {"bob", -1, 2, 0, 0}, {"cy", 13, 2, 1, 45}});
  // Scores are read by the army's colour.
  SetArmyColor(2, 3);
  SetVarValue("greyscore", 45);
  const std::string log = root.Path() + "/save/mplog.txt";
  LobbyNotifyResults();
  const std::string once = ReadText(log);
  EXPECT_NE(once.find("Rule capture on Harbour, played for 1:02:05\n\n"), std::string::npos) << once;
  EXPECT_NE(once.find("bob left before the end\n\n"), std::string::npos) << once;
  EXPECT_NE(once.find("ann              Green  score    30  team    30  place 2  team rank 2\n\n"), std::string::npos)
      << once;
  EXPECT_NE(once.find("cy               Grey   score    45  team    45  place 1  team rank 1\n\n"), std::string::npos)
      << once;
  EXPECT_EQ(once.rfind("\nGame of ", 0), 0u) << once;
  EXPECT_EQ(plat::CurrentDir(), root.Path()) << "the current folder is kept";

  // A second game adds its block after the first.
  LobbyNotifyResults();
  EXPECT_EQ(ReadText(log).size(), 2 * once.size());
  EXPECT_EQ(ReadText(log).substr(0, once.size()), once);

  // A game of one player logs nothing.
  Seat({{"ann", 11, 1, 1, 30}});
  LobbyNotifyResults();
  EXPECT_EQ(ReadText(log).size(), 2 * once.size());
}

// Every machine logs the same game: dated by its start on the host (the
// start message's seed), timed by the host's clock at the end, whatever
// this machine's own clock ran (it may have been stopped a while).
TEST_F(Scores, EveryMachineLogsTheHostsDateAndTime) {
  testkit::ScratchDataDir root;
  ASSERT_TRUE(testkit::WriteTextTables(root.Path()));
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  ASSERT_TRUE(ExtnTextLoad());
  plat::SetCurrentDir(root.Path());
  GameInfo.NetworkMode = 2;
  Seat({{"ann", 11, 1, 1, 30}, {"bob", 12, 2, 1, 10}});
  gpComm->hostId = 11;
  gpComm->localId = 12;
  gpComm->localSlot = LocalArmy = 1;
  gpComm->sessionOpen = 1;
  GameInfo.GameSeed = 1000000000;  // a start in September 2001
  GameInfo.GameClockMs = 61000;
  auto clockMessage = [](uint32_t ms) {
    std::vector<uint8_t> m(kGameTimeMsgSize);
    WriteLe16(m.data(), static_cast<uint16_t>(m.size()));
    WriteLe16(m.data() + 2, kMsgGameTime);
    WriteLe32(m.data() + 8, ms);
    return m;
  };
  const std::string path = root.Path() + "/save/mplog.txt";
  ASSERT_TRUE(testkit::WriteFileText(path, "an earlier game\n"));
  // This machine ended the game a moment before the host: its results
  // stand on the screen, and the host's time is not there yet.
  GameInfo.MenuState = 13;
  LobbyNotifyResults();
  EXPECT_NE(ReadText(path).find("played for 0:01:01\n"), std::string::npos) << ReadText(path);
  // Only the host tells the game's time; the block takes it.
  ReceiveArmyMsg(clockMessage(99000).data(), kGameTimeMsgSize, 1, 0);
  EXPECT_EQ(MpGameTimeMs, 0u) << "from another player";
  ReceiveArmyMsg(clockMessage(65000).data(), kGameTimeMsgSize, 0, 0);
  EXPECT_EQ(MpGameTimeMs, 65000u);
  const std::string log = ReadText(path);
  EXPECT_EQ(log.rfind("an earlier game\n\nGame of ", 0), 0u) << log;
  EXPECT_NE(log.find("played for 0:01:05\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("0:01:01"), std::string::npos) << "one block" << log;
  EXPECT_NE(log.find(" 2001\n"), std::string::npos) << log;
  // Once the host's time is known the results take it at once.
  LobbyNotifyResults();
  EXPECT_EQ(ReadText(path).size(), 2 * log.size() - std::string("an earlier game\n").size());
  GameInfo.MenuState = 0;
  // A new level starts without it.
  LoadScoreBox();
  EXPECT_EQ(MpGameTimeMs, 0u);
  FreeScoreBox();
  GameInfo.NetworkMode = 0;
}

TEST_F(Scores, SymbolQueuesKeepOrderAndIgnoreUnknownKinds) {
  ScoreSymbolsUsed = 0;
  QueueScoreIcon(1, 11);
  QueueScoreIcon(1, -1);
  QueueScoreIcon(4, 2);
  EXPECT_EQ(ScoreIconCount(1), 0);
  EXPECT_EQ(ScoreSymbolsUsed, 0);
  for (int kind : {4, 10, 4, 0}) QueueScoreIcon(1, kind);
  EXPECT_EQ(ScoreSymbolsUsed, 1);
  RemoveScoreIcon(1, 7);  // not queued
  EXPECT_EQ(ScoreIconCount(1), 4);
  RemoveScoreIcon(1, 4);  // the first of two
  ASSERT_EQ(ScoreIconCount(1), 3);
  EXPECT_EQ(ScoreIconKind(1, 0), 10);
  EXPECT_EQ(ScoreIconKind(1, 1), 4);
  EXPECT_EQ(ScoreIconKind(1, 2), 0);
  EXPECT_EQ(ScoreIconCount(0), 0);
  ClearScoreIcons(1);
  EXPECT_EQ(ScoreIconCount(1), 0);
}

}  // namespace
