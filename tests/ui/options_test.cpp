#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/trace.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "testkit/options.h"
#include "ui/options.h"
#include "ui/savescreens.h"
#include "shell/savegame.h"

namespace {

class OptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    OptionsReset();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    OptionsReset();
    testkit::ResetGame();
  }
  std::string FilePath() const { return root.Path() + "/save/Options.cfg"; }
  void PutFile(const std::vector<uint8_t>& bytes) const { root.Put("save/Options.cfg", bytes); }
  // Values a loaded file must not keep from before.
  void Scramble() {
    GameInfo.EffectsVolume = GameInfo.MusicVolume = GameInfo.VoiceVolume = 777;
    GameInfo.CampaignProgress = 99;
    GameInfo.Difficulty = 2;
    std::memset(KeyBindings, 0xEE, sizeof KeyBindings);
    std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "stale.sav");
  }
  testkit::ScratchDataDir root;
};

// Every carried value goes into its place in the file; a key bound to "9"
// (scan code 10) and a volume holding a 0x0A byte get a CR before that
// byte, and reading the file gives every value back.
TEST_F(OptionsFileTest, SavedFileHasTheLayoutAndReadsBack) {
  testkit::OptionsFile want;
  want.effects = -1500;
  want.music = 0x0A0A;  // two LF bytes inside one volume
  want.voice = -10000;
  want.progress = 4;
  want.saveFile = "mission3.sav";
  want.bindings[kActionFire] = {10, 1, 7};
  want.difficulty = 2;
  want.cinematics = 3;
  want.hudButtons = 0;
  want.autoCombat = 1;
  want.weaponReady = 1;
  want.infiniteLife = 1;
  want.mpGoal = 5;
  want.mpGoalTime = 600;
  want.mpService = 2;
  want.names = {"Ace", "Friday game", "Island Raid", "Capture"};

  GameInfo.EffectsVolume = want.effects;
  GameInfo.MusicVolume = want.music;
  GameInfo.VoiceVolume = want.voice;
  GameInfo.CampaignProgress = want.progress;
  std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "%s", want.saveFile.c_str());
  std::memcpy(KeyBindings, DefaultKeyBindings, sizeof KeyBindings);
  KeyBindings[kActionFire] = {10, 1, 7};
  GameInfo.Difficulty = 2;
  GameInfo.CinematicsSeen = 3;
  HudButtonsOption = 0;
  AutoCombatOption = WeaponReadyOption = InfiniteLifeOption = 1;
  MpSavedChoices.goal = 5;
  MpSavedChoices.goalTime = 600;
  MpSavedChoices.serviceIndex = 2;
  std::strcpy(MpSavedChoices.playerName, "Ace");
  std::strcpy(MpSavedChoices.gameName, "Friday game");
  std::strcpy(MpSavedChoices.missionTitle, "Island Raid");
  std::strcpy(MpSavedChoices.ruleName, "Capture");

  const std::string before = plat::CurrentDir();
  ASSERT_EQ(SaveOptions(), 1);
  EXPECT_EQ(plat::CurrentDir(), before);
  const std::vector<uint8_t> disk = testkit::ReadFileBytes(FilePath());
  EXPECT_EQ(disk, want.Disk());
  // Two in the music volume, Fire and Slot-9 (bound to "9" by default).
  EXPECT_EQ(disk.size(), want.Content().size() + 4);

  Scramble();
  OptionsReset();
  LoadOptions();
  EXPECT_EQ(GameInfo.EffectsVolume, -1500);
  EXPECT_EQ(GameInfo.MusicVolume, 0x0A0A);
  EXPECT_EQ(GameInfo.VoiceVolume, -10000);
  EXPECT_EQ(GameInfo.CampaignProgress, 4);
  EXPECT_STREQ(GameInfo.LastSaveName, "mission3.sav");
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 10);
  EXPECT_EQ(KeyBindings[kActionFire].mouseButton, 1);
  EXPECT_EQ(KeyBindings[kActionFire].joyButton, 7);
  EXPECT_EQ(KeyBindings[kActionSlot1].scanCode, 2);
  EXPECT_EQ(GameInfo.Difficulty, 2);
  EXPECT_EQ(GameInfo.CinematicsSeen, 3);
  EXPECT_EQ(HudButtonsOption, 0);
  EXPECT_EQ(AutoCombatOption, 1);
  EXPECT_EQ(WeaponReadyOption, 1);
  EXPECT_EQ(InfiniteLifeOption, 1);
  EXPECT_EQ(MpSavedChoices.goal, 5);
  EXPECT_EQ(MpSavedChoices.goalTime, 600);
  EXPECT_EQ(MpSavedChoices.serviceIndex, 2);
  EXPECT_STREQ(MpSavedChoices.playerName, "Ace");
  EXPECT_STREQ(MpSavedChoices.gameName, "Friday game");
  EXPECT_STREQ(MpSavedChoices.missionTitle, "Island Raid");
  EXPECT_STREQ(MpSavedChoices.ruleName, "Capture");
}

// With no file the game starts on the defaults, and the file it then
// writes is the default file.
TEST_F(OptionsFileTest, NoFileGivesTheDefaultsAndTheDefaultFile) {
  Scramble();
  GameInfo.Difficulty = 1;
  std::memset(GameInfo.LastSaveName, 0, sizeof GameInfo.LastSaveName);
  LoadOptions();
  EXPECT_EQ(GameInfo.EffectsVolume, 0);
  EXPECT_EQ(GameInfo.CampaignProgress, 0);
  EXPECT_EQ(0, std::memcmp(KeyBindings, DefaultKeyBindings, sizeof KeyBindings));
  ASSERT_EQ(SaveOptions(), 1);
  EXPECT_EQ(testkit::ReadFileBytes(FilePath()), testkit::OptionsFile{}.Disk());
}

// The save-name field is the name and zeros, whatever the memory behind
// the name's end holds: the same settings give the same file.
TEST_F(OptionsFileTest, SaveNameFieldIsTheNameThenZeros) {
  std::memset(GameInfo.LastSaveName, 'X', sizeof GameInfo.LastSaveName);
  std::memcpy(GameInfo.LastSaveName, "a.sav", 6);
  ASSERT_EQ(SaveOptions(), 1);
  const std::vector<uint8_t> disk = testkit::ReadFileBytes(FilePath());
  ASSERT_GE(disk.size(), 88u);
  std::vector<uint8_t> want(64, 0);
  std::memcpy(want.data(), "a.sav", 5);
  EXPECT_EQ(std::vector<uint8_t>(disk.begin() + 24, disk.begin() + 88), want);
}

// A game saved from the in-game screens, over an earlier save as well as
// afresh, leaves Options.cfg naming it with the auto-combat setting the
// player's copter had (the copter takes the setting when resumed).
TEST_F(OptionsFileTest, SavingInGameKeepsTheSettingsTheGameWasSavedWith) {
  GameInfo.GameMode = kModeGame;
  std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "ace");
  for (int round = 0; round < 2; ++round) {
    AutoCombatOption = 1 - round;
    ASSERT_TRUE(EnterPilotFolder());
    ASSERT_EQ(WriteSaveAndClose("game.sav", nullptr), 1) << "round " << round;
    AutoCombatOption = 7;
    std::memset(GameInfo.LastSaveName, 0, sizeof GameInfo.LastSaveName);
    LoadOptions();
    EXPECT_EQ(AutoCombatOption, 1 - round) << "round " << round;
    EXPECT_STREQ(GameInfo.LastSaveName, "game.sav");
  }
}

TEST_F(OptionsFileTest, SaveFailsWhenTheSaveFolderCannotBeMade) {
  root.PutText("save", "a file where the folder should be");
  EXPECT_EQ(SaveOptions(), 0);
}

// Files the reader must take (with what it keeps) and files it must treat
// as no file at all.
TEST_F(OptionsFileTest, ReadsWhatItCanAndIgnoresTheRest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool taken;
    const char* why;  // said on standard error and in the trace when refused
  };
  auto file = [](auto edit) {
    testkit::OptionsFile f;
    f.progress = 6;
    f.saveFile = "kept.sav";
    edit(f);
    return f.Disk();
  };
  testkit::OptionsFile longName;
  longName.names[0] = std::string(64, 'p') + "overflow";
  longName.names[1] = "game";
  std::vector<uint8_t> cut = file([](auto&) {});
  cut.resize(cut.size() - 2);
  std::vector<uint8_t> fixedCut = file([](auto&) {});
  fixedCut.resize(150);
  // A file written by a system that kept bare LFs reads the same.
  const std::vector<uint8_t> bareLf = testkit::OptionsFile{}.Content();

  const Case cases[] = {
      {"version 8", file([](auto& f) { f.version = 8; }), false, "its version is 8 with 30 keys, not 9 with 30"},
      {"29 bindings", file([](auto& f) { f.bindingCount = 29; }), false, "its version is 9 with 29 keys"},
      {"cut in the names", cut, false, "it ends before its last field"},
      {"cut in the bindings", fixedCut, false, "it ends before its last field"},
      {"empty", {}, false, "it is too short to hold its version"},
      {"the defaults", testkit::OptionsFile{}.Disk(), true, nullptr},
      {"bare LF", bareLf, true, nullptr},
      {"long name", longName.Disk(), true, nullptr},
      {"0x1A everywhere", file([](auto& f) {
         f.bindings[kActionFire] = {26, 0, 26};
         f.names[0] = std::string(26, 'x');
         f.effects = 26;
       }),
       true, nullptr},
  };
  for (const Case& c : cases) {
    Scramble();
    PutFile(c.bytes);
    plat::TraceReset();
    testing::internal::CaptureStderr();
    LoadOptions();
    const std::string said = testing::internal::GetCapturedStderr();
    std::string traced;
    for (const std::string& line : plat::TraceLines()) traced += line;
    if (c.why) {
      const std::string want = std::string("Options.cfg: ") + c.why;
      EXPECT_NE(said.find(want), std::string::npos) << c.what << ": " << said;
      EXPECT_NE(said.find("default"), std::string::npos) << c.what << ": " << said;
      EXPECT_NE(traced.find(want), std::string::npos) << c.what << ": " << traced;
    } else {
      EXPECT_EQ(said, "") << c.what;
    }
    if (c.taken) {
      EXPECT_EQ(GameInfo.Difficulty, 1) << c.what;
      EXPECT_NE(KeyBindings[kActionForward].scanCode, 0xEE) << c.what;
    } else {
      // As with no file: sound, progress and keys from the defaults, the
      // rest (the difficulty, the save name) as they were.
      EXPECT_EQ(GameInfo.EffectsVolume, 0) << c.what;
      EXPECT_EQ(GameInfo.CampaignProgress, 0) << c.what;
      EXPECT_EQ(0, std::memcmp(KeyBindings, DefaultKeyBindings, sizeof KeyBindings)) << c.what;
      EXPECT_EQ(GameInfo.Difficulty, 2) << c.what;
      EXPECT_STREQ(GameInfo.LastSaveName, "stale.sav") << c.what;
    }
  }

  PutFile(longName.Disk());
  LoadOptions();
  EXPECT_EQ(std::string(MpSavedChoices.playerName), std::string(64, 'p'));
  EXPECT_STREQ(MpSavedChoices.gameName, "game");

  PutFile(file([](auto& f) {
    f.bindings[kActionFire] = {26, 0, 26};
    f.names[0] = std::string(26, 'x');
    f.effects = 26;
  }));
  LoadOptions();
  EXPECT_EQ(KeyBindings[kActionFire].scanCode, 26);
  EXPECT_EQ(KeyBindings[kActionFire].joyButton, 26);
  EXPECT_EQ(GameInfo.EffectsVolume, 26);
  EXPECT_EQ(std::string(MpSavedChoices.playerName), std::string(26, 'x'));
  EXPECT_EQ(GameInfo.CampaignProgress, 6);
}

TEST_F(OptionsFileTest, OldSilenceReadsAsSilence) {
  testkit::OptionsFile f;
  f.effects = -2000;
  f.music = -1900;
  f.voice = -2000;
  PutFile(f.Disk());
  LoadOptions();
  EXPECT_EQ(GameInfo.EffectsVolume, -10000);
  EXPECT_EQ(GameInfo.MusicVolume, -1900);
  EXPECT_EQ(GameInfo.VoiceVolume, -10000);
}

// The save name is opened from the pilot's folder: one without its end or
// one that reaches another folder names no game.
TEST_F(OptionsFileTest, SaveNameMustNameAFileInThePilotsFolder) {
  const struct {
    std::string stored;
    const char* read;
  } cases[] = {
      {"game1.sav", "game1.sav"},         {"", ""},
      {"../../etc/x.sav", ""},            {"sub/x.sav", ""},
      {"sub\\x.sav", ""},                 {"/abs.sav", ""},
      {std::string(64, 'n'), ""},  // fills all 64 bytes: no terminator
  };
  for (const auto& c : cases) {
    testkit::OptionsFile f;
    f.saveFile = c.stored;
    PutFile(f.Disk());
    std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "stale.sav");
    LoadOptions();
    EXPECT_STREQ(GameInfo.LastSaveName, c.read) << c.stored;
  }
}

}  // namespace

namespace {

// The committed seed corpus is what the writer makes (SKYVANE_WRITE_CORPUS=1
// writes it afresh), and the reader takes exactly the seeds not named bad.
TEST(OptionsFuzzSeeds, MatchTheWriterAndReachTheReader) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/options/";
  for (const auto& [name, bytes] : testkit::OptionsFuzzSeeds()) {
    if (write) {
      ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
    } else {
      EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale";
    }
    EXPECT_EQ(LoadOptionsBytes(bytes.data(), bytes.size()), name.rfind("bad-", 0) != 0) << name;
  }
  OptionsReset();
}

}  // namespace
