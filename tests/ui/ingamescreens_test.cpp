/*
 * Runs the screens that open over a game, and the mission-failed screen, by opening them by state
 * number and tapping keys. Results are read from GameInfo: MenuState tells where a button leads,
 * while NextGameMode and ModeChangeRequested tell of a mode change. A closed overlay leaves
 * CurrentScreen null, so the tests check that pointer before they use a screen again. Several
 * globals, such as ConfirmQuitForm, SavingDisabled and CharHandler, steer or are changed by a
 * screen, and the tests set or restore them around each Open.
 */
#include <cstring>
#include <vector>

#include "net/comm.h"
#include "shell/level.h"
#include "shell/savegame.h"
#include "testkit/bitmaps.h"
#include "tests/ui/screens_fixture.h"

namespace {

class InGameScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    GameInfo.GameMode = kModeGame;
    GameInfo.MenuState = 44;
  }
  void TearDown() override {
    SavingDisabled = 0;
    ScreensTest::TearDown();
  }
  // Lists the y of every direct child, not only of buttons, so the comparisons also fail when an
  // extra widget turns up.
  static std::vector<int> ButtonRows() {
    std::vector<int> ys;
    for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling) ys.push_back(w->y);
    return ys;
  }
};

// Gives CharHandler a known address that is not null, so the tests can see it taken away and put
// back.
void TypeNothing(int, int, int) {}

TEST_F(InGameScreensTest, InGameMenuOffersWhatTheGameAllows) {
  Open(31);
  EXPECT_EQ(ButtonRows(), (std::vector<int>{70, 112, 154, 196, 238, 280}));
  SavingDisabled = 1;
  Open(31);
  // The rows are 42 apart from 70 on, and the list gets shorter at the bottom: the buttons that
  // remain close up and leave no gap.
  EXPECT_EQ(ButtonRows(), (std::vector<int>{70, 112, 154, 196, 238}));
  SavingDisabled = 0;
  GameInfo.NetworkMode = 1;
  Open(31);
  EXPECT_EQ(ButtonRows(), (std::vector<int>{70, 112, 154, 196}));
  // Undone first, so that the four rows below come from StandaloneMission alone.
  GameInfo.NetworkMode = 0;
  GameInfo.StandaloneMission = 1;
  Open(31);
  EXPECT_EQ(ButtonRows(), (std::vector<int>{70, 112, 154, 196}));
}

// Each button by keys; Resume and Escape close the overlay; the console's
// typing hook is off while the menu is up.
TEST_F(InGameScreensTest, InGameMenuButtonsAndKeys) {
  // Entry i is the menu state reached by the button i steps below the first. 44 is the plain game
  // view, which is why that case alone leaves no screen.
  const int targets[6] = {44, 33, 34, 36, 35, 41};
  for (int i = 0; i < 6; ++i) {
    CharHandler = TypeNothing;
    GameInfo.MenuState = 31;
    Open(31);
    EXPECT_EQ(CharHandler, nullptr);
    Taps(plat::kScanDown, i);
    Tap(plat::kScanEnter);
    EXPECT_EQ(GameInfo.MenuState, targets[i]) << i;
    if (i == 0) {
      EXPECT_EQ(CurrentScreen, nullptr);
    }
    // The other five buttons only change MenuState here and leave the menu standing. Destroying it
    // is what gives CharHandler back; after Resume the screen is already gone and the call must
    // cope with that.
    DestroyCurrentScreen();
    EXPECT_EQ(CharHandler, TypeNothing);
  }
  Open(31);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 44);
  EXPECT_EQ(CurrentScreen, nullptr);
  CharHandler = nullptr;
}

// OK on the quit form: the screen's own Update destroys it and the mode
// changes; run under the address sanitizer this catches any use after.
TEST_F(InGameScreensTest, ConfirmedQuitDestroysTheScreenInItsUpdate) {
  for (int lobby : {0, 1}) {
    gpComm->lobbyLaunch = lobby;
    Open(41);
    Tap(plat::kScanEnter);
    EXPECT_EQ(CurrentScreen, nullptr);
    EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
    // Started from a lobby, a confirmed quit ends the program's run; otherwise it goes back to the
    // menus.
    EXPECT_EQ(GameInfo.NextGameMode, lobby ? kModeQuit : kModeMenus);
    GameInfo.ModeChangeRequested = 0;
  }
  gpComm->lobbyLaunch = 0;

  // Not the current screen: it is left to its owner.
  auto* loose = new ConfirmQuitScreen("", 0);
  loose->leaveConfirmed = 1;
  loose->Update();
  EXPECT_EQ(loose->leaveConfirmed, 0);
  loose->Destroy(1);
  GameInfo.ModeChangeRequested = 0;

  Open(41);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);  // Back
  EXPECT_EQ(GameInfo.MenuState, 31);
}

TEST_F(InGameScreensTest, RestartFormBackAndEscapeDiffer) {
  // ConfirmQuitForm is read when the screen opens and goes back to 1 afterwards, so it has to be
  // set to 0 again before each opening that should show the restart form.
  ConfirmQuitForm = 0;
  Open(41);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 31);
  EXPECT_EQ(ConfirmQuitForm, 1) << "the next confirmation is the quit form";
  ConfirmQuitForm = 0;
  Open(41);
  EXPECT_EQ(Screen<ConfirmQuitScreen>()->quitForm, 0);
  Tap(plat::kScanDown);
  Tap(plat::kScanEnter);
  // Back returns to the load list, state 34, while Escape above goes to the in-game menu, state
  // 31.
  EXPECT_EQ(GameInfo.MenuState, 34);
  // Restart without a mission 2 does nothing more.
  ConfirmQuitForm = 0;
  Open(41);
  Tap(plat::kScanEnter);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
  EXPECT_NE(CurrentScreen, nullptr);
}

// The load list's Restart asks in the restart form; the form after it is
// the quit form again.
TEST_F(InGameScreensTest, LoadListRestartOpensTheRestartForm) {
  Open(34);
  // Load, Delete, Restart, Back: the third button.
  UIWidget* restart = nullptr;
  int buttons = 0;
  for (UIWidget* w = CurrentScreen->firstChild; w; w = w->nextSibling)
    if (dynamic_cast<UITextButton*>(w) && ++buttons == 3) restart = w;
  ASSERT_NE(restart, nullptr);
  restart->onActivate(restart);
  // Activating the button only asks for the change; the confirmation is looked for after a frame
  // has run.
  Frame();
  ASSERT_NE(Screen<ConfirmQuitScreen>(), nullptr);
  EXPECT_EQ(Screen<ConfirmQuitScreen>()->quitForm, 0);
  Tap(plat::kScanEscape);
  Open(41);
  EXPECT_EQ(Screen<ConfirmQuitScreen>()->quitForm, 1);
}

TEST_F(InGameScreensTest, MissionFailedStartsOnMainMenuAndContinueRetries) {
  GameInfo.GameMode = kModeMenus;
  Open(26);
  Tap(plat::kScanEnter);
  EXPECT_EQ(GameInfo.MenuState, 1);
  for (const char* save : {"", "mission2.sav"}) {
    std::snprintf(GameInfo.LastSaveName, sizeof GameInfo.LastSaveName, "%s", save);
    GameInfo.ResumeFromSave = 0;
    // Starts at 3 so that the two ways differ visibly: with a save name the part stays 3 and the
    // save is resumed, without one the mission starts over at part 1.
    GameInfo.MissionPart = 3;
    MissionRetryFlag = 0;
    Open(26);
    // The focus opens on Main Menu, as the Enter above shows, and Continue is one step up from it.
    Tap(plat::kScanUp);
    Tap(plat::kScanEnter);
    EXPECT_EQ(GameInfo.NextGameMode, kModeGame);
    EXPECT_EQ(GameInfo.ResumeFromSave, save[0] ? 1 : 0);
    EXPECT_EQ(GameInfo.MissionPart, save[0] ? 3 : 1);
    EXPECT_EQ(MissionRetryFlag, 1);
    GameInfo.ModeChangeRequested = 0;
  }
  Open(26);
  Tap(plat::kScanEscape);
  EXPECT_EQ(GameInfo.MenuState, 1);
}

// Escape does not close the message box; OK does and clears the start wait.
TEST_F(InGameScreensTest, MessageBoxClosesOnlyThroughOk) {
  // The whole field is filled with no closing zero, so the screen must stop reading at the size of
  // the field.
  std::memset(GameInfo.MessageBoxText, 'x', sizeof GameInfo.MessageBoxText);  // no terminator
  GameInfo.PauseFlags = kPauseStartWait;
  Open(32);
  Tap(plat::kScanEscape);
  EXPECT_NE(CurrentScreen, nullptr);
  Tap(plat::kScanEnter);
  EXPECT_EQ(CurrentScreen, nullptr);
  EXPECT_EQ(GameInfo.PauseFlags & kPauseStartWait, 0u);
}

// The widgets sit on the message picture, which is centred on the display.
TEST_F(InGameScreensTest, MessageBoxLaysItsWidgetsOnThePicture) {
  testkit::BmpImage picture;
  picture.width = 420;
  picture.height = 200;
  picture.colours = testkit::StandardPalette();
  picture.pixels.assign(420 * 200, 7);
  // The picture has to be in place before Open, as the widgets are placed from its size.
  root.Put("screens/note.bmp", testkit::WriteBmp(picture));
  std::snprintf(GameInfo.MessageBoxBitmap, sizeof GameInfo.MessageBoxBitmap, "note.bmp");
  std::snprintf(GameInfo.MessageBoxText, sizeof GameInfo.MessageBoxText, "Bring the crate home");
  Open(32);
  auto* box = Screen<MessageBoxScreen>();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->image, nullptr);
  // On 800 x 600 the corner of the 420 x 200 picture is at 190, 200, which puts the OK button at
  // 519, 256.
  const int ox = (800 - 420) / 2, oy = (600 - 200) / 2;
  EXPECT_EQ(box->okButton->rect.left, ox + 329);
  EXPECT_EQ(box->okButton->rect.top, oy + 56);
  EXPECT_EQ(box->text->rect.left, ox + 40);
  EXPECT_EQ(box->lamp->rect.top, oy + 149);
  EXPECT_EQ(box->text->lamp, box->lamp);
  EXPECT_EQ(Focused(), box->okButton);
}

// At 640 x 480 every screen's widgets stay on the display.
class SmallDisplayTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The base SetUp has already started a display, so it is taken down in order before the
    // smaller one starts.
    DirectDrawReset();
    plat::Shutdown();
    StartDisplay(640, 480);
  }
};

// Checks all widgets below w but not w itself, going down through their children. Right and bottom
// may equal 640 and 480, as they are the edges just past the widget.
void ExpectOnScreen(const UIWidget* w, int state) {
  for (const UIWidget* c = w->firstChild; c; c = c->nextSibling) {
    EXPECT_GE(c->rect.left, 0) << state;
    EXPECT_GE(c->rect.top, 0) << state;
    EXPECT_LE(c->rect.right, 640) << state << " x " << c->x;
    EXPECT_LE(c->rect.bottom, 480) << state << " y " << c->y;
    ExpectOnScreen(c, state);
  }
}

TEST_F(SmallDisplayTest, LayoutsStayOnTheDisplay) {
  GameInfo.CinematicsSeen = 6;
  for (int state : {19, 20, 21, 22, 23, 24, 26, 27, 31, 32, 40, 41}) {
    // States from 31 up are opened over a game and the lower ones from the menus, so the mode is
    // set to match before each Open.
    GameInfo.GameMode = state >= 31 ? kModeGame : kModeMenus;
    Open(state);
    CurrentScreen->Update();
    ExpectOnScreen(CurrentScreen, state);
  }
  // With 6 seen, all movie slots had the wide form. With none seen, five of the six take the
  // narrow form, so the second pass covers the other layout.
  GameInfo.CinematicsSeen = 0;
  Open(19);
  CurrentScreen->Update();
  ExpectOnScreen(CurrentScreen, 19);
}

}  // namespace
