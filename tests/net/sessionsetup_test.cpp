#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "net/comm.h"
#include "net/gamemsg.h"
#include "net/msgbuf.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/enetsession.h"
#include "platform/messages.h"
#include "platform/netsession.h"
#include "shell/ExtnText.h"
#include "ui/UIText.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/endian.h"

namespace {

// Sessions over the loopback: this process's session object is one
// instance; the others speak to the provider directly.
class SessionSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TestClockSet(10000);
    GameInfo = GameInfoRecord{};
    CommReset();
  }
  void TearDown() override {
    CommReset();
    GameInfo = GameInfoRecord{};
  }
  // Another machine hosting "Sky" with one joiner after it.
  void OtherHostsWithJoiner() {
    host_ = sessions_.Connect();
    plat::NetSessionDesc d;
    d.name = "Sky";
    d.flags = plat::kNetSessionMigrateHost;
    ASSERT_TRUE(host_->CreateSession(d));
    hostEnd_ = host_->CreatePlayer("hoster");
    ASSERT_NE(hostEnd_, nullptr);
    joiner_ = sessions_.Connect();
    ASSERT_TRUE(joiner_->JoinSession(Instance(host_.get())));
    ASSERT_NE(joiner_->CreatePlayer("first"), nullptr);
  }
  static uint32_t Instance(plat::NetConnection* c) {
    plat::NetSessionDesc d;
    return c->GetSessionDesc(&d) ? d.instance : 0;
  }
  // The next provider message waiting at an endpoint: type and id.
  static bool NextSystem(plat::NetEndpoint* e, uint32_t* type, uint32_t* id, std::string* name = nullptr) {
    uint8_t buf[128];
    uint32_t from = 0, to = 0, size = sizeof buf;
    if (!e->Receive(&from, &to, buf, &size) || from != 0 || size < 8) return false;
    *type = ReadLe32(buf);
    *id = ReadLe32(buf + 4);
    if (name) name->assign(reinterpret_cast<char*>(buf + 8), strnlen(reinterpret_cast<char*>(buf + 8), size - 8));
    return true;
  }

  plat::LoopbackNet loop_{nullptr};
  plat::LoopbackSessions sessions_{&loop_};
  std::unique_ptr<plat::NetConnection> mine_ = sessions_.Connect();
  std::unique_ptr<plat::NetConnection> host_, joiner_;
  plat::NetEndpoint* hostEnd_ = nullptr;
};

TEST_F(SessionSetup, ClientFindsAndJoinsTakingTheNextSlotInJoinOrder) {
  OtherHostsWithJoiner();
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  std::vector<CommSessionEntry> list(3);  // a stale list is emptied first
  EnumSessions(&list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, "Sky");
  EXPECT_EQ(list[0].currentPlayers, 2);
  EXPECT_EQ(list[0].maxPlayers, 4);
  EXPECT_TRUE(list[0].selectable);

  ASSERT_EQ(JoinSession(list[0].instance), 1);
  // The host left its colour unset: the joiner takes the one its place numbers.
  EXPECT_EQ(GetArmyColor(gpComm->localSlot), 2);
  ASSERT_EQ(CreatePlayer("me"), 1);
  ReadSessionInfo();
  EXPECT_EQ(gpComm->numPlayers, 3);
  EXPECT_STREQ(gpComm->players[0].name, "hoster");
  EXPECT_STREQ(gpComm->players[1].name, "first");
  EXPECT_STREQ(gpComm->players[2].name, "me");
  EXPECT_EQ(LocalArmy, 2);
  EXPECT_EQ(gpComm->localSlot, 2);
  EXPECT_EQ(gpComm->players[0].remote, 1);
  EXPECT_EQ(gpComm->players[2].remote, 0);
  EXPECT_EQ(gpComm->hostId, static_cast<int32_t>(hostEnd_->LocalId()));
  EXPECT_FALSE(gpComm->isHost);
  EXPECT_TRUE(gpComm->connected && gpComm->sessionOpen);

  // The host hears of the joiner by name.
  uint32_t type = 0, id = 0;
  std::string name;
  ASSERT_TRUE(NextSystem(hostEnd_, &type, &id, &name));  // "first"
  ASSERT_TRUE(NextSystem(hostEnd_, &type, &id, &name));
  EXPECT_EQ(type, kSysCreatePlayer);
  EXPECT_EQ(static_cast<int32_t>(id), gpComm->localId);
  EXPECT_EQ(name, "me");
}

TEST_F(SessionSetup, SetUpFailuresLeaveNoSession) {
  std::vector<CommSessionEntry> list;
  EXPECT_EQ(CreateSession("x"), 0);  // no connection yet
  EXPECT_EQ(SelectConnection(mine_.get()), 0);
  EXPECT_EQ(CreatePlayer("x"), 0);
  EXPECT_EQ(CloseSession(), 0);
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  EnumSessions(&list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(JoinSession(77), 0);
  EXPECT_EQ(CreatePlayer("x"), 0);  // no session open
  EXPECT_FALSE(gpComm->connected);
}

TEST_F(SessionSetup, HostCreatesDescribesClosesToJoinersAndLeaves) {
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  SetArmyColor(0, 0);
  ASSERT_EQ(CreateSession("Sky"), 1);
  ASSERT_EQ(CreatePlayer("hoster"), 1);
  EXPECT_TRUE(gpComm->isHost);
  EXPECT_EQ(gpComm->numPlayers, 1);
  EXPECT_EQ(gpComm->players[0].dpId, gpComm->localId);
  EXPECT_STREQ(gpComm->players[0].name, "hoster");
  EXPECT_EQ(gpComm->sessionDesc.maxPlayers, 4);
  EXPECT_TRUE(gpComm->sessionDesc.flags & plat::kNetSessionMigrateHost);

  auto peer = sessions_.Connect();
  auto list = peer->EnumSessions();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(peer->JoinSession(list[0].instance));
  plat::NetEndpoint* peerEnd = peer->CreatePlayer("peer");
  ASSERT_NE(peerEnd, nullptr);
  // The join reaches the records through the provider's message (the flow
  // layer's receive thread may already have taken it off the endpoint).
  uint8_t msg[16] = {};
  WriteLe32(msg, kSysCreatePlayer);
  WriteLe32(msg + 4, peerEnd->LocalId());
  std::memcpy(msg + 8, "peer", 5);
  ReceiveSystemMsg(msg, 13, static_cast<uint32_t>(gpComm->localId));
  uint32_t type = 0, id = 0;
  EXPECT_EQ(gpComm->numPlayers, 2);
  EXPECT_STREQ(gpComm->players[1].name, "peer");

  // A changed description reaches the others; the provider keeps the count.
  plat::NetSessionDesc d = gpComm->sessionDesc;
  d.name = "Renamed";
  d.currentPlayers = 0;
  ASSERT_EQ(SetSessionDesc(d), 1);
  EXPECT_EQ(gpComm->sessionDesc.currentPlayers, 2);
  plat::NetSessionDesc seen;
  ASSERT_TRUE(peer->GetSessionDesc(&seen));
  EXPECT_EQ(seen.name, "Renamed");

  // Closed to joiners: listed, not pickable, and a join is refused.
  CommCloseSession(1);
  EXPECT_FALSE(sessions_.Connect()->JoinSession(list[0].instance));
  CommCloseSession(0);
  EXPECT_TRUE(sessions_.Connect()->JoinSession(list[0].instance));

  // The host's leaving reaches the peer, who keeps the session.
  ASSERT_EQ(CloseSession(), 1);
  EXPECT_FALSE(gpComm->connected);
  ASSERT_TRUE(NextSystem(peerEnd, &type, &id));
  EXPECT_EQ(type, kSysDestroyPlayer);
  EXPECT_EQ(peer->Players().size(), 1u);
}

TEST_F(SessionSetup, ClosedSessionIsListedUnpickableAndCloseLeaves) {
  OtherHostsWithJoiner();
  plat::NetSessionDesc d;
  ASSERT_TRUE(host_->GetSessionDesc(&d));
  d.flags |= plat::kNetSessionJoinDisabled;
  ASSERT_TRUE(host_->SetSessionDesc(d));
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  std::vector<CommSessionEntry> list;
  EnumSessions(&list);
  ASSERT_EQ(list.size(), 1u);
  // The marker, a colour byte, the name and the closed note.
  ASSERT_GE(list[0].text.size(), 2u);
  EXPECT_EQ(list[0].text[0], '^');
  EXPECT_NE(list[0].text[1], '\0');
  EXPECT_EQ(list[0].text.substr(2), std::string("Sky ") + GetExtnText(45));
  EXPECT_FALSE(list[0].selectable);
  EXPECT_EQ(JoinSession(list[0].instance), 0);

  d.flags &= ~plat::kNetSessionJoinDisabled;
  ASSERT_TRUE(host_->SetSessionDesc(d));
  ASSERT_EQ(JoinSession(list[0].instance), 1);
  ASSERT_EQ(CreatePlayer("me"), 1);
  ReadSessionInfo();
  const int32_t me = gpComm->localId;
  ASSERT_EQ(CloseSession(), 1);
  EXPECT_FALSE(gpComm->connected);
  EXPECT_EQ(gpComm->connection, nullptr);
  EXPECT_EQ(gpComm->numPlayers, 1);
  EXPECT_EQ(host_->Players().size(), 2u);
  // The host hears the join, then the leave.
  uint32_t type = 0, id = 0;
  ASSERT_TRUE(NextSystem(hostEnd_, &type, &id));
  ASSERT_TRUE(NextSystem(hostEnd_, &type, &id));
  ASSERT_TRUE(NextSystem(hostEnd_, &type, &id));
  EXPECT_EQ(type, kSysDestroyPlayer);
  EXPECT_EQ(static_cast<int32_t>(id), me);
}

// A player made with an event of its own is woken by it, not by the flow
// layer, when the session tells it something.
TEST_F(SessionSetup, APlayerMadeWithItsOwnEventIsWokenByIt) {
  plat::WakeEvents mine;
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  ASSERT_EQ(CreateSession("Sky"), 1);
  const char data[] = "extra";
  ASSERT_EQ(CreatePlayer("hoster", &mine, 1, data, sizeof data), 1);
  EXPECT_EQ(mine.Poll(), -1);
  auto peer = sessions_.Connect();
  ASSERT_TRUE(peer->JoinSession(Instance(mine_.get())));
  ASSERT_NE(peer->CreatePlayer("peer"), nullptr);
  EXPECT_EQ(mine.Poll(), 1);
  ASSERT_EQ(CloseSession(), 1);  // the event is let go with the session
}

// The game hosts over ENet on this machine: another instance finds the
// session, joins it, and the host's records take the joiner by name; closing
// the session to joiners reaches the joiner's description.
TEST(SessionProviders, TheGameHostsOverEnetAndAnotherInstanceJoins) {
  plat::TestClockSet(10000);
  CommReset();
  plat::MessagesReset();
  const uint16_t ports = static_cast<uint16_t>(43000 + (getpid() % 2000) * plat::kEnetPortCount);
  auto conn = plat::EnetConnect(ports);
  ASSERT_TRUE(conn);
  ASSERT_EQ(InitConnection(conn.get()), 1);
  ASSERT_EQ(CreateSession("Sky"), 1);
  ASSERT_EQ(CreatePlayer("hoster"), 1);
  EXPECT_TRUE(gpComm->isHost);
  EXPECT_EQ(gpComm->sessionDesc.name, "Sky");

  auto peer = plat::EnetConnect(ports);
  const auto list = peer->EnumSessions();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Sky");
  EXPECT_TRUE(list[0].flags & plat::kNetSessionMigrateHost);
  ASSERT_TRUE(peer->JoinSession(list[0].instance));
  plat::NetEndpoint* peerEnd = peer->CreatePlayer("peer");
  ASSERT_NE(peerEnd, nullptr);
  for (int i = 0; i < 1000 && gpComm->numPlayers < 2; ++i) {
    ProcessIncomingMsgs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(gpComm->numPlayers, 2);
  EXPECT_EQ(gpComm->players[1].dpId, static_cast<int32_t>(peerEnd->LocalId()));
  EXPECT_STREQ(gpComm->players[1].name, "peer");

  CommCloseSession(1);
  plat::NetSessionDesc seen;
  bool closed = false;
  for (int i = 0; i < 1000 && !closed; ++i) {
    closed = peer->GetSessionDesc(&seen) && (seen.flags & plat::kNetSessionJoinDisabled);
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(closed);
  ASSERT_EQ(CloseSession(), 1);
  peer->Close();
  CommReset();
  plat::MessagesReset();
}

// Two instances meet through the listed in-process provider.
TEST(SessionProviders, ListedProviderConnectsInstancesOfOneProcess) {
  std::vector<CommConnectionEntry> list;
  EnumConnections(&list);
  // The providers, then the two online services, which connect to nothing.
  ASSERT_EQ(list.size(), plat::NetProviderNames().size() + 2);
  EXPECT_EQ(list[0].provider, "ENet");  // the network is the first row, chosen for a new player
  EXPECT_EQ(list[1].provider, "Loopback");
  for (size_t i = list.size() - 2; i < list.size(); ++i) {
    EXPECT_EQ(list[i].text, UITextGet(static_cast<int>(140 + i - (list.size() - 2))));
    EXPECT_EQ(list[i].provider, "");
    EXPECT_EQ(plat::NetConnect(list[i].provider), nullptr);
  }
  EXPECT_EQ(plat::NetConnect("no such provider"), nullptr);
  auto a = plat::NetConnect(list[1].provider);
  auto b = plat::NetConnect(list[1].provider);
  ASSERT_TRUE(a && b);
  plat::NetSessionDesc d;
  d.name = "shared";
  ASSERT_TRUE(a->CreateSession(d));
  ASSERT_NE(a->CreatePlayer("a"), nullptr);
  auto found = b->EnumSessions();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "shared");
  a->Close();
  EXPECT_TRUE(b->EnumSessions().empty());  // the last player's leaving ends it
}

// Messages of a session left behind are never handed to the next one.
TEST_F(SessionSetup, LeavingDropsWhatTheSessionQueued) {
  OtherHostsWithJoiner();
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  ASSERT_EQ(JoinSession(Instance(host_.get())), 1);
  ASSERT_EQ(CreatePlayer("me"), 1);
  MsgNode* stale = RemHead(Net().freelist);
  ASSERT_NE(stale, nullptr);
  AddMsg(Net().incomingqueue, stale);
  ASSERT_EQ(CloseSession(), 1);
  EXPECT_EQ(ListSize(Net().incomingqueue), 0u);
  // Every buffer is free again or still a kept copy; the receive thread may
  // hold one for a moment while it finds nothing more to read.
  auto accounted = [] {
    return ListSize(Net().freelist) + ListSize(Net().sendqueue) + ListSize(Net().latencyqueue);
  };
  for (int i = 0; i < 200 && accounted() != kMsgNodeCount; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(accounted(), kMsgNodeCount);
}

// A client that took the host's place keeps the session it is in: the host
// screen's create does not open a second one.
TEST_F(SessionSetup, MigratedHostDoesNotCreateTheSessionAgain) {
  OtherHostsWithJoiner();
  ASSERT_EQ(InitConnection(mine_.get()), 1);
  ASSERT_EQ(JoinSession(Instance(host_.get())), 1);
  ASSERT_EQ(CreatePlayer("me"), 1);
  ReadSessionInfo();
  gpComm->isHost = 1;  // what becoming host sets
  EXPECT_EQ(CreateSession("again"), 1);
  EXPECT_EQ(sessions_.Connect()->EnumSessions().size(), 1u);
  EXPECT_EQ(gpComm->numPlayers, 3);
  EXPECT_EQ(LocalArmy, 2);
  EXPECT_TRUE(gpComm->connected);
  EXPECT_EQ(Instance(mine_.get()), Instance(host_.get()));
}

}  // namespace
