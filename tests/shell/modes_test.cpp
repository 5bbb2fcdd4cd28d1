/*
 * Drives the shell's modes one frame at a time through RunModeFrame and checks the GameInfo fields
 * it leaves. RequestMode only records the wish; the running mode tears down on its next frame, and
 * the new mode then starts with ModeFirstFrame set. The pause tests lean on the same flag, since
 * UnPauseGame picks a menu state only while it is set and only when the last pause bit goes.
 */
#include <gtest/gtest.h>

#include "platform/messages.h"
#include "shell/gameproc.h"
#include "testkit/harness.h"

namespace {

int CountMessages(uint32_t which) {
  int n = 0;
  plat::AppMsg m;
  // Emptying the queue also drops messages of other kinds, so a later call sees only what was
  // posted since.
  while (plat::PeekAppMessage(&m))
    if (m.message == which) ++n;
  return n;
}

TEST(Modes, RequestModeSwitchesOnTheNextFrame) {
  testkit::ResetGame();
  GameInfo.GameMode = kModeMenus;
  GameInfo.ModeFirstFrame = 1;
  RunModeFrame(0);
  EXPECT_EQ(GameInfo.MenuState, 1);
  RequestMode(kModeQuit);
  EXPECT_EQ(GameInfo.GameMode, kModeMenus);
  RunModeFrame(0);  // menus tear down and switch
  EXPECT_EQ(GameInfo.GameMode, kModeQuit);
  EXPECT_EQ(GameInfo.NextGameMode, -1);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
  EXPECT_EQ(GameInfo.ModeFirstFrame, 1);
  plat::MessagesReset();
  for (int i = 0; i < 3; ++i) RunModeFrame(0);
  EXPECT_EQ(CountMessages(WM_CLOSE), 1) << "the quit frame closes the window once";
}

TEST(Modes, FirstMenuScreenByNextMenuState) {
  // Requests 26, 15 and 19 are taken and leave 1 as the next state, while 21 is taken and stays.
  // With 0 or 44 the menus open on screen 1 and the request is left as it was.
  struct Case {
    int next;
    int state;
    int nextAfter;
  } cases[] = {{26, 26, 1}, {15, 15, 1}, {19, 19, 1}, {21, 21, 21}, {0, 1, 0}, {44, 1, 44}};
  for (const Case& c : cases) {
    testkit::ResetGame();
    GameInfo.GameMode = kModeMenus;
    GameInfo.ModeFirstFrame = 1;
    GameInfo.NextMenuState = c.next;
    RunModeFrame(0);
    EXPECT_EQ(GameInfo.MenuState, c.state) << c.next;
    EXPECT_EQ(GameInfo.NextMenuState, c.nextAfter) << c.next;
    EXPECT_EQ(GameInfo.ModeFirstFrame, 0);
    EXPECT_EQ(GameInfo.ScreenRebuild, 0) << "the screen was built in the same frame";
  }
}

TEST(Modes, MenuTransitionTakesNextMenuState) {
  testkit::ResetGame();
  GameInfo.GameMode = kModeMenus;
  GameInfo.ModeFirstFrame = 1;
  RunModeFrame(0);
  GameInfo.MenuTransition = 1;
  GameInfo.NextMenuState = 21;
  RunModeFrame(0);
  EXPECT_EQ(GameInfo.MenuState, 21);
  EXPECT_EQ(GameInfo.MenuTransition, 0);
}

TEST(Modes, UnPauseDuringFirstFrameEntersTheGame) {
  for (int network : {0, 1}) {
    testkit::ResetGame();
    GameInfo.NetworkMode = network;
    GameInfo.ModeFirstFrame = 1;
    EXPECT_EQ(PauseGame(kPauseStartWait | 0x10), kPauseStartWait | 0x10u);
    UnPauseGame(kPauseStartWait);
    EXPECT_EQ(GameInfo.MenuState, 0) << "another bit still holds the pause";
    UnPauseGame(0x10);
    EXPECT_EQ(GetPauseFlags(), 0u);
    EXPECT_EQ(GameInfo.MenuState, network ? 12 : 44);
  }
}

TEST(Modes, UnPauseOutsideFirstFrameKeepsState) {
  testkit::ResetGame();
  GameInfo.MenuState = 31;
  PauseGame(kPauseStartWait);
  UnPauseGame(kPauseStartWait);
  EXPECT_EQ(GameInfo.MenuState, 31);
}

}  // namespace
