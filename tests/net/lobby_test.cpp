// The lobby configuration file: read whole or not at all, applied with the
// multiplayer options.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "net/comm.h"
#include "net/lobby.h"
#include "net/mpoptions.h"
#include "platform/files.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "ui/options.h"

namespace {

// Every field of the header in the order the parser expects, with no player blocks. The file
// stores signed options as unsigned 32-bit numbers, so 4294967257, which is 2^32 - 39, is read
// back as -39.
const std::string kHeader =
    "rule ctf\nmap arena\ngoal 40\ngoaltime 15\noptions1 4294967257\noptions2 7\noptions3 4294967295\n"
    "unitrespawn 20\npoweruprespawn 300\nteamsdefined 1\ncolorsdefined 1\n";

// Reads in binary mode so that line ends and odd bytes reach the parser unchanged. A file that
// cannot be opened gives an empty string, not an error, so a caller has to check for that where it
// matters.
std::string Corpus(const std::string& name) {
  std::ifstream in(std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/lobby/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scratch directory becomes the current directory, so the bare name "lobby.cfg" resolves
// inside it. Army colours start as 0, 1, 2, 3, and the tests read changes against that.
class LobbyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    CommReset();
    ResetMpOptions();
    plat::SetCurrentDir(root_.Path());
    for (int i = 0; i < 4; ++i) SetArmyColor(i, i);
  }
  void TearDown() override {
    CommReset();
    testkit::ResetGame();
  }
  // Writes the file, names it on the command line and applies the options.
  void Apply(const std::string& text) {
    root_.PutText("lobby.cfg", text);
    std::snprintf(MpConfigFileName, sizeof MpConfigFileName, "lobby.cfg");
    ApplyMpOptions();
  }
  testkit::ScratchDataDir root_;
};

TEST_F(LobbyFile, HeaderAloneIsAppliedWithEmptyPlayerEntries) {
  // Reversed to 3, 2, 1, 0, so that the zeros expected below can only come from applying the file.
  for (int i = 0; i < 4; ++i) SetArmyColor(i, 3 - i);
  Apply(kHeader);
  ASSERT_EQ(LobbyConfigReadOk(), 1);
  EXPECT_STREQ(GameInfo.MpScriptName, "ctf");
  EXPECT_STREQ(GameInfo.MapName, "arena");
  EXPECT_STREQ(GameInfo.MpRuleName, "");
  EXPECT_EQ(MpOptions.goalScore, 40);
  EXPECT_EQ(MpOptions.goalTime, 15);
  EXPECT_EQ(MpOptions.options1, -39);
  EXPECT_EQ(MpOptions.options2, 7);
  EXPECT_EQ(MpOptions.unitRespawnSeconds, 20);
  EXPECT_EQ(MpOptions.powerUpRespawnSeconds, 300);
  // The header says teams and colours are defined, but no player block follows. The zeroed entries
  // are applied all the same, so all four slots share team 0 and colour 0.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(MpOptions.plastic[i], 0);
    EXPECT_EQ(gpComm->players[i].team, 0);
    EXPECT_EQ(GetArmyColor(i), 0);
  }
}

TEST_F(LobbyFile, PlayerBlocksSetPlasticTeamsAndColours) {
  Apply(Corpus("four_players"));
  ASSERT_EQ(LobbyConfigReadOk(), 1);
  const int plastic[4] = {2000, 1500, 10, 0}, colours[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(MpOptions.plastic[i], plastic[i]);
    EXPECT_EQ(gpComm->players[i].team, i);
    EXPECT_EQ(GetArmyColor(i), colours[i]);
  }
  // Read once: a later application re-applies what was read.
  root_.PutText("lobby.cfg", "garbage");
  // Spoils the applied value while the file on disk is garbage, so the 2000 below can come only
  // from what was kept in memory.
  MpOptions.plastic[0] = 5;
  ApplyMpOptions();
  EXPECT_EQ(MpOptions.plastic[0], 2000);
}

TEST_F(LobbyFile, TeamsAndColoursStayUnlessDefined) {
  std::string text = kHeader + "player 0\nplastic 9\nteam 3\ncolor 3\n";
  // The lengths 14 and 15 are those of the searched texts, so only the final digit changes.
  text.replace(text.find("teamsdefined 1"), 14, "teamsdefined 0");
  text.replace(text.find("colorsdefined 1"), 15, "colorsdefined 0");
  Apply(text);
  ASSERT_EQ(LobbyConfigReadOk(), 1);
  EXPECT_EQ(MpOptions.plastic[0], 9);
  EXPECT_EQ(gpComm->players[0].team, 0) << "the slot's own team from the options";
  EXPECT_EQ(GetArmyColor(0), 0);
}

// A malformed or out-of-range file is ignored as a whole.
TEST_F(LobbyFile, BadFilesAreIgnoredWhole) {
  for (const char* name : {"bad-player_number", "bad-goal_before_map", "bad-long_rule", "bad-team", "bad-goaltime",
                           "bad-unsafe_map"}) {
    SCOPED_TRACE(name);
    // A file is read only once, so each round has to forget the previous one before its own text
    // can be looked at.
    LobbyReset();
    GameInfo.MapName[0] = '\0';
    MpOptions.goalScore = 0;
    const std::string text = Corpus(name);
    // Without this a missing corpus file would count as a bad one, and the round would pass
    // without testing its case.
    ASSERT_FALSE(text.empty());
    Apply(text);
    EXPECT_EQ(LobbyConfigReadOk(), 0);
    EXPECT_STREQ(GameInfo.MapName, "");
    EXPECT_EQ(MpOptions.goalScore, 30) << "the options' own goal";
  }
  // A name with no file behind it has the same outcome as a malformed file: not read, and no
  // failure for the caller.
  LobbyReset();
  std::snprintf(MpConfigFileName, sizeof MpConfigFileName, "missing.cfg");
  ApplyMpOptions();
  EXPECT_EQ(LobbyConfigReadOk(), 0);
}

TEST(LobbyConfigText, BoundsAndLayout) {
  LobbyConfig c{};
  // 63 characters is the longest rule accepted and 64 the first refused.
  const std::string rule63 = std::string(63, 'r'), rule64 = std::string(64, 'r');
  std::string text = kHeader;
  text.replace(text.find("ctf"), 3, rule63);
  EXPECT_TRUE(ParseLobbyConfig(text.data(), text.size(), &c));
  EXPECT_EQ(std::string(c.rule), rule63);
  text = kHeader;
  text.replace(text.find("ctf"), 3, rule64);
  EXPECT_FALSE(ParseLobbyConfig(text.data(), text.size(), &c));
  // Any white space between keyword and value and at line ends.
  text = "rule\tctf  \r\nmap   arena\n\ngoal 1\ngoaltime 2\noptions1 3\noptions2 4\noptions3 5\nunitrespawn 6\n"
         "poweruprespawn 7\nteamsdefined -1\ncolorsdefined 0\nplayer 0\nplastic 1\nteam 2\ncolor 3\n";
  ASSERT_TRUE(ParseLobbyConfig(text.data(), text.size(), &c));
  // The flag is read as a signed number, so -1 is kept as it stands and not refused.
  EXPECT_EQ(c.teamsdefined, -1);
  EXPECT_EQ(c.players[0].color, 3u);
  // Each text breaks one rule of an otherwise good file. Skipping 9 characters drops "rule ctf"
  // and its newline; 4294967296 is 2^32, one more than 32 bits hold; colours run from 0 to 3, so 4
  // is refused.
  const struct {
    const char* what;
    std::string text;
  } bad[] = {
      {"keyword must match exactly", "Rule ctf\n" + kHeader.substr(9)},
      {"a number too large", kHeader.substr(0, kHeader.find("options2")) + "options2 4294967296\n" +
                                 kHeader.substr(kHeader.find("options3"))},
      {"colour beyond the four armies", kHeader + "player 0\nplastic 1\nteam 1\ncolor 4\n"},
      {"a player block cut short", kHeader + "player 0\nplastic 1\nteam 1\n"},
      {"header cut short", kHeader.substr(0, kHeader.find("colorsdefined"))},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseLobbyConfig(b.text.data(), b.text.size(), &c)) << b.what;
  }
}

}  // namespace
