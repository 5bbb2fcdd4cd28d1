#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "missions/event.h"
#include "net/comm.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/enetsession.h"
#include "platform/messages.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/winmain.h"
#include "testkit/maps.h"
#include "testkit/resets.h"

namespace {

// Two game processes on this machine: this test hosts and starts the same
// program again as the client (the ClientSide test, which runs only when
// started so). The host raises an event every frame; the events travel as
// army messages in flow packets over ENet and the client counts them.
constexpr int kFrames = 200;
constexpr char kPortVariable[] = "SKYVANE_ENET_CLIENT_PORT";

int gHeard = 0;
void Heard(int32_t, int32_t subject, uint32_t, int32_t, int32_t, uint32_t, int32_t, void*) {
  if (subject == gHeard + 1) ++gHeard;  // in order, each once
}

void Frame() {
  plat::TestClockAdvance(50);
  ProcessIncomingMsgs();
  ArmyMessageFlush(0);
  ProcessResendQueue();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void StartGame() {
  GameInfo = GameInfoRecord{};
  GameInfo.NetworkMode = 1;
  GameInfo.EventSystemOn = 1;
  GameInfo.MenuState = 44;
  plat::TestClockSet(100000);
  CommReset();
  EventBusReset();
  EventAddListener(kEventControl, -1, 0, Heard, nullptr, 0, 0);
}

TEST(EnetGame, ClientSide) {
  const char* port = std::getenv(kPortVariable);
  if (!port) GTEST_SKIP() << "run by the two-process test";
  StartGame();
  auto session = plat::EnetSession::Join("127.0.0.1", static_cast<uint16_t>(std::atoi(port)), "client");
  ASSERT_TRUE(session);
  CommAttach(session.get(), 0);
  for (uint32_t id : session->Players()) CommAddPeer(static_cast<int32_t>(id), "");
  gpComm->hostId = static_cast<int32_t>(session->Players().front());
  ASSERT_EQ(LocalArmy, 1);
  ASSERT_TRUE(MapCreateBlank(32, 32));  // the level the events belong to
  CreateArmyForces();
  for (int i = 0; i < 20 * kFrames && gHeard < kFrames; ++i) Frame();
  EXPECT_EQ(gHeard, kFrames);
  // Acknowledge the last packets before leaving.
  for (int i = 0; i < 20; ++i) Frame();
  CommReset();
  EventBusReset();
  MapReset();
  FreeArmyForces();
}

TEST(EnetGame, TwoProcessesPlayAndTheClientLeaves) {
  StartGame();
  auto session = plat::EnetSession::Create(0, "host");
  ASSERT_TRUE(session);
  CommAttach(session.get(), 1);
  plat::MessagesReset();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string port = std::to_string(session->Port());
    setenv(kPortVariable, port.c_str(), 1);
    execl("/proc/self/exe", "test_net", "--gtest_filter=EnetGame.ClientSide", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 2000 && gpComm->numPlayers < 2; ++i) Frame();
  ASSERT_EQ(gpComm->numPlayers, 2);
  EXPECT_EQ(gpComm->players[1].remote, 1);

  const uint32_t clientId = static_cast<uint32_t>(gpComm->players[1].dpId);
  for (int frame = 1; frame <= kFrames; ++frame) {
    EventMessageSend(kEventControl, frame, 0, 0, 0, 0, 0, 0, 0);
    Frame();
  }
  plat::TestClockAdvance(200);
  ArmyMessageFlush(0);  // the last events go out
  const uint32_t lastSeq = Net().GetMySendSeq() - 1;
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 4000 && !exited; ++i) {
    Frame();
    exited = waitpid(child, &status, WNOHANG) == child;
  }
  ASSERT_TRUE(exited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Every packet with events was acknowledged, and the client's leaving
  // reached the host as a leave.
  const FlowQ* flow = Net().FindFlowQ(clientId);
  ASSERT_NE(flow, nullptr);
  EXPECT_GE(static_cast<uint32_t>(flow->hehas), lastSeq);
  bool left = false;
  plat::AppMsg msg;
  for (int i = 0; i < 500 && !left; ++i) {
    ProcessIncomingMsgs();
    while (plat::PeekAppMessage(&msg)) left |= msg.message == 0x46C;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(left);
  CommReset();
  EventBusReset();
}

// The host leaves during set-up: the earliest joiner, this game, is told it
// hosts now and that the old host left; the session object goes on with the
// same connection, and the leaving moves the host here.
TEST(EnetGame, TheEarliestJoinerTakesOverAsHost) {
  StartGame();
  GameInfo.NetworkMode = 2;
  auto host = plat::EnetSession::Create(0, "host");
  ASSERT_TRUE(host);
  auto mine = plat::EnetSession::Join("127.0.0.1", host->Port(), "me");
  ASSERT_TRUE(mine);
  auto other = plat::EnetSession::Join("127.0.0.1", host->Port(), "other");
  ASSERT_TRUE(other);
  CommAttach(mine.get(), 0);
  for (uint32_t id : other->Players()) CommAddPeer(static_cast<int32_t>(id), "");
  gpComm->hostId = static_cast<int32_t>(host->LocalId());
  plat::MessagesReset();
  host.reset();
  bool becameHost = false, hostLeft = false;
  plat::AppMsg msg;
  for (int i = 0; i < 1000 && !(becameHost && hostLeft); ++i) {
    Frame();
    while (plat::PeekAppMessage(&msg)) {
      becameHost |= msg.message == 0x46D;
      hostLeft |= msg.message == 0x46C && msg.wParam == 2;
      MainWndProc(msg.message, msg.wParam, msg.lParam);  // as the game takes them
    }
  }
  EXPECT_TRUE(becameHost);
  EXPECT_TRUE(hostLeft);
  EXPECT_EQ(gpComm->hostId, gpComm->localId);
  EXPECT_EQ(gpComm->connected, 1);
  CommReset();
  EventBusReset();
  plat::MessagesReset();
}

}  // namespace
