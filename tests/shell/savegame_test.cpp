// Saved games: the header and GameInfo layout, the round trip through every
// section that has an owner, the refusal of other formats and of untrusted
// contents, and the pilot's folder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "missions/nametable.h"
#include "missions/timers.h"
#include "platform/files.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/level.h"
#include "shell/savegame.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"
#include "testkit/savegames.h"
#include "tests/shell/level_env.h"
#include "world/map.h"

namespace {

namespace fs = std::filesystem;

// Reads four bytes low byte first, the order PutWord writes. The top byte is widened before its
// shift because a byte of 0x80 or more would otherwise be shifted into the sign of an int. Nothing
// is bounds-checked, so the image must reach past the offset; the bytes 66 06 66 06 give
// 0x06660666.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Overwrites in place and leaves the image's length alone, so a patched file differs from a good
// one in four bytes at most. Writing 8 at offset 4 stores 08 00 00 00.
void PutWord(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Every test starts with level 0 loaded for the pilot Tester, whose folder has just been emptied.
// Image() turns the current globals into bytes in memory, a test patches those bytes, and Resume()
// sends them through a real file, so the reader is tried on exactly the bytes the test chose.
class SaveGames : public LevelEnv {
 protected:
  // The map must be there before a test builds an image, hence the assertion. Removing the pilot's
  // folder keeps files of an earlier run from answering for this one.
  void SetUp() override {
    LevelEnv::SetUp();
    std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "Tester");
    LoadLevel(0);
    ASSERT_TRUE(MapLoaded());
    fs::remove_all(DemoRoot() + "/save/Tester");
  }
  // Spells out the folder by hand instead of asking the game for it, so a save that lands
  // elsewhere shows up as a missing file.
  std::string PilotFile(const std::string& name) { return DemoRoot() + "/save/Tester/" + name; }
  std::vector<uint8_t> Image() {
    SaveStream s;
    EXPECT_TRUE(BuildSaveImage(&s));
    return s.data;
  }
  // Writes bytes as the pilot's save and tries to resume it.
  bool Resume(const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(testkit::WriteFileBytes(PilotFile("try.sav"), bytes));
    // OpenSavedGame takes no argument: it finds the file through GameInfo's pilot and last save
    // name, so the name must be set before the call. This is also why LastSaveName reads try.sav
    // after a resume.
    std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "try.sav");
    SaveStream* s = OpenSavedGame();
    // Noted before the sections are loaded, because the stream is not used again once
    // LoadGameSections has had it. The returned value tells whether the header and GameInfo were
    // accepted; a failing section is reported by the expectation below instead.
    const bool opened = s != nullptr;
    if (s) {
      EXPECT_EQ(LoadGameSections(s), 1);
    }
    return opened;
  }
};

// The offsets follow from the layout: magic at 0, version at 4, ten record sizes from 8 to 47, the
// length of GameInfo at 48, its bytes from 52, and the first section at 52 + 6556 = 6608.
TEST_F(SaveGames, HeaderAndGameInfoLayout) {
  GameInfo.GameClockMs = 123456;
  const std::vector<uint8_t> b = Image();
  ASSERT_GT(b.size(), 6608u);
  EXPECT_EQ(Word(b, 0), 0x06660666u);
  EXPECT_EQ(Word(b, 4), 9u);
  // Literal sizes, not sizeof: a record that grows or shrinks makes this test fail, where sizeof
  // would follow the change and hide that old files no longer fit.
  const uint32_t sizes[10] = {208, 264, 284, 1688, 2300, 1796, 1696, 1520, 1704, 1680};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Word(b, 8 + 4 * i), sizes[i]) << i;
  EXPECT_EQ(Word(b, 48), 6556u);
  EXPECT_EQ(std::memcmp(b.data() + 52, static_cast<const GameInfoSaved*>(&GameInfo), 6556), 0);
  EXPECT_EQ(Word(b, 6608), kMapSectionTag) << "the map section comes first";
}

// Saves, changes everything that is checked later, resumes and compares. Whatever is checked after
// the resume has to be either changed in between or expected to survive.
TEST_F(SaveGames, ResumeRestoresTheSavedStateButKeepsPilotAndSaveName) {
  GameInfo.GameClockMs = 4242;
  const int32_t var = AddNameTableName("tally", kNameVariable, 17);
  ASSERT_GE(CreateTimer(5000, 0, 0, 1, kTimerNewId, 0), 0);
  MapState.CameraCentre = MapPoint{321, 222};
  ASSERT_EQ(SaveGame("slot.sav"), 1);
  EXPECT_STREQ(GameInfo.LastSaveName, "slot.sav");
  // Taken after SaveGame, so the image carries slot.sav as its last save name. Resume sets
  // try.sav, and finding that name afterwards shows that the file's own copy did not replace it.
  const std::vector<uint8_t> saved = Image();
  const TimerTable timers = Timers;

  // Each value gets something other than what was saved, so no check below can pass on state left
  // over from before the resume.
  GameInfo.GameClockMs = 1;
  std::snprintf(GameInfo.MissionTitle, sizeof GameInfo.MissionTitle, "Elsewhere");
  NameTableAt(var)->value = 0;
  TimersClear();
  MapState.CameraCentre = MapPoint{16, 16};
  std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "Tester");
  ASSERT_TRUE(Resume(std::vector<uint8_t>(saved)));
  EXPECT_EQ(GameInfo.GameClockMs, 4242u);
  EXPECT_STREQ(GameInfo.MissionTitle, "Island Patrol");
  EXPECT_STREQ(GameInfo.PilotName, "Tester");
  EXPECT_STREQ(GameInfo.LastSaveName, "try.sav") << "the save being resumed stays the current one";
  EXPECT_EQ(GameInfo.ResumeFromSave, 1);
  EXPECT_EQ(GameInfo.FreshStart, 0);
  // Looked up by name again, not through the index held in var, so the check does not depend on
  // the name keeping its place in the table.
  EXPECT_EQ(NameTableAt(FindNameTableName("tally"))->value, 17);
  // The whole table is compared byte for byte, so a field of any timer that is not restored is
  // caught, not just those of the timer made above.
  EXPECT_EQ(std::memcmp(&Timers, &timers, sizeof timers), 0);
  EXPECT_EQ(MapState.CameraCentre.x, 321);
}

// The image is built after one draw, so the state it holds is in the middle of a sequence and not
// a fresh seed. The three numbers drawn next are what the resumed game has to repeat, which also
// requires that building the image draws none itself.
TEST_F(SaveGames, ResumedGameDrawsTheRandomNumbersTheSavedOneWould) {
  GameRandSeed(0x1234567);
  GameRand();
  const std::vector<uint8_t> saved = Image();
  const int next[3] = {GameRand(), GameRand(), GameRand()};

  GameRandSeed(99);
  ASSERT_TRUE(Resume(std::vector<uint8_t>(saved)));
  for (int n : next) EXPECT_EQ(GameRand(), n);

  // A file that does not carry the state (as every older one) goes on from
  // whatever the level load seeded.
  std::vector<uint8_t> older = saved;
  // Clears the flag that says the file holds a random state, and leaves the state's own bytes
  // where they are. The reader has to go by the flag.
  PutWord(&older, 52 + offsetof(GameInfoSaved, RandStateHeld), 0);
  uint32_t after[2];
  // Two resumes of the same bytes after different seeds. If the file's state were still used, both
  // would end in the same state; seed 99 fills after[0] and seed 7 fills after[1], and they must
  // differ.
  for (uint32_t seed : {99u, 7u}) {
    GameRandSeed(seed);
    ASSERT_TRUE(Resume(older));
    after[seed == 7u] = GameRandState();
  }
  EXPECT_NE(after[0], after[1]);
}

// Each case changes one header word of a good image, so the refusal can be put down to that word
// alone. GameInfo length 6552 is one word short of the 6556 that the layout test expects.
TEST_F(SaveGames, OtherFormatsAndMismatchedHeadersAreRefused) {
  const std::vector<uint8_t> good = Image();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {{"version 8", 4, 8},
               {"version 10", 4, 10},
               {"version 11, written by earlier builds", 4, 11},
               {"carry-over file", 0, 0x06660668},
               {"GameInfo length", 48, 6552}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // The ten record sizes are taken from the good image and raised by 4, so these cases stay
  // mismatched even if a record's size changes.
  for (int i = 0; i < 10; ++i) all.push_back({"record size", static_cast<size_t>(8 + 4 * i), Word(good, 8 + 4 * i) + 4});
  for (const Case& c : all) {
    std::vector<uint8_t> bad = good;
    PutWord(&bad, c.at, c.value);
    // A marker that differs from the clock in the file: it would be overwritten if GameInfo were
    // copied before the header had been checked in full.
    GameInfo.GameClockMs = 99;
    EXPECT_FALSE(Resume(bad)) << c.what << " at " << c.at;
    EXPECT_EQ(GameInfo.GameClockMs, 99u) << "nothing taken from a refused file: " << c.what;
  }
  // 3000 bytes hold the complete 52-byte header but end well before offset 6608, so it is the
  // missing rest of GameInfo that has to be noticed.
  EXPECT_FALSE(Resume(std::vector<uint8_t>(good.begin(), good.begin() + 3000))) << "cut inside GameInfo";
}

// The header stays sound in all of these, so the refusal has to come from checking the contents of
// GameInfo. A case writes its text if it has one, otherwise its number.
TEST_F(SaveGames, UntrustedGameInfoIsRefused) {
  const std::vector<uint8_t> good = Image();
  auto at = [](size_t offset) { return 52 + offset; };
  struct Case {
    const char* what;
    size_t offset;
    const char* text;  // written into a name field
    int32_t number;    // else written as a word
  } cases[] = {
      {"folder climbing out", offsetof(GameInfoSaved, MissionFolder), "data\\..\\..\\etc", 0},
      {"absolute map", offsetof(GameInfoSaved, MapName), "/etc/passwd", 0},
      {"movie with ..", offsetof(GameInfoSaved, MovieName), "../x", 0},
      {"next part script", offsetof(GameInfoSaved, NextPartScript), "..\\..\\s.txt", 0},
      {"music", offsetof(GameInfoSaved, MusicName), "C:\\music.wav", 0},
      {"game mode", offsetof(GameInfoSaved, GameMode), nullptr, kModeQuit},
      {"menu state", offsetof(GameInfoSaved, MenuState), nullptr, 4000},
      {"net slot", offsetof(GameInfoSaved, NextNetSlot), nullptr, 256},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // The terminator is copied too, so the field reads as exactly this text whatever longer text
    // the good image had there.
    if (c.text) std::memcpy(bad.data() + at(c.offset), c.text, std::strlen(c.text) + 1);
    else PutWord(&bad, at(c.offset), static_cast<uint32_t>(c.number));
    EXPECT_FALSE(Resume(bad)) << c.what;
  }
  // A title that fills its field without an end.
  std::vector<uint8_t> unterminated = good;
  std::memset(unterminated.data() + at(offsetof(GameInfoSaved, MissionTitle)), 'A', 64);
  EXPECT_FALSE(Resume(unterminated));
}

// Values the game itself never saves but that its readers take as they
// are: any non-zero alliance is an alliance, and a pending mode or screen
// change is dropped so the resumed game goes on running.
TEST_F(SaveGames, PendingChangesAreDroppedAndAlliancesTakenAsFlags) {
  // Unlike the cases above, these files must open. The odd values are put right while loading or
  // read as they are, and are no reason to refuse the save.
  const std::vector<uint8_t> good = Image();
  auto at = [](size_t offset) { return 52 + offset; };
  struct Case {
    const char* what;
    int32_t changeRequested, nextMode, transition;
  } cases[] = {{"mode change to none", 1, -1, 0}, {"mode change to menus", 1, kModeMenus, 0},
               {"screen change", 0, -1, 3}, {"a wild next mode", 0, 12345, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    PutWord(&bytes, at(offsetof(GameInfoSaved, ModeChangeRequested)), static_cast<uint32_t>(c.changeRequested));
    PutWord(&bytes, at(offsetof(GameInfoSaved, NextGameMode)), static_cast<uint32_t>(c.nextMode));
    PutWord(&bytes, at(offsetof(GameInfoSaved, MenuTransition)), static_cast<uint32_t>(c.transition));
    // Row 0, column 2 of a table four wide, so 8 bytes into Alliance. The value 2 is neither 0 nor
    // 1, which a reader comparing with 1 would miss.
    PutWord(&bytes, at(offsetof(GameInfoSaved, Alliance) + 4 * (0 * 4 + 2)), 2);
    ASSERT_TRUE(Resume(bytes));
    EXPECT_EQ(GameInfo.GameMode, kModeGame);
    EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
    EXPECT_EQ(GameInfo.MenuTransition, 0);
    EXPECT_EQ(GameInfo.NextGameMode, -1);
    EXPECT_NE(GetArmyAlliance(0, 2), 0);
    // One frame is run because a pending change would take effect there and not during the load.
    GameRunFrame();
    EXPECT_EQ(GameInfo.ModeChangeRequested, 0) << "the first frame keeps the game running";
  }
}

// Only the first section's tag is damaged, so OpenSavedGame, which looks at the header and
// GameInfo, still succeeds, and the fault comes out in LoadGameSections. That must return 0 and
// clear SaveLoading, or the game would go on as if a load were under way.
TEST_F(SaveGames, AFailingSectionAbandonsTheLoad) {
  std::vector<uint8_t> bad = Image();
  PutWord(&bad, 6608, 0x12345678);  // the map section's tag
  ASSERT_TRUE(testkit::WriteFileBytes(PilotFile("broken.sav"), bad));
  std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "broken.sav");
  SaveStream* s = OpenSavedGame();
  ASSERT_NE(s, nullptr) << "the header is sound";
  EXPECT_EQ(LoadGameSections(s), 0);
  EXPECT_EQ(SaveLoading, 0);

  // Through the level load: back to the menus, not a half-loaded game.
  GameInfo.ResumeFromSave = 1;
  GameInfo.PauseFlags = 0;
  GameInfo.ModeChangeRequested = 0;
  LoadLevel(0);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
  EXPECT_EQ(GameInfo.NextGameMode, kModeMenus);
  EXPECT_EQ(GameInfo.MenuState, 0);
}

// Tries a parent folder, a subfolder with either slash, an empty name and an absolute path. A save
// named ../escape.sav would land directly in the save folder, which is where the check below
// looks.
TEST_F(SaveGames, NamesStayInTheSaveFolder) {
  for (const char* name : {"../escape.sav", "..", "sub/x.sav", "a\\b.sav", "", "/tmp/x.sav"})
    EXPECT_EQ(SaveGame(name), 0) << name;
  EXPECT_FALSE(fs::exists(DemoRoot() + "/save/escape.sav"));
  std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "../../outside");
  // The file name is harmless here, so it is the pilot's name, which becomes a folder, that causes
  // the refusal.
  EXPECT_EQ(SaveGame("x.sav"), 0);
  EXPECT_EQ(OpenSavedGame(), nullptr);

  // An empty pilot name saves as DELK_Team; "Save" and "save" are one folder.
  GameInfo.PilotName[0] = '\0';
  ASSERT_EQ(SaveGame("first.sav"), 1);
  EXPECT_STREQ(GameInfo.PilotName, "DELK_Team");
  ASSERT_TRUE(fs::exists(DemoRoot() + "/save/DELK_Team/first.sav"));
  EXPECT_EQ(IsSaveFile("first.sav"), 1);
  // SetUp clears the folder of Tester only, so this one is removed here.
  fs::remove_all(DemoRoot() + "/save/DELK_Team");
}

TEST_F(SaveGames, FailedSaveIsReportedAndKeepsTheEarlierOne) {
  ASSERT_EQ(SaveGame("keep.sav"), 1);
  const std::string kept = PilotFile("keep.sav");
  const auto size = fs::file_size(kept);
  // A folder where the file should go makes the write fail.
  fs::create_directories(PilotFile("blocked.sav") + "/inside");
  EXPECT_EQ(SaveGame("blocked.sav"), 0);
  EXPECT_STREQ(GameInfo.LastSaveName, "keep.sav") << "a failed save is not taken as the last one";
  EXPECT_EQ(fs::file_size(kept), size);
  // With saving switched off even a name that worked before is refused, and the existing file
  // keeps its size.
  SavingDisabled = 1;
  EXPECT_EQ(SaveGame("keep.sav"), 0);
  EXPECT_EQ(fs::file_size(kept), size);
}

// The last save's name is kept whole (into Options.cfg and the next saved
// game): the name, then zeros.
TEST_F(SaveGames, LastSaveNameIsTheNameThenZeros) {
  // The old name fills the buffer, so any byte left behind "b.sav" would still be an X and fail
  // the comparison. The last byte is zeroed to keep the old name a terminated string.
  std::memset(GameInfo.LastSaveName, 'X', sizeof GameInfo.LastSaveName);
  GameInfo.LastSaveName[sizeof GameInfo.LastSaveName - 1] = '\0';
  ASSERT_EQ(SaveGame("b.sav"), 1);
  // The initialiser sets the rest of the array to zero, which gives the exact bytes expected.
  char want[sizeof GameInfo.LastSaveName] = "b.sav";
  EXPECT_EQ(std::memcmp(GameInfo.LastSaveName, want, sizeof want), 0);
}

TEST_F(SaveGames, IsSaveFileAcceptsBothMagics) {
  // The files are written to the data root and then named without a folder, so the move there has
  // to come first. The first four bytes decide: 0x06660666 and the carry-over value 0x06660668
  // pass, although OpenSavedGame refuses the latter. a.sav has just one byte after its magic, so
  // no sound contents are needed, while two bytes are too short.
  ChangeToDataDir("");
  testkit::WriteFileBytes(DemoRoot() + "/a.sav", {0x66, 0x06, 0x66, 0x06, 1});
  testkit::WriteFileBytes(DemoRoot() + "/b.cof", {0x68, 0x06, 0x66, 0x06});
  testkit::WriteFileBytes(DemoRoot() + "/c.bin", {0x67, 0x06, 0x66, 0x06});
  testkit::WriteFileBytes(DemoRoot() + "/d.bin", {0x66, 0x06});
  EXPECT_EQ(IsSaveFile("a.sav"), 1);
  EXPECT_EQ(IsSaveFile("b.cof"), 1);
  EXPECT_EQ(IsSaveFile("c.bin"), 0);
  EXPECT_EQ(IsSaveFile("d.bin"), 0);
  EXPECT_EQ(IsSaveFile("missing"), 0);
}

}  // namespace

namespace {

// The seeds of the saved-game fuzz target come from the game's own writer;
// with SKYVANE_WRITE_CORPUS=1 this writes them afresh. The committed ones
// must still open, so the fuzzer starts from files the reader accepts.
TEST(SaveGameSeeds, CommittedSeedsOpen) {
  testkit::ResetGame();
  const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/savegame/";
  // Any value switches writing on, even an empty one, since only the variable's presence is
  // tested. A writing run skips the opening check, so a second run without it is needed to try the
  // new files.
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const auto& [name, bytes] : testkit::SaveGameSeeds()) {
    if (write) {
      ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes));
      continue;
    }
    std::ifstream in(dir + name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A missing file
    // gives an empty vector, which the next assertion reports by name.
    const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(committed.empty()) << name;
    SaveStream s;
    SaveStreamOpenRead(&s, committed.data(), committed.size());
    EXPECT_EQ(ReadSaveHeaderAndGameInfo(&s), 1) << name;
  }
  testkit::ResetGame();
}

}  // namespace

namespace {

// A save folder spelt "Save" on disk, with the pilot's folder in another
// letter case, is the one the game writes to and reads from.
TEST(SaveFolder, AnyLetterCaseIsTheSameFolder) {
  testkit::ResetGame();
  testkit::ScratchDataDir root;
  // The folders exist as Save/Ace while the pilot is called ACE, so both parts of the path differ
  // in case from what the game asks for. No second folder called save may appear beside them.
  root.MakeDir("Save/Ace");
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  std::snprintf(GameInfo.PilotName, sizeof GameInfo.PilotName, "ACE");
  GameInfo.GameMode = kModeGame;
  ASSERT_EQ(SaveGame("one.sav"), 1);
  EXPECT_TRUE(fs::exists(root.Path() + "/Save/Ace/one.sav"));
  EXPECT_FALSE(fs::exists(root.Path() + "/save"));
  SaveStream* opened = OpenSavedGame();
  EXPECT_NE(opened, nullptr);
  // No sections are loaded from this stream, so the test deletes it itself.
  delete opened;
  testkit::ResetGame();
}

}  // namespace
