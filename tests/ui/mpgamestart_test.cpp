// From the set-up room to a running network game on the demo's multiplayer
// maps: the host walks the screens, a second player on the same loopback
// session (in this process, speaking the game messages a client sends)
// joins, reports ready, loads and says so; the host's start loads the level,
// waits in the loading state for everybody and then plays.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "missions/missionlist.h"
#include "missions/nametable.h"
#include "missions/variables.h"
#include "net/comm.h"
#include "net/gamemsg.h"
#include "net/mpoptions.h"
#include "net/netglobal.h"
#include "platform/messages.h"
#include "platform/netsession.h"
#include "shell/gameproc.h"
#include "shell/level.h"
#include "shell/winmain.h"
#include "tests/ui/screens_fixture.h"
#include "ui/mpscreens.h"
#include "world/map.h"

namespace {

class MpGameStartTest : public ScreensTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + root.Path() + " >/dev/null").c_str()), 0);
    ScreensTest::SetUp();
    MpOptions = MpGameOptions{};
    ResetMpOptions();
  }
  void TearDown() override {
    if (GameInfo.GameMode == kModeGame) {
      GameInfo.NextGameMode = kModeMenus;
      GameInfo.ModeChangeRequested = 1;
      FreeLevel();
    }
    DestroyCurrentScreen();
    LeaveSession();
    MpScreensReset();
    if (guest) guest->Close();
    guest.reset();
    ScreensTest::TearDown();
  }
  static UIWidget* At(int x, int y) {
    for (UIWidget* w = CurrentScreen ? CurrentScreen->firstChild : nullptr; w; w = w->nextSibling)
      if (w->x == x && w->y == y) return w;
    return nullptr;
  }
  void Press(int x, int y) {
    UIWidget* w = At(x, y);
    ASSERT_NE(w, nullptr) << x << "," << y;
    w->SetFocus(0);
    Tap(plat::kScanEnter);
  }

  // The guest's game message, sent as the game sends them (without the
  // in-memory size word).
  void GuestSends(const uint8_t* m) {
    const uint32_t size = m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24;
    ASSERT_EQ(endpoint->Send(0, plat::kNetGuaranteed, m + 4, size - 4), plat::NetSendResult::Ok);
  }
  void GuestSendsInt(int32_t type, int32_t a, int32_t b) {
    std::vector<uint8_t> m(GameMsgSize(type));
    WriteIntMsg(m.data(), type, a, b);
    GuestSends(m.data());
  }
  // Whether the guest has been told the game starts; drains what came.
  bool GuestHeardStart() {
    uint8_t buffer[4096];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    bool start = false;
    while (endpoint->Receive(&from, &to, buffer, &size)) {
      if (size >= 4 && buffer[0] == kGameMsgStart && buffer[1] == 0) start = true;
      size = sizeof buffer;
    }
    return start;
  }

  // One pass of the main loop as the game runs it.
  void Pass() {
    plat::TestClockAdvance(33);
    plat::AppMsg msg;
    while (plat::PeekAppMessage(&msg)) DispatchMsg(msg);
    UpdateFrameStep();
    InputPoll();
    if (gpComm->connected && GameInfo.PauseFlags == 0) ProcessIncomingMsgs();
    CheckPlayerTimeouts();
    RunModeFrame(0);
    NetworkSendUpdate();
  }

  std::unique_ptr<plat::NetConnection> guest;
  plat::NetEndpoint* endpoint = nullptr;
};

TEST_F(MpGameStartTest, HostStartsLoadsWaitsForTheGuestAndPlays) {
  const std::vector<std::string> names = plat::NetProviderNames();
  MpSavedChoices.serviceIndex = static_cast<int32_t>(std::find(names.begin(), names.end(), "Loopback") - names.begin());
  Open(1);
  Press(325, 290);  // Multiplayer
  ASSERT_EQ(GameInfo.MenuState, 6);
  Press(500, 132);  // host on the in-process provider
  ASSERT_EQ(GameInfo.MenuState, 9);
  std::strcpy(MpOptions.playerName, "Ann");
  std::strcpy(MpOptions.gameName, "Hill");
  Press(470, 120);
  ASSERT_EQ(GameInfo.MenuState, 10);
  EXPECT_STREQ(GameInfo.MissionTitle, "The Crossing") << "the demo's first map";
  Press(600, 190);
  ASSERT_EQ(GameInfo.MenuState, 11);

  guest = plat::NetConnect("Loopback");
  ASSERT_TRUE(guest->JoinSession(gpComm->sessionDesc.instance));
  endpoint = guest->CreatePlayer("Bob");
  ASSERT_NE(endpoint, nullptr);
  for (int i = 0; i < 100 && std::strcmp(gpComm->players[1].name, "Bob") != 0; ++i) {
    ProcessIncomingMsgs();
    Frame();
  }
  ASSERT_STREQ(gpComm->players[1].name, "Bob");
  GuestSendsInt(kGameMsgReadyToLoad, 1, 0);
  for (int i = 0; i < 100 && !gpComm->players[1].armyReadyToLoad; ++i) {
    ProcessIncomingMsgs();
    Frame();
  }
  ASSERT_TRUE(gpComm->players[1].armyReadyToLoad);

  Press(575, 205);  // start
  ASSERT_EQ(GameInfo.ModeChangeRequested, 1) << "the game starts";
  EXPECT_EQ(GameInfo.NetStartLoad, 1);

  // The host loads and waits in state 12 until the guest, told of the
  // start, has loaded and is ready.
  bool guestStarted = false, sawWait = false;
  int guestLoaded = -1, playing = 0;
  for (int pass = 0; pass < 600 && playing < 30; ++pass) {
    // Until then the guest stands for a machine that answers the host's
    // packets: on a loaded machine the host's resends during its own load
    // would otherwise mark him silent before the game starts.
    gpComm->players[1].sendsWithoutAnswer = 0;
    Pass();
    if (!guestStarted && GuestHeardStart()) {
      guestStarted = true;
      guestLoaded = pass + 20;  // the guest's own load takes a while
    }
    if (pass == guestLoaded) {
      GuestSendsInt(kGameMsgTeamLoad, 1, 100);
      GuestSendsInt(kGameMsgReady, 1, 0);
    }
    if (GameInfo.GameMode != kModeGame) continue;
    if (GameInfo.MenuState == 12 && MapLoaded()) sawWait = true;
    if (GameInfo.MenuState == 44) {
      EXPECT_GE(pass, guestLoaded) << "nobody plays before everybody is ready";
      if (GameInfo.PauseFlags == 0) ++playing;
    }
  }
  EXPECT_TRUE(guestStarted);
  EXPECT_TRUE(sawWait) << "the host waited in the loading state";
  ASSERT_EQ(playing, 30) << "the game runs once everybody is ready";
  EXPECT_TRUE(gpComm->players[1].armyReady);
  EXPECT_GT(GameInfo.GameClockMs, 900u);
  EXPECT_GE(FindNameTableName("hillgreen"), 0) << "the rule's script";
  EXPECT_STREQ(GameInfo.MpScriptName, "hill");
  // This guest answers none of the host's flow packets: after 30 sends
  // without an answer he is marked silent and the game holds for him.
  for (int pass = 0; pass < 200 && !(GameInfo.PauseFlags & 0x1000u); ++pass) Pass();
  EXPECT_EQ(GameInfo.PauseFlags, 0x1000u);
  const uint32_t held = GameInfo.GameClockMs;
  for (int pass = 0; pass < 10; ++pass) Pass();
  EXPECT_EQ(GameInfo.GameClockMs, held);
}

}  // namespace
