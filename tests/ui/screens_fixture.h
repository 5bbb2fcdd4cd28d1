/*
 * Plays the part of the main loop for tests of menu and in-game screens. Open sets the menu state
 * and builds its screen; Tap and Taps then turn scan codes into frames. Frame moves the test
 * clock, runs the current screen and obeys the GameInfo words that screen left behind, destroying
 * or rebuilding it. Tests read the outcome through Focused, Screen and GameInfo.
 */
#pragma once
// Screens driven as the menu and overlay frames drive them: input read, the
// current screen updated and drawn, and the state words acted on.
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/sprite.h"
#include "net/comm.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "ui/UICompound.h"
#include "ui/controlscreen.h"
#include "ui/infoscreens.h"
#include "ui/ingamescreens.h"
#include "ui/keybind.h"
#include "ui/optionscreens.h"
#include "ui/options.h"
#include "ui/menuscreens.h"
#include "ui/uiscreen_vorn.h"

class ScreensTest : public DisplayEnv {
 protected:
  void SetUp() override {
    testkit::ResetGame();
    OptionsReset();
    KeyBindReset();
    WidgetSwitchesReset();
    InGameScreensReset();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    DisplayEnv::SetUp();
    plat::TestClockSet(1000);
    ASSERT_EQ(InitDirectInput(), 1);
    InputPoll();
    GameInfo.GameMode = kModeMenus;
  }
  void TearDown() override {
    // The screen goes first, while the input, sprites and display it was built on still exist.
    DestroyCurrentScreen();
    ShutdownDirectInput();
    InputStateReset();
    FreeAllSprites();
    DisplayEnv::TearDown();
    OptionsReset();
    KeyBindReset();
    WidgetSwitchesReset();
    InGameScreensReset();
    testkit::ResetGame();
  }

  // The factory of the state, as the menu and game-mode frames call it.
  static void Build(int state) {
    DestroyCurrentScreen();
    if (!CreateScreenForMenuState(state)) OpenMpScreen();
  }
  void Open(int state) {
    GameInfo.MenuState = state;
    // Drops requests left by an earlier screen, which the next Frame would otherwise act on.
    GameInfo.MenuTransition = GameInfo.ScreenRebuild = 0;
    Build(state);
    ASSERT_NE(CurrentScreen, nullptr) << state;
  }
  // One frame: input, the screen's Update and Draw, then the state words.
  void Frame() {
    plat::TestClockAdvance(33);
    InputPoll();
    SetDrawSurface(BackBuffer);
    if (CurrentScreen) CurrentScreen->Update();
    // Tested again because Update may have destroyed the screen.
    if (CurrentScreen) CurrentScreen->Draw(&CurrentScreen->rect);
    UnlockSurface();
    // The state words stay as the screen left them, so a test can read them.
    if (GameInfo.ModeChangeRequested) return;
    if (GameInfo.GameMode == kModeGame) {
      if (GameInfo.MenuTransition) {
        // In game a transition only closes the screen: NextMenuState is not read and a pending
        // rebuild is dropped.
        DestroyCurrentScreen();
        GameInfo.MenuState = 44;
        GameInfo.MenuTransition = 0;
        GameInfo.ScreenRebuild = 0;
      } else if (GameInfo.ScreenRebuild) {
        Build(GameInfo.MenuState);
        GameInfo.ScreenRebuild = 0;
      }
    } else if (GameInfo.MenuTransition) {
      // Cleared before Build, so a transition requested while the new screen is built survives to
      // the next frame.
      GameInfo.MenuTransition = 0;
      GameInfo.MenuState = GameInfo.NextMenuState;
      Build(GameInfo.MenuState);
    }
  }
  void Tap(int scan) {
    plat::TestKeyDown(scan);
    Frame();
    plat::TestKeyUp(scan);
    Frame();
  }
  void Taps(int scan, int times) {
    for (int i = 0; i < times; ++i) Tap(scan);
  }
  static UIWidget* Focused() { return CurrentScreen ? CurrentScreen->focusedChild : nullptr; }
  template <class T>
  static T* Screen() {
    return dynamic_cast<T*>(CurrentScreen);
  }

  testkit::ScratchDataDir root;
};
