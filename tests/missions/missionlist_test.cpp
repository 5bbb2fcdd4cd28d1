// The campaign and multiplayer mission lists read from their text files.
#include <gtest/gtest.h>

#include <string>

#include "missions/missionlist.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "testkit/datadir.h"

namespace {

// Gives every test its own scratch directory as the current one. InitBasePath follows both changes
// of directory, so that the base path matches the directory then in use. The lists are global and
// outlive a test, so TearDown frees them. The old directory is restored before root is destroyed,
// because members are destroyed after TearDown.
class MissionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir = plat::CurrentDir();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    FreeMissionLists();
    plat::SetCurrentDir(oldDir);
    InitBasePath();
  }
  testkit::ScratchDataDir root;
  std::string oldDir;
};

const std::string kLong(70, 'a');

TEST_F(MissionListTest, CampaignLinesBecomeRecordsAndUnsafeOrLongNamesAreRefused) {
  root.PutText("campaign.txt",
               "map isle my_first_mission isle tiles 1 none load music brief voice strat 0 none none none 3\n"
               "map none a.b_c grove tiles 0 won none none none none none 1 m1 m2 m3\n"
               // Refused: 14 tokens, names that leave their folder, a name too long.
               "map x t f ts 0 a b c d e f 0 g h\n"
               "map ../x t f ts 0 a b c d e f 0 g h i\n"
               "map x t ..\\f ts 0 a b c d e f 0 g h i\n"
               "map x t f ts 0 a b c /etc/d e f 0 g h i\n"
               "map x t f ts 0 a b c d e f 0 g h ../../i\n"
               "map " + kLong + " t f ts 0 a b c d e f 0 g h i\n"
               "map x t " + kLong + " ts 0 a b c d e f 0 g h i\n");
  // Two lines are accepted and seven refused. Refused lines use up no number, so the good ones are
  // 1 and 2 and FindMission(3) finds nothing.
  ReadCampaignFile();
  ASSERT_EQ(GetMissionCount(), 2);
  const MissionRecord* first = FindMission(1);
  ASSERT_NE(first, nullptr);
  // Underscores become spaces and words get capitals; a letter after a dot is raised too, so a.b_c
  // becomes "A.B C".
  EXPECT_STREQ(first->title, "My First Mission");
  EXPECT_STREQ(first->folder, "data\\isle");
  EXPECT_EQ(first->carryOver, 1);
  EXPECT_STREQ(first->winMovie, "");  // "none" stands for no text here
  EXPECT_STREQ(first->loadingPicture, "load");
  // The sixteenth value after "map" is optional: 3 here, and 0 for the second line, which stops
  // after fifteen.
  EXPECT_EQ(first->progress, 3);
  const MissionRecord* second = FindMission(2);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->mapName, "none");  // but not for the map's own name
  EXPECT_STREQ(second->title, "A.B C");
  EXPECT_STREQ(second->failMovies[2], "m3");
  EXPECT_EQ(second->progress, 0);
  EXPECT_EQ(FindMission(3), nullptr);
}

TEST_F(MissionListTest, MultiplayerListHoldsMapsAndRuleMapsFoundByTitle) {
  root.PutText("mpmaps.txt",
               "map arena the_arena arena tiles 0 none none none none none none 0 none none none\n"
               "map ring ring_of_fire ring tiles 0 none none none none none none 0 none none none\n"
               "rulemap capture_the_flag ctf the_arena ctf.txt\n"
               "rulemap king king ring_of_fire ..\\..\\evil.txt\n"
               "rulemap short x\n");
  root.PutText("campaign.txt", "map isle island isle tiles 0 none none none none none none 0 none none none\n");
  ReadCampaignFile();
  EXPECT_EQ(FindMissionByTitle("The Arena"), nullptr);  // the campaign list is not empty
  EXPECT_EQ(FindMissionByTitle(nullptr), nullptr);
  FreeMissionLists();
  // With the mission list empty, the lookup reads the multiplayer file by itself. That is why the
  // same title was not found while the campaign was loaded.
  const MissionRecord* arena = FindMissionByTitle("The Arena");
  ASSERT_NE(arena, nullptr);
  EXPECT_STREQ(arena->mapName, "arena");
  EXPECT_EQ(FindMissionByTitle("Ring Of Fire")->number, 2);
  // One of three rule lines is kept. The "king" line names a script outside its folder, and
  // "short" has too few words.
  ASSERT_EQ(GetRuleMapCount(), 1);
  const RuleMapEntry* rule = RuleMapAt(0);
  EXPECT_STREQ(rule->ruleName, "Capture The Flag");
  EXPECT_STREQ(rule->secondName, "ctf");
  EXPECT_STREQ(rule->missionTitle, "The Arena");
  EXPECT_STREQ(rule->scriptName, "ctf.txt");
  EXPECT_EQ(RuleMapAt(1), nullptr);

  ReadCampaignFile();  // the mission list alone is replaced
  EXPECT_EQ(GetMissionCount(), 1);
  EXPECT_EQ(GetRuleMapCount(), 1);
  FreeMissionLists();
  // The counts do not load anything: the files are still there, yet both stay at 0.
  EXPECT_EQ(GetMissionCount(), 0);
  EXPECT_EQ(GetRuleMapCount(), 0);
}

}  // namespace
