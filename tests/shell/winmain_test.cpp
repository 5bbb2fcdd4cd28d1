#include <gtest/gtest.h>

#include "net/comm.h"
#include "platform/messages.h"
#include "platform/vkeys.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "testkit/harness.h"

namespace {

void SendSystemKey(int active, uint32_t vk) {
  testkit::ResetGame();
  SetKeyboardLock(0);
  AppActive = active;
  plat::AppMsg m{WM_SYSKEYDOWN, vk, 0};
  KeyboardHookProc(&m);
}

TEST(KeyboardHook, WindowsKeysNeverReachTheGame) {
  testkit::ResetGame();
  SetKeyboardLock(0);
  AppActive = 1;
  for (uint32_t vk : {VK_LWIN, VK_RWIN, VK_APPS}) {
    plat::AppMsg m{WM_KEYDOWN, vk, 0};
    KeyboardHookProc(&m);
    EXPECT_EQ(m.message, WM_NULL);
  }
  plat::AppMsg other{WM_SYSKEYDOWN, VK_MENU, 0};
  KeyboardHookProc(&other);
  EXPECT_EQ(other.message, WM_NULL) << "other system keys are swallowed";
  plat::AppMsg plain{WM_KEYDOWN, 'A', 0};
  KeyboardHookProc(&plain);
  EXPECT_EQ(plain.message, WM_KEYDOWN);
}

TEST(KeyboardHookDeathTest, AltF4EndsWith244) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SendSystemKey(1, VK_F4), ::testing::ExitedWithCode(244), "");
}

TEST(KeyboardHookDeathTest, SystemKeyWhileInactiveEndsWith0) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SendSystemKey(0, VK_MENU), ::testing::ExitedWithCode(0), "");
}

TEST(WindowMessages, PlayerLeftForUnknownIdDoesNothing) {
  testkit::ResetGame();
  GameInfo.GameMode = kModeGame;
  GameInfo.MenuState = 44;
  GameInfo.PauseFlags = 0x10;
  gpComm->players[0].dpId = 55;
  for (int32_t id : {0, -1, 99}) {
    EXPECT_EQ(MainWndProc(0x46C, static_cast<uintptr_t>(static_cast<uint32_t>(id)), 0), 1);
    EXPECT_EQ(GameInfo.PauseFlags, 0x10u) << id;
  }
  // A known player's pause, silence and loading bits go with it.
  GameInfo.PauseFlags = 0x20810u | 0x8000u;
  MainWndProc(0x46C, 55, 0);
  EXPECT_EQ(GameInfo.PauseFlags, 0x8000u);
  gpComm->players[0] = CommPlayer{};
}

TEST(WindowMessages, MovieEndOutsideIntroRequestsModeAfterMovie) {
  testkit::ResetGame();
  GameInfo.GameMode = kModeMovie;
  GameInfo.ModeAfterMovie = kModeGame;
  MainWndProc(0x402, 0, 0);
  EXPECT_EQ(GameInfo.ModeChangeRequested, 1);
  EXPECT_EQ(GameInfo.NextGameMode, kModeGame);
}

TEST(WindowMessages, ActivationAndNetworkStart) {
  testkit::ResetGame();
  MainWndProc(WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(ActivatedThisPass, 1);
  MainWndProc(WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(AppActive, 1);
  EXPECT_EQ(MainWndProc(WM_SETCURSOR, 0, 0), 1);
  GameInfo.FrameCarryMs = 40;
  EXPECT_EQ(MainWndProc(0x46E, 0, 0), 1);
  EXPECT_EQ(GameInfo.FrameCarryMs, 0u);
}

}  // namespace

namespace {

TEST(ProcessorProbe, SpeedFlags) {
  struct Case {
    bool available;
    int family, mhz, fast, lowSpec;
  } cases[] = {
      {false, 6, 3000, 0, 0}, {true, 4, 0, 0, 1},   {true, 5, 133, 0, 1},
      {true, 5, 134, 1, 0},   {true, 6, 0, 1, 0},   {true, 0x10004, 500, 0, 1},
  };
  for (const Case& c : cases) {
    ApplyProcessorProbe(plat::CpuProbe{c.available, c.family, c.mhz});
    EXPECT_EQ(FastMachine, c.fast) << c.family << " " << c.mhz;
    EXPECT_EQ(LowSpecMachine, c.lowSpec) << c.family << " " << c.mhz;
  }
}

}  // namespace
