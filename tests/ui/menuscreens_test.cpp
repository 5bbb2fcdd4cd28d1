/*
 * Checks which menu states get a screen, which GameInfo fields navigation sets, and how widgets
 * are moved onto a small display. The tests share CurrentScreen and GameInfo, so the game is reset
 * around each one, and the screen is destroyed before the display is torn down.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "shell/gameproc.h"
#include "shell/input.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/menuscreens.h"

namespace {

class MenuFrameworkTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    StartDisplay(640, 480);
    plat::TestClockSet(1000);
  }
  void TearDown() override {
    DestroyCurrentScreen();
    DisplayEnv::TearDown();
    testkit::ResetGame();
  }
};

// Every front-end and overlay state of this subsystem has a factory; the
// multiplayer ones are left to the multiplayer screen builder.
TEST_F(MenuFrameworkTest, EveryMenuStateHasItsFactory) {
  for (int state : {2, 3, 4, 5, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}) {
    EXPECT_TRUE(CreateScreenForMenuState(state)) << state;
    EXPECT_NE(CurrentScreen, nullptr) << state;
  }
  for (int state : {0, 6, 7, 9, 10, 11, 12, 13, 15, 17, 30, 44, 45}) EXPECT_FALSE(CreateScreenForMenuState(state));
}

TEST_F(MenuFrameworkTest, NavigationSetsTheStateWords) {
  GameInfo.MenuState = 3;
  MenuGoTo(4);
  EXPECT_EQ(GameInfo.NextMenuState, 4);
  EXPECT_EQ(GameInfo.MenuTransition, 1);
  EXPECT_EQ(GameInfo.MenuState, 3) << "the next menu frame takes the transition";
  // Clears what MenuGoTo set, so that a MenuTransition of 0 below is OverlayGoTo's own result.
  GameInfo = GameInfoRecord{};
  OverlayGoTo(33);
  EXPECT_EQ(GameInfo.MenuState, 33);
  EXPECT_EQ(GameInfo.ScreenRebuild, 1);
  EXPECT_EQ(GameInfo.MenuTransition, 0);
  OverlayClose();
  EXPECT_EQ(GameInfo.MenuTransition, 1);
}

// A layout drawn for 800 x 600 keeps on a 640 x 480 display.
TEST_F(MenuFrameworkTest, WidgetsThatRunOffASmallDisplayAreMovedOntoIt) {
  auto* screen = new UIScreen("", 1);
  // Lets TearDown destroy this screen through DestroyCurrentScreen.
  CurrentScreen = screen;
  UITextButton* inside = AddMenuButton(screen, 3, 460, 300, nullptr);
  UITextButton* below = AddMenuButton(screen, 3, 460, 448, nullptr);
  UILabel* wide = AddMenuLabel(screen, "x", 130, 558, 540, 42);
  FitScreenOnDisplay(screen);
  EXPECT_EQ(inside->y, 300);
  // The button is 33 high, so 448 + 33 = 481 runs one pixel over and y becomes 447.
  EXPECT_EQ(below->y, 480 - 33);
  // The label's right edge, 130 + 540 = 670, is 30 past the display, so x drops to 100.
  EXPECT_EQ(wide->x, 100);
  EXPECT_EQ(wide->y, 480 - 42);
  EXPECT_EQ(wide->rect.bottom, 480);
  EXPECT_EQ(wide->focusable, 0);
}

}  // namespace
