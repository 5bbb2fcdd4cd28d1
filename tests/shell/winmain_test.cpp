/*
 * Feeds hand-made messages straight to the keyboard hook and the window procedure, and processor
 * probe results to the speed check, then reads back the globals they change. Those globals outlast
 * a test, so the keyboard and window tests call ResetGame before setting the few fields they need.
 * The cases that end the program run in a child process, where the exit code is the result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "net/comm.h"
#include "net/mpresult.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/vkeys.h"
#include "shell/ExtnText.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameproc.h"
#include "shell/winmain.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "testkit/texttables.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Does the whole set-up itself because it runs inside the death test's child. The reset comes
// before AppActive is set, so that it cannot overwrite the value under test.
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
  // The same key ends the program while AppActive is 0; here, with AppActive at 1, it is only
  // turned into WM_NULL.
  plat::AppMsg other{WM_SYSKEYDOWN, VK_MENU, 0};
  KeyboardHookProc(&other);
  EXPECT_EQ(other.message, WM_NULL) << "other system keys are swallowed";
  plat::AppMsg plain{WM_KEYDOWN, 'A', 0};
  KeyboardHookProc(&plain);
  EXPECT_EQ(plain.message, WM_KEYDOWN);
}

TEST(KeyboardHookDeathTest, AltF4EndsWith244) {
  // The threadsafe style starts the test binary afresh for the child instead of going on from a
  // bare fork, so threads of the parent cannot upset it.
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
  // No player holds these ids. The cast through uint32_t keeps -1 at 0xFFFFFFFF; cast directly, it
  // would be sign-extended on a 64-bit build.
  for (int32_t id : {0, -1, 99}) {
    EXPECT_EQ(MainWndProc(0x46C, static_cast<uintptr_t>(static_cast<uint32_t>(id)), 0), 1);
    EXPECT_EQ(GameInfo.PauseFlags, 0x10u) << id;
  }
  // A known player's pause, silence and loading bits go with it.
  GameInfo.PauseFlags = 0x20810u | 0x8000u;
  // Id 55 sits in slot 0, so bits 0x10, 0x800 and 0x20000 are cleared, while 0x8000 is none of his
  // and has to survive.
  MainWndProc(0x46C, 55, 0);
  EXPECT_EQ(GameInfo.PauseFlags, 0x8000u);
  gpComm->players[0] = CommPlayer{};
}

// Players who leave while the result screen shows, the host first, leave a
// finished game: its result stays on the screen, its log keeps the one
// block it got, and the screen still names the winner by his slot.
TEST(WindowMessages, PlayersLeavingTheResultScreenChangeNeitherResultNorLog) {
  testkit::ResetGame();
  testkit::ScratchDataDir root;
  ASSERT_TRUE(testkit::WriteTextTables(root.Path()));
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  ASSERT_TRUE(ExtnTextLoad());
  plat::SetCurrentDir(root.Path());
  Comm& comm = *gpComm;
  const char* names[4] = {"Hostess", "Guest", "Me", "Late"};
  for (int s = 0; s < 4; ++s) {
    // Slots 0 to 3 get ids 2 to 5, so the host is id 2 and the local player, slot 2, is id 4.
    comm.players[s].dpId = 2 + s;
    comm.players[s].inUse = 1;
    std::snprintf(comm.players[s].name, sizeof comm.players[s].name, "%s", names[s]);
  }
  comm.numPlayers = 4;
  comm.hostId = 2;
  comm.localSlot = LocalArmy = 2;
  comm.connected = 1;
  GameInfo.GameMode = kModeGame;
  MultiplayerGameOver();  // the game ends: one block
  ASSERT_EQ(GameInfo.MenuState, 13);
  // Cleared after the result screen was asked for, so that a later request to build it again would
  // show.
  GameInfo.ScreenRebuild = 0;
  const int result = MpResult, winner = MpWinnerSlot;
  const std::string log = root.Path() + "/save/mplog.txt";
  const std::string once = ReadText(log);
  ASSERT_FALSE(once.empty());
  // Everyone but the local id 4 leaves, the host first, which also forces a new host to be chosen.
  for (int32_t id : {2, 3, 5}) MainWndProc(0x46C, static_cast<uintptr_t>(id), 0);
  EXPECT_EQ(MpResult, result);
  EXPECT_EQ(MpWinnerSlot, winner);
  EXPECT_EQ(GameInfo.MenuState, 13);
  EXPECT_EQ(GameInfo.ScreenRebuild, 0) << "the screen is not built again";
  EXPECT_EQ(ReadText(log), once);
  EXPECT_STREQ(comm.players[0].name, "Hostess");
  // The id is dropped but the name stays in its slot, since MpWinnerSlot may still point there.
  EXPECT_EQ(comm.players[0].dpId, -1);
  EXPECT_EQ(comm.hostId, 4) << "the one left hosts";
  // OK: the room follows, with the gone players let go.
  MpResultLeave(result);
  EXPECT_EQ(GameInfo.NextMenuState, 11);
  // Only now are the slots closed up: the local player moves from slot 2 to slot 0.
  EXPECT_EQ(comm.numPlayers, 1);
  EXPECT_STREQ(comm.players[0].name, "Me");
  // Nobody took over: no room is left to go back to.
  comm.sessionLost = 1;
  for (int lobby : {0, 1}) {
    comm.lobbyLaunch = lobby;
    // Cleared on each pass so that the first pass's request is not still pending in the second.
    GameInfo.ModeChangeRequested = 0;
    MpResultLeave(result);
    EXPECT_EQ(GameInfo.NextGameMode, lobby ? kModeQuit : kModeMenus) << lobby;
    EXPECT_EQ(GameInfo.NextMenuState, 6) << lobby;
  }
  CommReset();
  FreeExtnText();
  testkit::ResetGame();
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
  // Message 0x46E has to drop the 40 ms carried over from earlier frames.
  GameInfo.FrameCarryMs = 40;
  EXPECT_EQ(MainWndProc(0x46E, 0, 0), 1);
  EXPECT_EQ(GameInfo.FrameCarryMs, 0u);
}

}  // namespace

namespace {

TEST(ProcessorProbe, SpeedFlags) {
  // The rows cover the borders: an unavailable probe sets neither flag, whatever its numbers say;
  // family 5 turns fast between 133 and 134 MHz; and 0x10004 counts as slow like family 4,
  // although the whole number is above 6 and the speed is 500.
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
