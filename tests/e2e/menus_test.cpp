// The front end driven as a player drives it: keys and clicks injected on
// the test backend, one step a pass of the real main loop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "shell/directdraw.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "shell/savegame.h"
#include "shell/winmain.h"
#include "testkit/harness.h"
#include "tests/e2e/harness.h"
#include "ui/UIText.h"
#include "ui/dashboard.h"
#include "ui/menuscreens.h"
#include "ui/pilotscreens.h"
#include "ui/savescreens.h"

namespace {

using e2e::MakeDemoTree;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string SaveMagic() { return std::string("\x66\x06\x66\x06", 4) + "rest"; }
std::string CarryMagic() { return std::string("\x68\x06\x66\x06", 4) + "rest"; }
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int ScanOf(char c) {
  static const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int starts[] = {0x02, 0x10, 0x1E, 0x2C};
  for (int r = 0; r < 4; ++r)
    if (const char* at = std::strchr(rows[r], c)) return starts[r] + static_cast<int>(at - rows[r]);
  return 0;
}

UITextButton* ButtonOf(int textId) {
  if (!CurrentScreen) return nullptr;
  for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
    if (auto* b = dynamic_cast<UITextButton*>(w); b && b->caption == UITextGet(textId)) return b;
  return nullptr;
}

template <class T>
T* ChildOf() {
  if (!CurrentScreen) return nullptr;
  for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
    if (auto* t = dynamic_cast<T*>(w)) return t;
  return nullptr;
}

// Whether a label of the current screen shows that text.
bool Says(const char* text) {
  for (UIWidget* w = CurrentScreen ? CurrentScreen->firstChild : nullptr; w; w = w->nextSibling)
    if (auto* l = dynamic_cast<UILabel*>(w); l && l->text && std::strcmp(l->text, text) == 0) return true;
  return false;
}

std::vector<std::string> ListRows() {
  std::vector<std::string> out;
  if (auto* box = ChildOf<UIListBox>(); box && box->list)
    for (int i = 0; i < box->list->count; ++i) out.push_back(box->list->rows[i].text);
  return out;
}

// A player's session: each step runs once a pass until it says it is done.
class Player {
 public:
  using Step = std::function<bool()>;
  void Then(Step s) { steps_.push_back(std::move(s)); }
  void Do(std::function<void()> f) {
    Then([f] {
      f();
      return true;
    });
  }
  // Waits for the screen of a state, built and settled.
  void Reach(int state) {
    Then([state] {
      return GameInfo.MenuState == state && CurrentScreen && !GameInfo.MenuTransition && !GameInfo.ScreenRebuild &&
             !GameInfo.ModeChangeRequested;
    });
  }
  void Key(int scan) {
    Do([scan] { plat::TestKeyDown(scan); });
    Do([scan] { plat::TestKeyUp(scan); });
  }
  void Type(const std::string& text) {
    for (char c : text) Key(ScanOf(c));
  }
  void Click(int textId) {
    Then([textId] {
      UITextButton* b = ButtonOf(textId);
      EXPECT_NE(b, nullptr) << "button " << textId << " in state " << GameInfo.MenuState;
      if (!b) return true;
      plat::TestMouseMove((b->rect.left + b->rect.right) / 2 - MouseState.pointerX,
                          (b->rect.top + b->rect.bottom) / 2 - MouseState.pointerY);
      return true;
    });
    Do([] { plat::TestMouseButton(0, true); });
    Do([] { plat::TestMouseButton(0, false); });
  }
  // A few passes with nothing pressed.
  void Idle(int passes) {
    for (int i = 0; i < passes; ++i) Do([] {});
  }

  // Runs the game until the steps are done (then closes it) or maxPasses.
  int Run(const std::string& root, const std::string& args = "-nointro", int maxPasses = 3000) {
    plat::SetCurrentDir(root);
    std::string runtime = testkit::MakeTempDir("run");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int passes = 0;
    bool closing = false;
    SetIdlePassHook([&] {
      plat::TestClockAdvance(33);
      if (closing) return;
      if (GameInfo.GameMode == kModeGame && (GameInfo.PauseFlags & kPauseStartWait)) {
        // The loading screen's prompt: a key, pressed and let go.
        if (!keyDown_) plat::TestKeyDown(plat::kScanSpace);
        else plat::TestKeyUp(plat::kScanSpace);
        keyDown_ = !keyDown_;
        return;
      }
      if (++passes > maxPasses || steps_.empty()) {
        closing = true;
        plat::PostAppMessage(WM_CLOSE);
        return;
      }
      if (steps_.front()()) steps_.pop_front();
    });
    const int code = WinMain(args.c_str());
    unsetenv("XDG_RUNTIME_DIR");
    SetIdlePassHook(nullptr);
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps left in state " << GameInfo.MenuState;
    return code;
  }

 private:
  std::deque<Step> steps_;
  bool keyDown_ = false;
};

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    root = MakeDemoTree("menus");
  }
  void TearDown() override { testkit::ResetGame(); }
  std::string root;
  Player player;
};

// The main menu opens with its pilots button focused; Up and Down move the
// focus, and the options and quit buttons do what they say.
TEST_F(Menus, MainMenuFocusAndButtons) {
  UIWidget* focusedAtStart = nullptr;
  UIWidget* afterUp = nullptr;
  UIWidget* afterDown = nullptr;
  player.Reach(1);
  player.Do([&] { focusedAtStart = CurrentScreen->focusedChild; });
  player.Idle(2);
  player.Do([] {
    if (const char* shot = std::getenv("SKYVANE_MENU_SHOT")) plat::WritePng(shot, plat::PresentedFrame());
  });
  player.Key(plat::kScanUp);
  player.Do([&] { afterUp = CurrentScreen->focusedChild; });
  player.Key(plat::kScanDown);
  player.Key(plat::kScanDown);
  player.Do([&] {
    afterDown = CurrentScreen->focusedChild;
    EXPECT_EQ(focusedAtStart, ButtonOf(34));
    EXPECT_EQ(afterUp, ButtonOf(33));
    EXPECT_EQ(afterDown, ButtonOf(35));
    EXPECT_EQ(ChildOf<UITextBox>()->focusable, 0);
  });
  // A value changed on the way and never saved is dropped when the main
  // menu opens again: it reads the options file.
  int32_t volumeAtStart = 0;
  player.Do([&] { volumeAtStart = GameInfo.EffectsVolume; });
  player.Click(36);
  player.Reach(21);
  player.Do([&] { GameInfo.EffectsVolume = volumeAtStart - 1234; });
  player.Key(plat::kScanEscape);
  player.Reach(1);
  player.Do([&] { EXPECT_EQ(GameInfo.EffectsVolume, volumeAtStart); });
  player.Click(37);
  player.Then([] { return GameInfo.GameMode == kModeQuit; });
  EXPECT_EQ(player.Run(root), 0);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
}

// A new player: no pilot yet, so Continue and Delete refuse; a new pilot is
// typed in and its campaign starts at once, at the campaign's second mission.
TEST_F(Menus, NewPilotStartsTheCampaign) {
  player.Reach(1);
  player.Key(plat::kScanEnter);  // the focused pilots button
  player.Reach(3);
  player.Do([] {
    EXPECT_TRUE(ListRows().empty());
    EXPECT_STREQ(GameInfo.PilotName, "");
  });
  player.Click(76);  // Continue without a pilot
  player.Click(41);  // Delete without a pilot
  player.Idle(3);
  player.Do([] { EXPECT_EQ(GameInfo.MenuState, 3); });
  player.Click(45);
  player.Reach(4);
  player.Do([] { EXPECT_FALSE(Says(kPilotNameEmptyText)); });
  player.Key(plat::kScanEnter);  // an empty name is refused, and why is said
  player.Idle(2);
  player.Do([] {
    EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
    EXPECT_TRUE(Says(kPilotNameEmptyText));
  });
  player.Type("ace7");
  player.Key(plat::kScanEnter);
  // Running, or showing the grove's briefing box over the mission.
  player.Then([] {
    return GameInfo.GameMode == kModeGame && (GameInfo.MenuState == 44 || GameInfo.MenuState == 32) &&
           !GameInfo.PauseFlags;
  });
  player.Do([&] {
    EXPECT_STREQ(GameInfo.PilotName, "ace7");
    EXPECT_EQ(GameInfo.MissionNumber, 2);
    EXPECT_EQ(GameInfo.StandaloneMission, 0);
    EXPECT_TRUE(plat::IsDirectory(root + "/save/ace7"));
  });
  EXPECT_EQ(player.Run(root), 0);
}

// The pilot list shows the save folder's pilot folders only; a name taken
// by any entry, in any letter case, is refused; deleting a pilot removes its
// saved games and carry-over files by their first bytes and touches nothing
// else, in its own folder or another's.
TEST_F(Menus, PilotListNamesAndDeletion) {
  const std::string save = root + "/save/";
  plat::MakeDirectories(save + "Bob");
  plat::MakeDirectories(save + "bobby");
  plat::MakeDirectories(save + ".hidden");
  plat::MakeDirectories(save + std::string(40, 'L'));
  WriteFile(save + "notafolder", "x");
  WriteFile(save + "Bob/first.sav", SaveMagic());
  WriteFile(save + "Bob/renamed.txt", SaveMagic());
  WriteFile(save + "Bob/squad.cof", CarryMagic());
  WriteFile(save + "Bob/notes.sav", "plain text");
  WriteFile(save + "bobby/keep.sav", SaveMagic());
  WriteFile(save + "Top.sav", SaveMagic());

  player.Reach(1);
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Do([] {
    std::vector<std::string> rows = ListRows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Bob", "bobby"}));
    EXPECT_STREQ(GameInfo.PilotName, ListRows()[0].c_str()) << "the first row is chosen";
  });
  player.Click(45);
  player.Reach(4);
  player.Type("notafolder");
  player.Key(plat::kScanEnter);
  player.Idle(2);
  player.Do([] {
    EXPECT_EQ(GameInfo.ModeChangeRequested, 0) << "a file of that name";
    EXPECT_TRUE(Says(kPilotNameTakenText));
  });
  player.Key(plat::kScanEscape);
  player.Reach(3);
  // Choose Bob with the keys: the list has the focus.
  player.Do([] {
    if (ListRows()[0] != "Bob") {
      plat::TestKeyDown(plat::kScanDown);
    }
  });
  player.Do([] { plat::TestKeyUp(plat::kScanDown); });
  player.Key(plat::kScanSpace);
  player.Do([] { EXPECT_STREQ(GameInfo.PilotName, "Bob"); });
  player.Click(41);
  player.Reach(28);
  player.Key(plat::kScanEnter);  // the OK button has the focus
  player.Reach(3);
  player.Do([] {
    // Its folder stays: a file that is no saved game is left in it.
    EXPECT_EQ(ListRows().size(), 2u);
  });
  EXPECT_EQ(player.Run(root), 0);
  EXPECT_FALSE(Exists(save + "Bob/first.sav"));
  EXPECT_FALSE(Exists(save + "Bob/renamed.txt")) << "a saved game by its first bytes";
  EXPECT_FALSE(Exists(save + "Bob/squad.cof"));
  EXPECT_TRUE(Exists(save + "Bob/notes.sav")) << "not a saved game";
  EXPECT_TRUE(Exists(save + "bobby/keep.sav"));
  EXPECT_TRUE(Exists(save + "Top.sav"));
  EXPECT_TRUE(Exists(save + "notafolder"));
}

TEST(PilotFolders, DeletingRemovesTheEmptiedFolderAndNothingOutsideIt) {
  testkit::ResetGame();
  const std::string root = testkit::MakeTempDir("pilotdel");
  plat::SetCurrentDir(root);
  InitBasePath();
  plat::MakeDirectories(root + "/save/Gone");
  WriteFile(root + "/save/Gone/a.sav", SaveMagic());
  WriteFile(root + "/save/kept.sav", SaveMagic());
  // "save\%s" and "Save\%s" are one folder; no name leaves the save folder.
  EXPECT_EQ(DeletePilotFolder("gone"), 1);
  EXPECT_FALSE(Exists(root + "/save/Gone"));
  for (const char* bad : {"", ".", "..", "../save", "a/b", "x\\y", "01234567890123456789012345678901"})
    EXPECT_EQ(DeletePilotFolder(bad), 0) << bad;
  EXPECT_TRUE(Exists(root + "/save/kept.sav"));
  EXPECT_FALSE(PilotFolderNameUsable(".hidden"));
  EXPECT_TRUE(PilotFolderNameUsable("0123456789012345678901234567890"));
  testkit::ResetGame();
}

// Without a save folder (a file stands in its way) the pilot screens say so
// and lead back.
TEST_F(Menus, NoSaveFolderShowsAMessageAndAWayBack) {
  std::filesystem::remove_all(root + "/save");
  WriteFile(root + "/save", "not a folder");
  player.Reach(1);
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Do([] {
    EXPECT_NE(ChildOf<UILabel>(), nullptr);
    EXPECT_STREQ(ChildOf<UILabel>()->text, kSaveFolderFailureText);
    EXPECT_EQ(CurrentScreen->focusedChild, ButtonOf(3));
  });
  player.Key(plat::kScanEnter);
  player.Reach(1);
  EXPECT_EQ(player.Run(root), 0);
}

// Opens an in-game screen as the in-game menu's buttons do.
void OpenOverlay(Player& p, int state) {
  p.Do([state] {
    GameInfo.MenuState = state;
    GameInfo.ScreenRebuild = 1;
  });
  p.Reach(state);
}

void ReachRunningMission(Player& p) {
  auto down = std::make_shared<bool>(false);
  p.Then([down] {
    // A message box at the mission's start (the grove's briefing) is read
    // and closed with Enter.
    if (GameInfo.GameMode == kModeGame && GameInfo.MenuState == 32 && CurrentScreen) {
      if (!*down) plat::TestKeyDown(plat::kScanEnter);
      else plat::TestKeyUp(plat::kScanEnter);
      *down = !*down;
      return false;
    }
    return GameInfo.GameMode == kModeGame && GameInfo.MenuState == 44 && !GameInfo.PauseFlags &&
           !GameInfo.ScreenRebuild && !CurrentScreen;
  });
}

// Back at the in-game menu (state 31); its Resume (Escape) lets the mission
// run again.
void ReachBackAtInGameMenu(Player& p) {
  p.Reach(31);
  p.Key(plat::kScanEscape);
  ReachRunningMission(p);
}

// The player's whole round: a new pilot flies the campaign's first mission,
// saves from the in-game screens (a new name, then over it after the
// confirmation), goes back to the main menu, picks the pilot and loads the
// save, and the mission goes on from it.
TEST_F(Menus, NewPilotSavesQuitsAndLoads) {
  uint32_t clockAtOpen = 0;
  plat::RgbFrame firstFrame;
  player.Reach(1);
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Click(45);
  player.Reach(4);
  player.Type("ace");
  player.Key(plat::kScanEnter);
  ReachRunningMission(player);
  player.Idle(20);
  OpenOverlay(player, 33);
  player.Do([&] {
    clockAtOpen = GameInfo.GameClockMs;
    // The mission's own autosave is the last save: its name is offered.
    EXPECT_EQ(ListRows(), std::vector<std::string>{"Grove Infestation_1"});
    EXPECT_STREQ(ChildOf<UIEditField>()->buffer, "Grove Infestation_1");
  });
  player.Idle(3);
  player.Do([&] { firstFrame = plat::PresentedFrame(); });
  player.Idle(10);
  player.Do([&] {
    // The game stands still behind the screen, and the screen is drawn over
    // the same picture each frame.
    EXPECT_EQ(GameInfo.GameClockMs, clockAtOpen);
    EXPECT_TRUE(plat::PresentedFrame().pixels == firstFrame.pixels);
  });
  for (int i = 0; i < 19; ++i) player.Key(0x0E);  // Backspace
  player.Type("first");
  player.Do([] {
    if (const char* shot = std::getenv("SKYVANE_SAVE_SHOT")) plat::WritePng(shot, plat::PresentedFrame());
  });
  player.Key(plat::kScanEnter);
  ReachRunningMission(player);
  player.Do([&] {
    EXPECT_TRUE(Exists(root + "/save/ace/first.sav"));
    EXPECT_STREQ(GameInfo.LastSaveName, "first.sav");
    EXPECT_GT(GameInfo.GameClockMs, clockAtOpen);
  });
  player.Idle(10);
  // Saving under the same name asks first; Escape leads back to the save
  // screen, OK writes.
  OpenOverlay(player, 33);
  player.Do([] {
    std::vector<std::string> rows = ListRows();
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[ChildOf<UIListBox>()->selected], "first") << "the last save is preselected";
    EXPECT_STREQ(ChildOf<UIEditField>()->buffer, "first");
  });
  player.Key(plat::kScanEnter);
  player.Reach(39);
  player.Do([] {
    EXPECT_STREQ(ChosenSaveName, "first.sav");
    EXPECT_TRUE(Says((std::string(UITextGet(62)) + "first?").c_str())) << "the save as listed, and a question";
  });
  player.Key(plat::kScanEscape);
  player.Reach(33);
  player.Do([] { EXPECT_STREQ(ChosenSaveName, ""); });
  player.Key(plat::kScanEnter);
  player.Reach(39);
  player.Key(plat::kScanEnter);
  ReachRunningMission(player);
  // A save that cannot be written says so and keeps the screen.
  OpenOverlay(player, 33);
  player.Do([] { SavingDisabled = 1; });
  player.Type("x");
  player.Key(plat::kScanEnter);
  player.Idle(2);
  player.Do([&] {
    EXPECT_EQ(GameInfo.MenuState, 33);
    EXPECT_FALSE(Exists(root + "/save/ace/firstx.sav"));
    EXPECT_STREQ(GameInfo.LastSaveName, "first.sav");
    bool said = false;
    for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
      if (auto* l = dynamic_cast<UILabel*>(w); l && l->text == std::string(kSaveFailureText)) said = true;
    EXPECT_TRUE(said);
    SavingDisabled = 0;
  });
  // The save screen's Delete asks about the named save; Back returns.
  player.Click(41);
  player.Reach(38);
  player.Do([] { EXPECT_STREQ(ChosenSaveName, "firstx.sav"); });
  player.Key(plat::kScanEscape);
  player.Reach(33);
  player.Do([] { EXPECT_STREQ(ChosenSaveName, ""); });
  player.Key(plat::kScanEscape);
  ReachBackAtInGameMenu(player);
  // The load list: Delete asks, Escape keeps the file.
  OpenOverlay(player, 34);
  player.Do([] { EXPECT_EQ(ListRows().size(), 2u); });
  player.Click(41);
  player.Reach(37);
  player.Key(plat::kScanEscape);
  player.Reach(34);
  // Load: the running mission gives way to the chosen save.
  player.Click(40);
  player.Then([] { return GameInfo.ModeChangeRequested || GameInfo.GameMode != kModeGame; });
  ReachRunningMission(player);
  player.Do([] {
    EXPECT_STREQ(GameInfo.LastSaveName, "first.sav");
    EXPECT_EQ(GameInfo.ResumeFromSave, 0);
  });
  OpenOverlay(player, 34);
  player.Key(plat::kScanEscape);
  ReachBackAtInGameMenu(player);
  // Leaving the mission for the main menu (the in-game menu's quit).
  player.Do([] { RequestMode(kModeMenus); });
  player.Reach(1);
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Do([] { EXPECT_EQ(ListRows(), std::vector<std::string>{"ace"}); });
  player.Key(plat::kScanEnter);  // the list's chosen row: Continue
  player.Reach(2);
  player.Do([] {
    UIListBox* box = ChildOf<UIListBox>();
    EXPECT_EQ(ListRows().size(), 2u);
    EXPECT_STREQ(box->list->rows[box->selected].text, "first");
  });
  player.Key(plat::kScanEnter);  // the list's chosen row: Load
  ReachRunningMission(player);
  player.Do([] {
    EXPECT_STREQ(GameInfo.PilotName, "ace");
    EXPECT_EQ(GameInfo.MissionNumber, 2);
    EXPECT_STREQ(GameInfo.LastSaveName, "first.sav");
  });
  player.Idle(5);
  EXPECT_EQ(player.Run(root), 0);
  EXPECT_TRUE(plat::RecordedBoxes().empty());
}

// A saved game written by an earlier build (version word 10 or 11) is
// refused at its header; the mission starts afresh, and its console tells
// the player why his save was not loaded.
TEST_F(Menus, ASaveOfAnotherVersionIsRefusedAndThePlayerIsTold) {
  auto consoleText = [] {
    std::string all;
    for (int i = 0; Console && i < Console->lineCount; ++i) {
      const char* line = Console->lines[i];
      all += std::string(line[0] == '^' && line[1] ? line + 2 : line) + " ";
    }
    return all;
  };
  player.Reach(1);
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Click(45);
  player.Reach(4);
  player.Type("old");
  player.Key(plat::kScanEnter);
  ReachRunningMission(player);
  player.Idle(5);
  for (uint32_t version : {10u, 11u}) {
    player.Do([&, version] {
      // The mission's autosave, as an earlier build wrote it.
      const std::string path = root + "/save/old/Grove Infestation_1.sav";
      std::string bytes;
      {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      ASSERT_GT(bytes.size(), 8u);
      bytes[4] = static_cast<char>(version);
      WriteFile(path, bytes);
      if (version == 10u) {
        EXPECT_EQ(consoleText().find("another version"), std::string::npos);
      }
    });
    OpenOverlay(player, 34);
    player.Do([] { EXPECT_EQ(ListRows(), std::vector<std::string>{"Grove Infestation_1"}); });
    player.Click(40);
    player.Then([] { return GameInfo.ModeChangeRequested || GameInfo.GameMode != kModeGame; });
    ReachRunningMission(player);
    player.Do([&] {
      EXPECT_EQ(GameInfo.MissionNumber, 2);
      EXPECT_EQ(GameInfo.ResumeFromSave, 0);
      EXPECT_NE(consoleText().find("The saved game Grove Infestation_1 is of another version and was not loaded."),
                std::string::npos)
          << consoleText();
    });
    player.Idle(3);
  }
  EXPECT_EQ(player.Run(root), 0);
}

// The front-end list deletes a pilot's save after its confirmation, and
// only a saved game.
TEST_F(Menus, CampaignLoadDeletesOnlySavedGames) {
  plat::MakeDirectories(root + "/save/Bob");
  WriteFile(root + "/save/Bob/one.sav", SaveMagic());
  WriteFile(root + "/save/Bob/Two.SAV", SaveMagic());
  WriteFile(root + "/save/Bob/text.sav", "plain");
  WriteFile(root + "/save/Bob/" + std::string(60, 'n') + ".sav", SaveMagic());
  player.Reach(1);
  player.Do([] { std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "two.sav"); });
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Key(plat::kScanEnter);
  player.Reach(2);
  player.Do([] {
    std::vector<std::string> rows = ListRows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Two", "one", "text"})) << "a name too long for the buffer is left out";
    UIListBox* box = ChildOf<UIListBox>();
    EXPECT_STREQ(box->list->rows[box->selected].text, "Two") << "the last save, in any letter case";
  });
  player.Click(41);
  player.Reach(29);
  player.Idle(2);
  player.Do([] {
    // Each label lies on one ground: no edge of the backdrop's panel runs
    // through it.
    plat::RgbFrame frame;
    ASSERT_TRUE(plat::CaptureFrame(&frame));
    int labels = 0;
    for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling) {
      auto* l = dynamic_cast<UILabel*>(w);
      if (!l) continue;
      ++labels;
      const Rect& r = l->rect;
      const uint32_t ground = frame.pixels[static_cast<size_t>(r.top) * frame.width + r.left];
      for (int y = r.top; y < r.bottom; ++y)
        for (int x : {r.left, r.right - 1})
          EXPECT_EQ(frame.pixels[static_cast<size_t>(y) * frame.width + x], ground) << l->text << " at " << x << "," << y;
    }
    EXPECT_EQ(labels, 2);
  });
  player.Key(plat::kScanEnter);
  player.Reach(2);
  player.Do([] { EXPECT_EQ(ListRows().size(), 2u); });
  EXPECT_EQ(player.Run(root), 0);
  EXPECT_FALSE(Exists(root + "/save/Bob/Two.SAV"));
  EXPECT_TRUE(Exists(root + "/save/Bob/one.sav"));
}

// Every front-end screen of the pilots and saved games keeps on a 640 x 480
// display.
TEST_F(Menus, SmallDisplayKeepsEveryWidgetOnScreen) {
  plat::MakeDirectories(root + "/save/Bob");
  auto onScreen = [] {
    for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling) {
      EXPECT_GE(w->rect.left, 0) << GameInfo.MenuState;
      EXPECT_GE(w->rect.top, 0) << GameInfo.MenuState;
      EXPECT_LE(w->rect.right, 640) << GameInfo.MenuState;
      EXPECT_LE(w->rect.bottom, 480) << GameInfo.MenuState;
    }
  };
  player.Reach(1);
  player.Do(onScreen);
  player.Key(plat::kScanEnter);
  player.Reach(3);
  player.Do(onScreen);
  player.Click(41);
  player.Reach(28);
  player.Do(onScreen);
  player.Key(plat::kScanEscape);
  player.Reach(3);
  player.Click(76);
  player.Reach(2);
  player.Do(onScreen);
  player.Key(plat::kScanEscape);
  player.Reach(1);
  EXPECT_EQ(player.Run(root, "-nointro -640"), 0);
}

}  // namespace
