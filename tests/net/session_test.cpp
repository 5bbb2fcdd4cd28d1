#include <gtest/gtest.h>

#include "net/comm.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/netsession.h"
#include "shell/army.h"
#include "shell/gameinfo.h"

namespace {

// A hosted session over the loopback with one joined player.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TestClockSet(10000);
    GameInfo = GameInfoRecord{};
    CommReset();
    me_ = loop_.AddPlayer();
    peer_ = loop_.AddPlayer();
    CommAttach(me_, 1);
    CommAddPeer(static_cast<int32_t>(peer_->LocalId()), "peer");
  }
  void TearDown() override {
    CommReset();
    GameInfo = GameInfoRecord{};
  }
  plat::LoopbackNet loop_{nullptr};
  plat::NetEndpoint* me_ = nullptr;
  plat::NetEndpoint* peer_ = nullptr;
};

// The unit state rate follows the bytes sent in the last 150 ms, one step
// per new flow packet.
TEST_F(Session, UnitRateFollowsRecentTraffic) {
  FlowQ* local = Net().LocalFlow();
  ASSERT_NE(local, nullptr);
  auto sendBytes = [](uint32_t total) {
    for (int i = 0; i < 30; ++i) CommNoteSend(0, i < 6 ? total / 6 : 0, 0);
  };
  sendBytes(600);
  for (int packet = 1; packet <= 3; ++packet) {
    local->nxtSeq = local->nxtSeq + 1;
    NetworkFrameUpdate();
    NetworkFrameUpdate();  // no new packet: no change
    EXPECT_EQ(gpComm->unitSyncInterval, 1 + 2 * packet);
    EXPECT_EQ(gpComm->unitSyncSpan, gpComm->unitSyncInterval + 1);
  }
  sendBytes(100);
  for (int packet = 0; packet < 10; ++packet) {
    local->nxtSeq = local->nxtSeq + 1;
    NetworkFrameUpdate();
  }
  EXPECT_EQ(gpComm->unitSyncInterval, 0);
  // Bytes older than 150 ms no longer count.
  sendBytes(600);
  plat::TestClockAdvance(151);
  local->nxtSeq = local->nxtSeq + 1;
  NetworkFrameUpdate();
  EXPECT_EQ(gpComm->unitSyncInterval, 0);
}

// A player from whom no flow packet comes while 31 sends go out pauses the
// game with his silence bit; it lifts once his packets flow again.
TEST_F(Session, SilentPlayerPausesUntilHeardAgain) {
  const uint32_t silent = 0x800u << 1;
  for (int i = 0; i < 30; ++i) CommNoteSend(0, 20, 1);
  EXPECT_EQ(GameInfo.PauseFlags & silent, 0u);
  CommNoteSend(0, 20, 1);
  EXPECT_EQ(GameInfo.PauseFlags & silent, silent);
  CommNoteReceive(peer_->LocalId(), 40, 0);  // not a flow packet: still silent
  EXPECT_EQ(GameInfo.PauseFlags & silent, silent);
  CommNoteReceive(peer_->LocalId(), 40, 1);
  EXPECT_EQ(GameInfo.PauseFlags & silent, 0u);
}

// The host reports a player silent for more than 45 s as gone, on every
// pass until he is; a pause by a player holds the count-down.
TEST_F(Session, HostGivesUpOnASilentPlayer) {
  plat::MessagesReset();
  auto left = [] {
    int n = 0;
    plat::AppMsg msg;
    while (plat::PeekAppMessage(&msg)) n += msg.message == 0x46C;
    return n;
  };
  GameInfo.PauseFlags = 0x800u << 1;
  plat::TestClockAdvance(45000);
  CheckPlayerTimeouts();
  EXPECT_EQ(left(), 0);
  plat::TestClockAdvance(1);
  GameInfo.PauseFlags |= 0x10;  // a player paused the game
  CheckPlayerTimeouts();
  EXPECT_EQ(left(), 0);
  GameInfo.PauseFlags &= ~0x10u;
  CheckPlayerTimeouts();
  CheckPlayerTimeouts();
  EXPECT_EQ(left(), 2);
  plat::MessagesReset();
}

// Leaving during set-up closes the gap: later players move down with their
// colours, and the removed colour goes to the last slot.
TEST_F(Session, RemovedPlayerLeavesNoGap) {
  CommAddPeer(60, "third");
  SetArmyColor(1, 3);
  SetArmyColor(3, 1);
  ASSERT_EQ(RemovePlayer(static_cast<int32_t>(peer_->LocalId())), 1);
  EXPECT_EQ(gpComm->players[1].dpId, 60);
  EXPECT_STREQ(gpComm->players[1].name, "third");
  EXPECT_EQ(GetArmyColor(1), 2);
  EXPECT_EQ(GetArmyColor(3), 3);
  EXPECT_EQ(gpComm->players[3].dpId, 0);
  EXPECT_EQ(gpComm->numPlayers, 2);
  // Dropped in a game, a player keeps his slot and never holds up the
  // all-ready test.
  gpComm->players[0].armyReady = 1;
  EXPECT_EQ(AllPlayersReady(), 0);
  ASSERT_EQ(DropPlayer(60), 1);
  EXPECT_EQ(gpComm->players[1].dpId, -1);
  EXPECT_EQ(AllPlayersReady(), 1);
}

}  // namespace
