// Multiplayer options and the checksums of the definition files and maps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "net/comm.h"
#include "net/mpoptions.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/army.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "testkit/maps.h"
#include "ui/options.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

TEST(MpOptions, DefaultsAreAppliedAndSlotsTakeTheirOwnTeamAndColour) {
  testkit::ResetGame();
  CommReset();
  MpSavedChoices = SavedMpChoices{};
  // Written before the reset, so the empty name below shows that ResetMpOptions clears the saved
  // choices. The names set after it have to come later for the same reason.
  std::snprintf(MpSavedChoices.ruleName, sizeof MpSavedChoices.ruleName, "kept");
  ResetMpOptions();
  EXPECT_STREQ(MpSavedChoices.ruleName, "");
  std::snprintf(MpSavedChoices.playerName, sizeof MpSavedChoices.playerName, "Ann");
  std::snprintf(MpSavedChoices.missionTitle, sizeof MpSavedChoices.missionTitle, "Isle");
  // Gives the slots 3, 2, 1, 0. No slot holds its own number, so each match below proves that the
  // slot was rewritten.
  for (int i = 0; i < 4; ++i) gpComm->players[i].team = gpComm->players[i].colour = 3 - i;
  gpComm->players[2].loadStatus = 50;
  ApplyMpOptions();
  EXPECT_EQ(MpOptions.options1, -39);
  EXPECT_EQ(MpOptions.options2, -1);
  EXPECT_EQ(MpOptions.options3, -1);
  EXPECT_EQ(MpOptions.unitRespawnSeconds, 30);
  // The option is in seconds and the game asks in milliseconds: 30 * 1000.
  EXPECT_EQ(GetMpRespawnMs(), 30000);
  EXPECT_EQ(MpOptions.powerUpRespawnSeconds, 10000);
  EXPECT_EQ(MpOptions.goalScore, 30);
  EXPECT_EQ(MpOptions.goalTime, 0);
  EXPECT_STREQ(MpOptions.playerName, "Ann");
  EXPECT_STREQ(MpOptions.missionTitle, "") << "the chosen title is not copied";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gpComm->players[i].team, i);
    EXPECT_EQ(gpComm->players[i].colour, i);
    EXPECT_EQ(gpComm->players[i].loadStatus, 0);
  }
  CommReset();
}

// One machine's data: the multiplayer map list, the definition files and
// a mission with its map.
class Checksums : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    CommReset();
    // The clock stands still unless a test moves it, so cached checksums do not grow old by
    // themselves.
    plat::TestClockSet(50000);
    root_.PutText("mpmaps.txt",
                  "map arena the_arena arena tiles 0 none none none none none none 0 none none none\n"
                  "rulemap capture_the_flag ctf the_arena ctf\n");
    // Eight bytes make two whole checksum words. The first two letters of the name go into bytes 0
    // and 4, so no two files are alike; troop.aai becomes 't', 2, 3, 4, 'r', 6, 7, 8.
    for (const char* name : {"game", "object", "troop", "vehicle", "weapon", "copter"})
      root_.Put(std::string("aai/") + name + ".aai", Bytes({uint8_t(name[0]), 2, 3, 4, uint8_t(name[1]), 6, 7, 8}));
    root_.PutText("data/scripts/mpcommon.txt", "common rules\n");
    testkit::MapLayout map;
    map.width = map.height = 4;
    map.tiles.assign(16, 1);
    map.checksum = true;
    map.checksumValue = 0x12345678;
    root_.Put("data/arena/map/arena.amm", testkit::WriteMapFile(map));
    root_.Put("data/arena/map/object.aai", Bytes({9, 9, 9, 9}));
    // The base path is set up only after the current directory points at the scratch data.
    plat::SetCurrentDir(root_.Path());
    InitBasePath();
  }
  void TearDown() override {
    CommReset();
    testkit::ResetGame();
  }
  // The host picks the rule/map entry and computes its checksums.
  void HostPicks() {
    // The order matters: the entry comes from the list, and the checksums belong to the mission
    // and rule chosen just before. A failed assertion here ends only this helper, not the test
    // that called it.
    ReadMpMapsFile();
    ASSERT_EQ(GetRuleMapCount(), 1);
    SetCurrentMission(FindMissionByTitle(RuleMapAt(0)->missionTitle));
    std::snprintf(GameInfo.MpRuleName, sizeof GameInfo.MpRuleName, "%s", RuleMapAt(0)->ruleName);
    ComputeMpChecksums();
  }
  // Compares the files now on disk with the sums the host stored in GameInfo. With the clock
  // standing still, a cached sum would hide every change a test makes to a file, so the cache is
  // emptied first.
  int ClientCheck() {
    ClearChecksumCache();  // a joining client starts with an empty cache
    return CheckMpMapFiles(static_cast<uint32_t>(GameInfo.MpDefsChecksum), 0,
                           static_cast<uint32_t>(GameInfo.MpMapChecksum));
  }
  testkit::ScratchDataDir root_;
};

TEST_F(Checksums, ClientAnswersWhatDiffers) {
  HostPicks();
  EXPECT_EQ(gpComm->players[0].mapChecked, 1);
  // The map's own checksum is combined by exclusive or with the word read from object.aai:
  // 0x12345678 ^ 0x09090909 = 0x1B3D5F71.
  EXPECT_EQ(static_cast<uint32_t>(GameInfo.MpMapChecksum), 0x12345678u ^ 0x09090909u);
  const uint32_t defs = static_cast<uint32_t>(GameInfo.MpDefsChecksum);
  EXPECT_NE(defs, 0u);
  EXPECT_EQ(ClientCheck(), 0);
  // Both checksums match here; only the middle argument differs from the expected 0, and that
  // alone gives 3.
  EXPECT_EQ(CheckMpMapFiles(defs, 7, static_cast<uint32_t>(GameInfo.MpMapChecksum)), 3);

  root_.Put("data/arena/map/object.aai", Bytes({9, 9, 9, 8}));
  EXPECT_EQ(ClientCheck(), 1) << "the map folder's object.aai differs";
  // Each file is put back before the next is changed, so every answer has a single cause.
  root_.Put("data/arena/map/object.aai", Bytes({9, 9, 9, 9}));
  root_.Put("aai/troop.aai", Bytes({1, 1, 1, 1}));
  EXPECT_EQ(ClientCheck(), 4) << "troop.aai differs";
  // Exactly the bytes SetUp wrote, so the answer returns to 0.
  root_.Put("aai/troop.aai", Bytes({'t', 2, 3, 4, 'r', 6, 7, 8}));
  EXPECT_EQ(ClientCheck(), 0);
  std::filesystem::remove(root_.Path() + "/data/arena/map/arena.amm");
  EXPECT_EQ(ClientCheck(), 2) << "no map file";
  // The map file is still gone, yet the answer changes from 2 to 6: an unknown rule/map pair
  // outranks a missing map.
  std::snprintf(GameInfo.MissionTitle, sizeof GameInfo.MissionTitle, "Elsewhere");
  EXPECT_EQ(ClientCheck(), 6) << "the host's rule/map pair is not in the list";
  FreeMissionLists();
  EXPECT_EQ(ClientCheck(), 6) << "no rule/map entries";
}

TEST_F(Checksums, MissingMapClearsTheMapChecksumAndTheCheckedFlag) {
  std::filesystem::remove(root_.Path() + "/data/arena/map/arena.amm");
  // Old values are planted so that the test can tell a field that is cleared from one that is left
  // alone.
  GameInfo.MpDefsChecksum = 77;
  GameInfo.MpMapChecksum = 5;
  GameInfo.MissionPart = 3;
  gpComm->players[0].mapChecked = 1;
  HostPicks();
  EXPECT_EQ(GameInfo.MpMapChecksum, 0);
  EXPECT_EQ(GameInfo.MpDefsChecksum, 77) << "kept";
  EXPECT_EQ(gpComm->players[0].mapChecked, 0);
  EXPECT_EQ(GameInfo.MissionPart, 0);
}

TEST_F(Checksums, CacheTrustsAnEntryForTenSecondsAndNeverPassesAHundred) {
  // The file names below are relative, so the data root has to be the current directory.
  ASSERT_TRUE(ChangeToDataDir(""));
  root_.Put("seven.bin", Bytes({1, 2, 3, 4, 5, 6, 7}));
  // Whole little-endian words only: 1, 2, 3, 4 make 0x04030201, and 5, 6, 7 do not fill a second
  // word.
  EXPECT_EQ(CachedFileChecksum("seven.bin", "root"), 0x04030201u) << "the three trailing bytes are left out";
  root_.Put("seven.bin", Bytes({8, 0, 0, 0}));
  plat::TestClockAdvance(9999);
  EXPECT_EQ(CachedFileChecksum("seven.bin", "root"), 0x04030201u) << "within 10 s the file is not read again";
  EXPECT_EQ(CachedFileChecksum("seven.bin", "ROOT"), 8u) << "the folder name is part of the key";
  // Exactly 10000 ms after the first read the entry has expired. The lookup at 9999 ms did not
  // renew it.
  plat::TestClockAdvance(1);
  EXPECT_EQ(CachedFileChecksum("seven.bin", "root"), 8u);

  ClearChecksumCache();
  // More files than the cache holds. The clock moves 1 ms per file, so every entry has its own
  // age, and the limit is checked after each insertion, not just at the end.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "f" + std::to_string(i);
    root_.Put(name, Bytes({uint8_t(i), 0, 0, 1}));
    plat::TestClockAdvance(1);
    ASSERT_EQ(CachedFileChecksum(name.c_str(), "root"), 0x01000000u + uint32_t(i)) << name;
    ASSERT_LE(ChecksumCacheCount(), kChecksumCacheSize);
  }
  EXPECT_EQ(ChecksumCacheCount(), kChecksumCacheSize);
  // The newest entries are still cached: a changed file is not read again.
  root_.Put("f149", Bytes({0, 0, 0, 0}));
  // The file now holds zeros, but the answer is still 0x01000095 from the cache, so the overflow
  // did not push out the newest entry.
  EXPECT_EQ(CachedFileChecksum("f149", "root"), 0x01000000u + 149u);
}

}  // namespace
