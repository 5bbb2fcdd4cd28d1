/*
 * Compiles short mission scripts and checks their actions at two levels: the ThingToDo record the
 * compiler fills, and the change in game state once the event is raised. Action() compiles a
 * statement and hands back its record, and Run() builds on it by resetting the event system first
 * and raising "go" afterwards. Effects are read from globals such as GameInfo, the dashboard, the
 * sound channels and the console lines, so state carries over from one step of a test to the next.
 * Where files are loaded, the current folder has to be set back to the script's folder first,
 * because the audio and picture code moves it.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/dashboard.h"
#include "missions/presentation.h"
#include "net/scorebox.h"
#include "net/comm.h"
#include "script_fixture.h"
#include "shell/audio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/music.h"
#include "shell/savegame.h"
#include "shell/armyeffects.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/wav.h"

namespace {

class PresentationTest : public ScriptTest {
 protected:
  // Puts back globals the actions write, since they outlive the fixture and would leak into the
  // next test. This comes before the base class shuts down the event system and returns to the old
  // folder.
  void TearDown() override {
    PendingSaveName[0] = '\0';
    SavingDisabled = 0;
    GameInfo.InputLock = 0;
    GameInfo.NetworkMode = 0;
    MissionInfoName[0] = '\0';
    StopMusic(1);
    ScriptTest::TearDown();
  }
  // The one action of "IF go THEN <action>".
  const ThingToDo& Action(const std::string& action) {
    // A statement after it, so that an action without arguments does not
    // end the script.
    Compile("IF go THEN " + action + "\nIF later THEN trace 0\n", "a" + std::to_string(++files) + ".txt");
    // Compounds are linked newest first, so the trailing "later" statement is the head of the list
    // and the statement under test is the one after it.
    EXPECT_TRUE(CompoundList && CompoundList->next) << action;
    // Static, so that the returned reference stays valid after the function ends. When compiling
    // fails, the caller then compares against zeros instead of following a null pointer.
    static const ThingToDo none{};
    // The reference points into the linked compound, so it has to be read before the event system
    // is next shut down.
    return CompoundList && CompoundList->next ? CompoundList->next->actions[0] : none;
  }
  // Shutting down first drops the statements of earlier runs; without that they would hear "go" as
  // well and act a second time. The name table is rebuilt and events are switched on again before
  // the new statement is compiled and raised.
  void Run(const std::string& action) {
    plat::SetCurrentDir(dir);  // the music and audio modules enter their folders
    ShutDownEventSystem();
    InitNameTable();
    GameInfo.EventSystemOn = 1;
    Action(action);
      Raise("go");
  }
  // Incremented before use, so the scripts of one test are a1.txt, a2.txt and so on.
  int files = 0;
};

TEST_F(PresentationTest, ArgumentsGoToTheirFields) {
  // Each row gives the source text and the fields it must fill. For example, playsound with (100,
  // 50) 3 2 1 77 puts 100 in x, 3 in value, 2 in value2, 1 in kind and 77 in varZ, while playsound
  // with just a name leaves value2 at 1 and the others at 0.
  const struct {
    const char* action;
    int32_t code, arg1, value, value2, army, kind, varZ, x;
    const char* text;
  } cases[] = {
      {"showmessage me \"hi\" green blue", 1, 1, 0, 0, 0, 0, 0, 0, "hi"},
      {"playsound \"bang\" (100, 50) 3 2 1 77", 6, 0, 3, 2, 0, 1, 77, 100, "bang"},
      {"playsound \"bang\"", 6, 0, 0, 1, 0, 0, 0, 0, "bang"},
      {"addsoundorigin \"hum\" (10, 20) 4 300", 8, 0, 4, 0, 0, 0, 300, 10, "hum"},
      {"setsoundvolume \"hum\" 4 -20", 11, 0, 4, 0, 0, 0, -20, 0, "hum"},
      {"playmusic \"theme\" 1", 12, 0, 1, 0, 0, 0, 0, 0, "theme"},
      {"playmusic", 12, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"playtalkinghead 7", 13, 0, 7, 0, 0, 0, 0, 0, nullptr},
      {"setuilock 1", 76, 0, 1, 0, 0, 0, 0, 0, nullptr},
      {"clearscoresymbols tan", 90, 1, 0, 0, 0, 0, 0, 0, nullptr},
      {"setmissionobjective (300, 40) blue", 94, 0, 0, 0, 2, 0, 0, 300, nullptr},
      {"savegame \"autosave\"", 115, 0, 0, 0, 0, 0, 0, 0, "autosave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    const ThingToDo& a = Action(c.action);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.arg1, c.arg1);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(a.value2, c.value2);
    // Code 1 is showmessage, whose colours are checked separately after the loop.
    if (c.code != 1) {
      EXPECT_EQ(a.army, c.army);
    }
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.varZ, c.varZ);
    EXPECT_EQ(a.x, c.x);
    // A missing text is a null pointer, so both sides replace it with "-" before comparing;
    // building a string from null would be undefined.
    EXPECT_EQ(a.text ? std::string(a.text) : "-", c.text ? c.text : "-");
  }
  ShutDownEventSystem();
  const ThingToDo& m = Action("showmessage \"x\" green blue");
  EXPECT_EQ(m.army, 0);
  // A message can carry two colours: the first, green, goes to army as 0 and the second, blue, to
  // other as 2.
  EXPECT_EQ(m.other, 2);
}

TEST_F(PresentationTest, ActionsReachTheDashboardAndTheGame) {
  // The talking head belongs to the dashboard, so the dashboard must exist before the first action
  // that queues a clip.
  DashCreate();
  ASSERT_NE(Dashboard->talkingHead, nullptr);
  Run("playtalkinghead 7");
  EXPECT_EQ(Dashboard->talkingHead->queueCount, 1);
  EXPECT_EQ(Dashboard->talkingHead->queue[0], 7);
  Run("stoptalkinghead");
  EXPECT_EQ(Dashboard->talkingHead->queueCount, 0);
  Run("setmissionobjective (300, 40)");
  ASSERT_EQ(ObjectiveMarkers.count, 1);
  EXPECT_EQ(ObjectiveMarkers.entries[0].x, 300);
  EXPECT_EQ(ObjectiveMarkers.entries[0].y, 40);
  Run("removemissionobjective (300, 40)");
  EXPECT_EQ(ObjectiveMarkers.count, 0);
  Run("addmissionobjective (0, 40)");
  EXPECT_EQ(ObjectiveMarkers.count, 0) << "no point and no object marks nothing";
  // Score symbols go to the score box's queue of the colour's slot.
  Run("addscoresymbol blue flag");
  Run("addscoresymbol green king");
  Run("addscoresymbol green flag");
  Run("addscoresymbol grey king");
  // Blue is slot 2. Its single entry is the flag, kind 4, even though symbols were added to green
  // and grey in the meantime.
  ASSERT_EQ(ScoreIconCount(2), 1);
  EXPECT_EQ(ScoreIconKind(2, 0), 4);
  // Green held a king and then a flag. Removing the king moves the flag up to index 0, so removal
  // goes by kind and not by position.
  Run("removescoresymbol green king");
  ASSERT_EQ(ScoreIconCount(0), 1);
  EXPECT_EQ(ScoreIconKind(0, 0), 4);
  Run("clearscoresymbols grey");
  EXPECT_EQ(ScoreIconCount(3), 0);
  // Blue and green still hold a flag each at this point, so all four slots are emptied before
  // going on.
  for (int s = 0; s < 4; ++s) ClearScoreIcons(s);
  // An objective for another army is not the local player's.
  Run(LocalArmy == 0 ? "setmissionobjective (300, 40) tan" : "setmissionobjective (300, 40) green");
  // Green is army 0, so tan is the foreign colour when the local army is 0 and green is foreign
  // otherwise. The marker list was empty beforehand, so any entry would come from this action.
  EXPECT_EQ(ObjectiveMarkers.count, 0);
  DashFree();

  // The dashboard has been freed by now; the message box actions are judged by the text, bitmap
  // and menu state they leave in GameInfo.
  Run("showfailure \"You lost the grove\"");
  EXPECT_STREQ(GameInfo.MessageBoxText, "You lost the grove");
  EXPECT_STREQ(GameInfo.MessageBoxBitmap, "02_016_00_failure.bmp");
  EXPECT_EQ(GameInfo.MenuState, 32);
  Run("showpda \"Hold the pad\"");
  EXPECT_STREQ(GameInfo.MessageBoxBitmap, "02_017_00_hq.bmp");

  // Commas join several actions into one statement, so a single "go" runs all four.
  Run("setbriefing \"b2.txt\", setbriefvo \"b2.wav\", setstratmap \"m2.bmp\", setmissioninfo \"info2\"");
  EXPECT_STREQ(GameInfo.BriefingSound, "b2.txt");
  EXPECT_STREQ(GameInfo.BriefingVoice, "b2.wav");
  EXPECT_STREQ(GameInfo.StrategicMap, "m2.bmp");
  EXPECT_STREQ(MissionInfoName, "info2");
  // A text longer than its field is cut to it.
  Run("setstratmap \"" + std::string(100, 'q') + "\"");
  // The 100 letters do not fit, and the last byte of the field is kept for the terminator, which
  // makes the length one less than the field's size.
  EXPECT_EQ(std::strlen(GameInfo.StrategicMap), sizeof GameInfo.StrategicMap - 1);

  // The argument acts as a switch: 5 is stored as 1, not as 5.
  Run("setuilock 5");
  EXPECT_EQ(GameInfo.InputLock, 1);
  Run("setuilock 0");
  EXPECT_EQ(GameInfo.InputLock, 0);
  Run("stopusersave");
  EXPECT_EQ(SavingDisabled, 1);
}

TEST_F(PresentationTest, MessagesNameTheirPlayersOnlyInNetworkGames) {
  // Outside a network game the colour adds nothing to the text, which is shown exactly as written.
  Run("showmessage \"holds the pad\" green");
  EXPECT_EQ(Shown("holds the pad"), 1);
  Comm comm;
  // Players are looked up by colour number: green is 0 and blue is 2.
  std::strcpy(comm.players[0].name, "Ana");
  std::strcpy(comm.players[2].name, "Bo");
  Comm* old = gpComm;
  gpComm = &comm;
  GameInfo.NetworkMode = 1;
  Run("showmessage \"outflies\" green blue");
  Run("showmessage \"lands\" green");
  // The pointer leads to a local object, so it is restored before the checks and before that
  // object goes out of scope.
  gpComm = old;
  // With two colours the text goes between both names and gains a full stop; with one colour the
  // name is put in front and nothing is added at the end.
  EXPECT_EQ(Shown("Ana outflies Bo."), 1);
  EXPECT_EQ(Shown("Ana lands"), 1);
}

TEST_F(PresentationTest, VariablesAndPadsAreTraced) {
  ShutDownEventSystem();
  InitNameTable();
  // Compiled directly instead of through Action(), because the variable and the pad must be
  // declared ahead of the statement that traces them.
  Compile("VARIABLE v 12\nPAD gate 9 everything\nIF go THEN tracevar v, tracevar gate\nIF later THEN trace 0\n");
  // The name's value in the name table is the index into PadTable. A traced pad shows its active
  // field, here set to 1 by hand, while a traced variable shows its value.
  PadTable[NameTableAt(Index("gate"))->value].active = 1;
  Raise("go");
  EXPECT_EQ(Shown("v=12"), 1);
  EXPECT_EQ(Shown("gate=1"), 1);
  Compile("IF bad THEN tracevar nothing\n", "bad.txt");
  EXPECT_TRUE(ShownContaining("expected variable name in TRACEVAR but variable not declared"));
}

TEST_F(PresentationTest, ScriptMayEndWithAnActionWithoutArguments) {
  const struct {
    const char* action;
    // A code of 0 means that the row checks just that the statement compiles into one action.
    int32_t code;
  } kCases[] = {{"stopusersave", 117}, {"stopheatwave", 0}, {"playmusic", 12}, {"stoptalkinghead", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    // The console keeps the lines of earlier cases, so its length before compiling is the base for
    // seeing whether this one complained.
    const size_t lines = Console().size();
    Compile(std::string("IF go THEN ") + c.action, std::string(c.action) + ".txt");
    EXPECT_EQ(Console().size(), lines) << Console().back();
    ASSERT_TRUE(CompoundList);
    ASSERT_EQ(CompoundList->actionCount, 1);
    if (c.code) {
      EXPECT_EQ(CompoundList->actions[0].code, c.code);
    }
  }
  ShutDownEventSystem();
  InitNameTable();
  Compile("IF go THEN stopusersave");
  Raise("go");
  EXPECT_EQ(SavingDisabled, 1);
  // An action that needs an argument still may not close the script.
  Compile("IF go THEN playtalkinghead", "cut.txt");
  EXPECT_TRUE(ShownContaining("Unexpected end of script."));
}

TEST_F(PresentationTest, SavesStayInTheSaveFolderAndTheirBuffer) {
  Run("savegame \"autosave\"");
  EXPECT_STREQ(PendingSaveName, "autosave.sav");
  // Two names contain a path separator and the third has 61 letters, 65 with the extension added.
  for (const std::string& name : {std::string("../escape"), std::string("a/b"), std::string(61, 'n')}) {
    SCOPED_TRACE(name);
    // Emptied first, so that a refused name leaves an empty string and not the name accepted
    // earlier.
    PendingSaveName[0] = '\0';
    Run("savegame \"" + name + "\"");
    EXPECT_STREQ(PendingSaveName, "");
  }
}

TEST_F(PresentationTest, MusicStartsAndStops) {
  // The file is written under both folder layouts, so the name is found with or without a data
  // folder.
  for (const char* folder : {"/audio/music", "/data/audio/music"}) {
    plat::MakeDirectories(dir + folder);
    ASSERT_TRUE(testkit::WriteWav(dir + folder + "/theme.wav", 1, 11025, 16, testkit::Tone(11025, 1, 200, 440, 8000)));
  }
  ASSERT_EQ(InitAudio(), 1);
  plat::SetCurrentDir(dir);  // the audio start-up enters its own folder
  Run("playmusic \"theme.wav\" 1");
  EXPECT_STREQ(CurrentMusicName, "theme.wav");
  // Without a name the action stops the music, which shows as an empty current name.
  Run("playmusic");
  EXPECT_STREQ(CurrentMusicName, "");
  // Channels outside the seventeen script channels are passed over.
  Run("playsound \"bang\" 17, setsoundvolume \"bang\" -1 5, addsoundorigin \"bang\" (1, 1) 99 10");
  ShutdownAudio();
}

TEST_F(PresentationTest, SoundActionsActOnTheChannelTheyName) {
  for (const char* folder : {"/audio/scriptsfx", "/data/audio/scriptsfx", "/audio/voice", "/data/audio/voice"}) {
    plat::MakeDirectories(dir + folder);
    ASSERT_TRUE(testkit::WriteWav(dir + folder + "/hum.wav", 1, 11025, 16, testkit::Tone(11025, 1, 2000, 440, 8000)));
  }
  ASSERT_EQ(InitAudio(), 1);
  // The named item must exist before compiling, because the playitemsound statement refers to it
  // by name; its uid, 5000, is what the channel's emitter is compared with later.
  Item* t = NamedItem("t", 5000);
  t->X = 100;
  t->Y = 100;
  plat::SetCurrentDir(dir);
  // One event per action, so each can be raised alone on top of what the earlier ones left.
  // Channel 16 is the last valid one and 17 the first beyond it.
  ASSERT_EQ(Compile("IF play THEN playsound \"hum.wav\" 3 1 1\n"
                    "IF add THEN addsoundorigin \"hum.wav\" ( 200 , 120 ) 3 300\n"
                    "IF radius THEN setsoundradius \"hum.wav\" ( 200 , 120 ) 3 500\n"
                    "IF sub THEN subsoundorigin \"hum.wav\" ( 200 , 120 ) 3\n"
                    "IF volume THEN setsoundvolume \"hum.wav\" 3 -20\n"
                    "IF tracked THEN playitemsound \"hum.wav\" \"t\" 4\n"
                    "IF last THEN playsound \"hum.wav\" 16\n"
                    "IF beyond THEN playsound \"hum.wav\" 17, addsoundorigin \"hum.wav\" ( 1 , 1 ) 17 10, "
                    "setsoundvolume \"hum.wav\" 17 5, subsoundorigin \"hum.wav\" ( 1 , 1 ) 17\n"
                    "IF quiet THEN currentdebugitem \"t\", setglobalflag revealunitsonmap 1\n",
                    "sounds.txt"),
            1);
  ASSERT_TRUE(Console().empty()) << Console().front();
  // Returns a pointer into the channel's own list, or null when no origin has that x. Each check
  // looks it up afresh, because adding and removing origins may move the entries.
  auto origin = [](int channel, int x) -> const SoundOrigin* {
    for (const SoundOrigin& o : SoundChannels[channel].origins)
      if (o.x == x) return &o;
    return nullptr;
  };
  // Flattens every channel into one string of name, volume offset, emitter and each origin's x and
  // radius, so that two moments can be compared as whole vectors.
  auto snapshot = [] {
    std::vector<std::string> state;
    for (const SoundChannel& c : SoundChannels) {
      std::string s = c.name + " " + std::to_string(c.volumeOffset) + " " + std::to_string(c.emitter);
      for (const SoundOrigin& o : c.origins) s += " " + std::to_string(o.x) + "," + std::to_string(o.radius);
      state.push_back(s);
    }
    return state;
  };
  // The order matters: "add" creates the origin with radius 300, "radius" changes that same origin
  // to 500, and "sub" removes it again.
  const struct {
    const char* event;
    std::function<void()> check;
  } steps[] = {
      {"play", [] { EXPECT_EQ(SoundChannels[3].name, "hum.wav"); }},
      {"add", [&] { ASSERT_NE(origin(3, 200), nullptr); EXPECT_EQ(origin(3, 200)->y, 120); EXPECT_EQ(origin(3, 200)->radius, 300); }},
      {"radius", [&] { ASSERT_NE(origin(3, 200), nullptr); EXPECT_EQ(origin(3, 200)->radius, 500); }},
      {"sub", [&] { EXPECT_EQ(origin(3, 200), nullptr); }},
      {"volume", [] { EXPECT_EQ(SoundChannels[3].volumeOffset, -20); }},
      {"tracked", [] { EXPECT_EQ(SoundChannels[4].name, "hum.wav"); EXPECT_EQ(SoundChannels[4].emitter, 5000u); }},
      {"last", [] { EXPECT_EQ(SoundChannels[16].name, "hum.wav"); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.event);
    plat::SetCurrentDir(dir);
    Raise(step.event);
    step.check();
  }
  // A channel past the last, and the actions that do nothing, change nothing.
  for (const char* event : {"beyond", "quiet"}) {
    SCOPED_TRACE(event);
    // Taken after the steps above, when several channels hold sounds, so an unwanted change has
    // something to disturb.
    const std::vector<std::string> before = snapshot();
    DashMessagesShown().clear();
    plat::SetCurrentDir(dir);
    Raise(event);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(Console().empty());
  }
  ShutdownAudio();
}

TEST_F(PresentationTest, PicturesAndTheHeatWave) {
  testkit::BmpImage image;
  image.width = 24;
  image.height = 10;
  image.colours = testkit::StandardPalette();
  image.pixels.assign(24 * 10, testkit::StandardCube(4, 1, 0));
  const std::vector<uint8_t> mask(40 * 8, 1);
  for (const char* folder : {"", "/data"}) {
    ASSERT_TRUE(testkit::WriteFileBytes(dir + folder + "/bitmaps/note.bmp", testkit::WriteBmp(image)));
    ASSERT_TRUE(testkit::WriteFileBytes(dir + folder + "/heat.bmp", testkit::WriteMaskBmp(mask, 40, 8)));
  }
  // Action() compiles without raising the event, so this looks at the record while no picture has
  // been opened yet.
  const ThingToDo& show = Action("showbitmap \"note.bmp\"");
  EXPECT_EQ(show.code, 2);
  EXPECT_STREQ(show.text, "note.bmp");
  // A starting value other than 30, the state showbitmap sets, so that both a change and the lack
  // of one can be seen.
  GameInfo.MenuState = 44;
  Run("showbitmapnopause \"note.bmp\"");
  ASSERT_NE(ScriptPicture, nullptr);
  EXPECT_EQ(ScriptPicture->size.right, 24);
  EXPECT_EQ(GameInfo.MenuState, 44) << "the game goes on";
  Run("showbitmap \"note.bmp\"");
  ASSERT_NE(ScriptPicture, nullptr);
  EXPECT_EQ(GameInfo.MenuState, 30);
  EXPECT_EQ(GameInfo.ScreenRebuild, 1);
  Run("showbitmap \"missing.bmp\"");
  EXPECT_EQ(ScriptPicture, nullptr) << "the old picture goes, none comes";
  GameInfo.MenuState = 44;
  GameInfo.ScreenRebuild = 0;

  plat::SetCurrentDir(dir);  // the pictures' folder was entered
  // Action() does not reset anything itself, so the earlier statements and names are dropped here
  // by hand.
  ShutDownEventSystem();
  InitNameTable();
  const ThingToDo& heat = Action("startheatwave \"heat.bmp\" (300, 40)");
  EXPECT_EQ(heat.code, 110);
  EXPECT_STREQ(heat.text, "heat.bmp");
  EXPECT_EQ(heat.x, 300);
  Run("startheatwave \"heat.bmp\" (300, 40)");
  int widthBytes = 0, height = 0;
  EXPECT_NE(HeatWaveMask(&widthBytes, &height), nullptr);
  EXPECT_EQ(height, 8);
  EXPECT_EQ(widthBytes, 8);  // 40 bits, rows kept to four bytes
  Run("stopheatwave");
  // A null mask is how the end of the heat wave shows.
  EXPECT_EQ(HeatWaveMask(&widthBytes, &height), nullptr);
}

}  // namespace
