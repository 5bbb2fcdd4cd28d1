#include <gtest/gtest.h>

#include "net/comm.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/netsession.h"
#include "shell/army.h"
#include "shell/endian.h"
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

// A player who holds the game himself, paused or loading, and then stops
// answering is given up on too; one who holds nothing, while the game is
// held by another, is not.
TEST_F(Session, HostGivesUpOnAPlayerWhoHoldsTheGameAndStopsAnswering) {
  struct Case {
    const char* what;
    uint32_t flags;
    int left;
  } cases[] = {
      {"his load", 0x20000u << 1, 1},
      {"his pause", 0x10u << 1, 1},
      {"the host's pause, his silence", 0x10u | (0x800u << 1), 0},
      {"the host's load", 0x20000u, 0},
  };
  for (const Case& c : cases) {
    plat::MessagesReset();
    gpComm->players[1].lastHeard = plat::TickCount();
    GameInfo.PauseFlags = c.flags;
    plat::TestClockAdvance(45000);
    CheckPlayerTimeouts();
    plat::TestClockAdvance(1);
    CheckPlayerTimeouts();
    int left = 0;
    plat::AppMsg msg;
    while (plat::PeekAppMessage(&msg)) left += msg.message == 0x46C;
    EXPECT_EQ(left, c.left) << c.what;
  }
  plat::MessagesReset();
}

// The transport's word on the player's machine: how long it has not
// answered, over the loopback session of the fixture.
class AnsweringEndpoint : public plat::NetEndpoint {
 public:
  AnsweringEndpoint(plat::NetEndpoint* inner, uint32_t peer) : inner_(inner), peer_(peer) {}
  uint32_t LocalId() const override { return inner_->LocalId(); }
  plat::NetSendResult Send(uint32_t to, uint32_t flags, const void* data, uint32_t size) override {
    return inner_->Send(to, flags, data, size);
  }
  bool Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) override {
    return inner_->Receive(from, to, buffer, size);
  }
  void SetReceiveEvent(plat::WakeEvents* events, int index) override { inner_->SetReceiveEvent(events, index); }
  bool PeerQuietMs(uint32_t id, uint32_t* ms) override {
    if (id != peer_) return false;
    *ms = quiet;
    return true;
  }
  uint32_t quiet = 0;

 private:
  plat::NetEndpoint* inner_;
  uint32_t peer_;
};

// Where the transport tells whether a player's machine answers, the host
// waits for a load as long as it answers (up to five minutes), and gives up
// on a machine that stopped answering after 45 s whatever holds the game.
TEST_F(Session, HostWaitsWhileHisMachineAnswersAndGivesUpWhenItStops) {
  AnsweringEndpoint answering(me_, peer_->LocalId());
  CommAttach(&answering, 1);
  CommAddPeer(static_cast<int32_t>(peer_->LocalId()), "peer");
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t saidNothingMs, unansweredMs;
    int left;
  } cases[] = {
      {"his load, past the limit", 0x20000u << 1, 46000, 300, 0},
      {"his load that never ends", 0x20000u << 1, 300001, 300, 1},
      {"his pause, past the limit", 0x10u << 1, 46000, 300, 0},
      {"his silence while nobody holds the game", 0x800u << 1, 45001, 300, 1},
      {"a stall of 15 s", 0x800u << 1, 15000, 15000, 0},
      {"his machine stopped, the host's pause", 0x10u, 45001, 45001, 1},
      {"his machine stopped, his own load", 0x20000u << 1, 45001, 45001, 1},
  };
  for (const Case& c : cases) {
    plat::MessagesReset();
    gpComm->players[1].lastHeard = plat::TickCount();
    GameInfo.PauseFlags = c.flags;
    plat::TestClockAdvance(c.saidNothingMs);
    answering.quiet = c.unansweredMs;
    CheckPlayerTimeouts();
    int left = 0;
    plat::AppMsg msg;
    while (plat::PeekAppMessage(&msg)) left += msg.message == 0x46C;
    EXPECT_EQ(left, c.left) << c.what;
  }
  plat::MessagesReset();
  CommReset();
}

// While a pause holds the game no unit traffic flows: a paused machine says
// a word now and then that changes nothing, and asks no answer of it.
TEST_F(Session, PausedMachineStaysHeard) {
  auto words = [&] {
    int n = 0;
    uint8_t buffer[1024];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (peer_->Receive(&from, &to, buffer, &size)) {
      if (from != 0 && size == 12 && ReadLe32(buffer) == 6 && ReadLe32(buffer + 4) == 0 && ReadLe32(buffer + 8) == 0) ++n;
      size = sizeof buffer;
    }
    return n;
  };
  words();
  for (uint32_t flags : {0x10u, 0x20000u << 1}) {
    GameInfo.PauseFlags = flags;
    for (int second = 0; second < 10; ++second) {
      CheckPlayerTimeouts();
      plat::TestClockAdvance(1000);
    }
    EXPECT_EQ(words(), 2) << flags;
    EXPECT_EQ(gpComm->players[1].sendsWithoutAnswer, 0);
  }
  GameInfo.PauseFlags = 0;
  plat::TestClockAdvance(10000);
  CheckPlayerTimeouts();
  EXPECT_EQ(words(), 0);
  // Heard, it changes no pause.
  uint8_t word[16] = {};
  WriteLe32(word, sizeof word);
  WriteLe32(word + 4, 6);
  GameInfo.PauseFlags = 0x10u << 1;
  ReceiveGameMsg(word, sizeof word, peer_->LocalId(), me_->LocalId());
  EXPECT_EQ(GameInfo.PauseFlags, 0x10u << 1);
}

// A player the host removes, in set-up or dropped in a game, is no member
// of the session any more: he hears it is lost, and nothing the host sends
// to all reaches him.
TEST_F(Session, PlayerTheHostRemovesIsOutOfTheSession) {
  plat::NetEndpoint* third = loop_.AddPlayer();
  CommAddPeer(static_cast<int32_t>(third->LocalId()), "third");
  auto heard = [](plat::NetEndpoint* e) {
    std::vector<uint32_t> firstWords;
    uint8_t buffer[1024];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (e->Receive(&from, &to, buffer, &size)) {
      firstWords.push_back(from == 0 ? ReadLe32(buffer) : 1000 + ReadLe32(buffer));
      size = sizeof buffer;
    }
    return firstWords;
  };
  heard(peer_);
  heard(third);
  ASSERT_EQ(RemovePlayer(static_cast<int32_t>(peer_->LocalId())), 1);
  ASSERT_EQ(DropPlayer(static_cast<int32_t>(third->LocalId())), 1);
  SendGamePause(1, 0);
  EXPECT_EQ(heard(peer_), std::vector<uint32_t>{0x31});
  EXPECT_EQ(heard(third), (std::vector<uint32_t>{5, 0x31}));  // the first one's leaving, then his own end
}

// Leaving during set-up closes the gap: later players move down with their
// colours, and the removed colour goes to the last slot.
TEST_F(Session, RemovedPlayerLeavesNoGap) {
  CommAddPeer(60, "third");
  SetArmyColor(1, 3);
  SetArmyColor(3, 1);
  // The pause bits are the slots': the third player's load goes with him.
  GameInfo.PauseFlags = 0x1 | (0x10u << 1) | (0x20000u << 2) | (0x800u << 2);
  ASSERT_EQ(RemovePlayer(static_cast<int32_t>(peer_->LocalId())), 1);
  EXPECT_EQ(GameInfo.PauseFlags, 0x1 | (0x20000u << 1) | (0x800u << 1));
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
