#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <enet/enet.h>

#include "platform/enetsession.h"

namespace {

using plat::EnetSession;

struct Got {
  uint32_t from = 0, to = 0;
  std::vector<uint8_t> bytes;
};

// Waits up to two seconds for the next message.
bool Next(EnetSession* s, Got* out) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  uint8_t buffer[plat::kNetMaxMessage];
  while (std::chrono::steady_clock::now() < until) {
    uint32_t size = sizeof buffer;
    if (s->Receive(&out->from, &out->to, buffer, &size)) {
      out->bytes.assign(buffer, buffer + size);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

uint32_t Word(const Got& g, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, g.bytes.data() + at, 4);
  return v;
}

// Sessions over UDP on this machine: ids in join order, joins and leaves as
// system messages, sends relayed through the host, a lost host reported.
TEST(EnetSession, PlayersJoinTalkAndLeave) {
  auto host = EnetSession::Create(0, "host");
  ASSERT_TRUE(host);
  auto a = EnetSession::Join("127.0.0.1", host->Port(), "ann");
  ASSERT_TRUE(a);
  Got g;
  ASSERT_TRUE(Next(host.get(), &g));  // the host hears of the join
  EXPECT_EQ(g.from, 0u);
  EXPECT_EQ(Word(g, 0), 3u);
  EXPECT_EQ(Word(g, 4), a->LocalId());
  EXPECT_STREQ(reinterpret_cast<const char*>(g.bytes.data() + 8), "ann");
  auto b = EnetSession::Join("127.0.0.1", host->Port(), "bob");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Players(), (std::vector<uint32_t>{2, 3, 4}));
  ASSERT_TRUE(Next(a.get(), &g));  // so does the earlier joiner
  EXPECT_EQ(Word(g, 4), b->LocalId());
  ASSERT_TRUE(Next(host.get(), &g));

  const uint8_t hello[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(host->Send(0, plat::kNetGuaranteed, hello, sizeof hello), plat::NetSendResult::Ok);
  for (EnetSession* s : {a.get(), b.get()}) {
    ASSERT_TRUE(Next(s, &g));
    EXPECT_EQ(g.from, host->LocalId());
    EXPECT_EQ(g.bytes, std::vector<uint8_t>(hello, hello + 5));
  }
  // A client's unguaranteed send to another client goes through the host,
  // which passes it on and keeps none of it.
  ASSERT_EQ(a->Send(b->LocalId(), 0, hello, 3), plat::NetSendResult::Ok);
  ASSERT_TRUE(Next(b.get(), &g));
  EXPECT_EQ(g.from, a->LocalId());
  EXPECT_EQ(g.bytes.size(), 3u);
  EXPECT_EQ(a->Send(99, 0, hello, 3), plat::NetSendResult::InvalidPlayer);

  b.reset();  // a player leaves
  ASSERT_TRUE(Next(host.get(), &g));
  EXPECT_EQ(Word(g, 0), 5u);
  EXPECT_EQ(Word(g, 4), 4u);
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(Word(g, 0), 5u);
  host.reset();  // the host leaves a player alone: the session is lost
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(Word(g, 0), 5u);
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(Word(g, 0), 0x31u);
  EXPECT_EQ(a->Send(0, 0, hello, 3), plat::NetSendResult::Failed);
}

// The host removes a player: he is out of the session, told that it is
// lost (not that the host left, so he takes nothing over); the others hear
// he left; nothing of the session reaches him and nothing of his reaches it.
TEST(EnetSession, ARemovedPlayerIsNoLongerAMember) {
  auto host = EnetSession::Create(0, "host");
  ASSERT_TRUE(host);
  auto a = EnetSession::Join("127.0.0.1", host->Port(), "ann");
  ASSERT_TRUE(a);
  auto b = EnetSession::Join("127.0.0.1", host->Port(), "bob");
  ASSERT_TRUE(b);
  Got g;
  for (EnetSession* s : {host.get(), host.get(), a.get()}) ASSERT_TRUE(Next(s, &g));  // the joins
  const uint32_t ann = a->LocalId();
  EXPECT_FALSE(host->RemovePlayer(host->LocalId()));
  EXPECT_FALSE(a->RemovePlayer(b->LocalId()));  // only the host removes
  ASSERT_TRUE(host->RemovePlayer(ann));
  EXPECT_FALSE(host->RemovePlayer(ann));
  EXPECT_EQ(host->Players(), (std::vector<uint32_t>{2, 4}));
  ASSERT_TRUE(Next(b.get(), &g));
  EXPECT_EQ(Word(g, 0), 5u);
  EXPECT_EQ(Word(g, 4), ann);
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(g.from, 0u);
  EXPECT_EQ(Word(g, 0), 0x31u);
  const uint8_t start[] = {5, 0, 0, 0};
  ASSERT_EQ(host->Send(0, plat::kNetGuaranteed, start, sizeof start), plat::NetSendResult::Ok);
  ASSERT_TRUE(Next(b.get(), &g));
  EXPECT_EQ(g.bytes, std::vector<uint8_t>(start, start + 4));
  a->Send(0, plat::kNetGuaranteed, start, sizeof start);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint8_t buffer[plat::kNetMaxMessage];
  uint32_t from = 0, to = 0, size = sizeof buffer;
  EXPECT_FALSE(a->Receive(&from, &to, buffer, &size)) << "the start reached a removed player";
  size = sizeof buffer;
  bool fromAnn = false;
  while (host->Receive(&from, &to, buffer, &size)) {
    fromAnn |= from == ann;
    size = sizeof buffer;
  }
  EXPECT_FALSE(fromAnn);
}

// The host leaves: the earliest joiner takes over, the other reconnects to
// it, and the two still reach each other.
TEST(EnetSession, TheEarliestJoinerTakesOverFromALeavingHost) {
  auto host = EnetSession::Create(0, "host");
  ASSERT_TRUE(host);
  auto a = EnetSession::Join("127.0.0.1", host->Port(), "ann");
  ASSERT_TRUE(a);
  auto b = EnetSession::Join("127.0.0.1", host->Port(), "bob");
  ASSERT_TRUE(b);
  Got g;
  ASSERT_TRUE(Next(a.get(), &g));  // bob joined
  host.reset();
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(Word(g, 0), 5u);  // the old host left
  EXPECT_EQ(Word(g, 4), 2u);
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(Word(g, 0), 0x101u);  // and this machine hosts now
  EXPECT_TRUE(a->IsHost());
  ASSERT_TRUE(Next(b.get(), &g));
  EXPECT_EQ(Word(g, 0), 5u);
  EXPECT_FALSE(b->IsHost());
  EXPECT_EQ(a->Players(), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(b->Players(), (std::vector<uint32_t>{3, 4}));
  // Once bob is back in, messages flow both ways.
  const uint8_t hello[] = {7, 8, 9};
  bool reached = false;
  for (int i = 0; i < 100 && !reached; ++i) {
    b->Send(a->LocalId(), plat::kNetGuaranteed, hello, 3);
    uint8_t buffer[64];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (a->Receive(&from, &to, buffer, &size)) {
      reached |= from == b->LocalId() && size == 3;
      size = sizeof buffer;
    }
  }
  ASSERT_TRUE(reached);
  ASSERT_EQ(a->Send(b->LocalId(), plat::kNetGuaranteed, hello, 3), plat::NetSendResult::Ok);
  bool back = false;
  while (!back && Next(b.get(), &g)) back = g.from == a->LocalId();
  EXPECT_TRUE(back);
}

// A player speaking the session's protocol by hand, to time what it says.
class RawPlayer {
 public:
  RawPlayer() { enet_ = enet_host_create(nullptr, 2, 2, 0, 0); }
  ~RawPlayer() {
    if (enet_) enet_host_destroy(enet_);
  }
  ENetPeer* Connect(uint16_t port) {
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    ENetPeer* peer = enet_host_connect(enet_, &address, 2, 0);
    ENetEvent event;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      if (enet_host_service(enet_, &event, 5) <= 0) continue;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == peer) return peer;
    }
    return nullptr;
  }
  void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(enet_);
  }
  // The first packet whose first byte is `op`, within two seconds, and
  // whether it came guaranteed.
  std::vector<uint8_t> Await(uint8_t op, bool* reliable = nullptr) {
    ENetEvent event;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      if (enet_host_service(enet_, &event, 5) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE) continue;
      std::vector<uint8_t> got(event.packet->data, event.packet->data + event.packet->dataLength);
      if (reliable) *reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
      enet_packet_destroy(event.packet);
      if (!got.empty() && got[0] == op) return got;
    }
    return {};
  }
  // Joins as "bob" (with no port of its own to take players on); the id the
  // host gives, 0 without a welcome.
  uint32_t Hello(ENetPeer* host) {
    Send(host, {1, 3, 'b', 'o', 'b', 0, 0});
    const std::vector<uint8_t> welcome = Await(2);
    if (welcome.size() < 5) return 0;
    return welcome[1] | welcome[2] << 8 | welcome[3] << 16 | static_cast<uint32_t>(welcome[4]) << 24;
  }
  void Service(int ms) {
    ENetEvent event;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until)
      if (enet_host_service(enet_, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(event.packet);
  }

 private:
  ENetHost* enet_ = nullptr;
};

void PutWord(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A host, a player through the session and one speaking it by hand, both
// joined.
class EnetTrio : public ::testing::Test {
 protected:
  void SetUp() override {
    host = EnetSession::Create(0, "host");
    ASSERT_TRUE(host);
    a = EnetSession::Join("127.0.0.1", host->Port(), "ann");
    ASSERT_TRUE(a);
    toHost = bob.Connect(host->Port());
    ASSERT_NE(toHost, nullptr);
    bobId = bob.Hello(toHost);
    ASSERT_NE(bobId, 0u);
  }
  std::unique_ptr<EnetSession> host, a;
  RawPlayer bob;
  ENetPeer* toHost = nullptr;
  uint32_t bobId = 0;
};

// A player who sends faster than the host reads fills only his own share of
// what waits unread; the others' messages still arrive, and what the host
// passes on goes as guaranteed as its sender sent it.
TEST_F(EnetTrio, AFloodKeepsToItsSendersShareAndRelaysKeepTheirGuarantee) {
  std::vector<uint8_t> fromBob{5};
  PutWord(fromBob, bobId);
  PutWord(fromBob, host->LocalId());
  fromBob.push_back(42);
  bob.Send(toHost, fromBob);

  const uint8_t word[] = {1, 2, 3, 4};
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(a->Send(host->LocalId(), plat::kNetGuaranteed, word, 4), plat::NetSendResult::Ok);
  // Sent after the flood on the same ordered way: once it reached bob, the
  // host has taken in the whole flood.
  ASSERT_EQ(a->Send(bobId, plat::kNetGuaranteed, word, 2), plat::NetSendResult::Ok);
  bool guaranteed = false;
  std::vector<uint8_t> relayed;
  for (int i = 0; i < 20 && relayed.size() != 11; ++i) relayed = bob.Await(5, &guaranteed);
  ASSERT_EQ(relayed.size(), 11u);
  EXPECT_TRUE(guaranteed);
  for (int i = 0; i < 5 && relayed.size() != 12; ++i) {
    ASSERT_EQ(a->Send(bobId, 0, word, 3), plat::NetSendResult::Ok);
    relayed = bob.Await(5, &guaranteed);
  }
  ASSERT_EQ(relayed.size(), 12u);
  EXPECT_FALSE(guaranteed) << "an unguaranteed message was passed on guaranteed";

  uint8_t buffer[plat::kNetMaxMessage];
  uint32_t from = 0, to = 0, size = sizeof buffer;
  int fromAnn = 0, fromBobCount = 0;
  while (host->Receive(&from, &to, buffer, &size)) {
    fromAnn += from == a->LocalId();
    fromBobCount += from == bobId && size == 1 && buffer[0] == 42;
    size = sizeof buffer;
  }
  EXPECT_EQ(fromBobCount, 1);
  EXPECT_GT(fromAnn, 1000);
  EXPECT_LT(fromAnn, 6000);
  // Read, the share is free again.
  ASSERT_EQ(a->Send(host->LocalId(), plat::kNetGuaranteed, word, 3), plat::NetSendResult::Ok);
  Got g;
  ASSERT_TRUE(Next(host.get(), &g));
  EXPECT_EQ(g.from, a->LocalId());
  EXPECT_EQ(g.bytes.size(), 3u);
}

// The host asks its relay filter about what one player says to the others:
// what it refuses reaches nobody else, while the host still gets it; what
// is said to the host alone is nobody else's to ask about.
TEST_F(EnetTrio, TheHostPassesOnOnlyWhatItsFilterLets) {
  Got g;
  ASSERT_TRUE(Next(a.get(), &g));  // ann hears of bob
  std::vector<std::pair<uint32_t, uint32_t>> asked;  // from, to
  host->SetRelayFilter([&asked](uint32_t from, uint32_t to, const uint8_t* data, uint32_t size) {
    asked.emplace_back(from, to);
    return size == 2 && data[0] == 1;
  });
  auto say = [&](uint32_t to, std::vector<uint8_t> message) {
    std::vector<uint8_t> b{5};
    PutWord(b, bobId);
    PutWord(b, to);
    b.insert(b.end(), message.begin(), message.end());
    bob.Send(toHost, b);
  };
  say(0, {2, 0});
  say(host->LocalId(), {1, 0});
  say(a->LocalId(), {2, 1});
  say(0, {1, 2});
  bob.Service(20);
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(g.from, bobId);
  EXPECT_EQ(g.bytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_FALSE(Next(a.get(), &g)) << "ann got more than the filter let through";
  std::vector<std::vector<uint8_t>> atHost;
  while (Next(host.get(), &g))
    if (g.from == bobId) atHost.push_back(g.bytes);
  EXPECT_EQ(atHost, (std::vector<std::vector<uint8_t>>{{2, 0}, {1, 0}, {1, 2}}));
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{bobId, 0}, {bobId, a->LocalId()}, {bobId, 0}};
  EXPECT_EQ(asked, want);
}

// The host's leaving reaches the players at different times: one that comes
// back to the earliest joiner before that one learnt it is the new host is
// still taken in once it is.
TEST_F(EnetTrio, APlayerBackBeforeTheNewHostKnowsIsTakenIn) {
  Got g;
  ASSERT_TRUE(Next(a.get(), &g));  // ann hears of bob
  // Bob already takes ann for the host while she still has hers.
  ENetPeer* toAnn = bob.Connect(a->Port());
  ASSERT_NE(toAnn, nullptr);
  std::vector<uint8_t> rejoin{6};
  PutWord(rejoin, bobId);
  bob.Send(toAnn, rejoin);
  bob.Service(100);
  ASSERT_FALSE(a->IsHost());
  host.reset();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Next(a.get(), &g));  // the host left; ann hosts now
  ASSERT_TRUE(a->IsHost());
  std::vector<uint8_t> data{5};
  PutWord(data, bobId);
  PutWord(data, a->LocalId());
  data.insert(data.end(), {7, 8, 9});
  bob.Send(toAnn, data);
  bob.Service(20);
  ASSERT_TRUE(Next(a.get(), &g));
  EXPECT_EQ(g.from, bobId);
  EXPECT_EQ(g.bytes, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(a->Send(bobId, plat::kNetGuaranteed, data.data(), 3), plat::NetSendResult::Ok);
  EXPECT_FALSE(bob.Await(5).empty());
}

// A session is found and described without joining it; one closed to
// joiners says so and turns them away.
TEST(EnetSession, QueryDescribesTheSession) {
  auto host = EnetSession::Create(0, "arena");
  ASSERT_TRUE(host);
  auto a = EnetSession::Join("127.0.0.1", host->Port(), "ann");
  ASSERT_TRUE(a);
  EnetSession::Info info;
  ASSERT_TRUE(EnetSession::Query("127.0.0.1", host->Port(), &info));
  EXPECT_EQ(info.name, "arena");
  EXPECT_EQ(info.players, 2);
  EXPECT_EQ(info.maxPlayers, 4);
  EXPECT_TRUE(info.joinable);
  EXPECT_EQ(host->Players().size(), 2u);  // the question joined nobody
  host->SetJoinable(false);
  ASSERT_TRUE(EnetSession::Query("127.0.0.1", host->Port(), &info));
  EXPECT_FALSE(info.joinable);
  EXPECT_FALSE(EnetSession::Join("127.0.0.1", host->Port(), "late", 500));
}

TEST(EnetSession, AFifthPlayerIsTurnedAway) {
  auto host = EnetSession::Create(0, "host");
  ASSERT_TRUE(host);
  std::vector<std::unique_ptr<EnetSession>> joined;
  for (int i = 0; i < 3; ++i) {
    joined.push_back(EnetSession::Join("127.0.0.1", host->Port(), "p" + std::to_string(i)));
    ASSERT_TRUE(joined.back());
  }
  EXPECT_FALSE(EnetSession::Join("127.0.0.1", host->Port(), "late", 500));
  EXPECT_EQ(host->Players().size(), 4u);
}

// Ports of their own, so that test programs running side by side do not
// find each other's sessions.
uint16_t TestPorts() { return static_cast<uint16_t>(31000 + (getpid() % 3000) * plat::kEnetPortCount); }

template <typename Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 1000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Two instances through the provider interface: the session is found on
// this machine, joined by its id, described to the joiner, and named.
TEST(EnetConnection, SessionsAreFoundJoinedDescribedAndLeft) {
  const std::vector<std::string> names = plat::NetProviderNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "ENet"), names.end());
  EXPECT_NE(plat::NetConnect("ENet"), nullptr);

  auto host = plat::EnetConnect(TestPorts());
  auto guest = plat::EnetConnect(TestPorts());
  ASSERT_TRUE(host && guest);
  EXPECT_TRUE(guest->EnumSessions().empty());
  plat::NetSessionDesc d;
  d.name = "Sky";
  d.maxPlayers = 3;
  d.flags = plat::kNetSessionMigrateHost;
  d.user1 = 2;
  ASSERT_TRUE(host->CreateSession(d));
  EXPECT_FALSE(host->CreateSession(d));
  plat::NetEndpoint* hostEnd = host->CreatePlayer("hoster");
  ASSERT_NE(hostEnd, nullptr);
  EXPECT_EQ(host->CreatePlayer("again"), nullptr);

  std::vector<plat::NetSessionDesc> list = guest->EnumSessions();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Sky");
  EXPECT_EQ(list[0].currentPlayers, 1);
  EXPECT_EQ(list[0].maxPlayers, 3);
  EXPECT_EQ(list[0].flags, plat::kNetSessionMigrateHost);
  EXPECT_EQ(list[0].user1, 2);
  EXPECT_NE(list[0].instance, 0u);
  EXPECT_FALSE(guest->JoinSession(list[0].instance + 1));
  ASSERT_TRUE(guest->JoinSession(list[0].instance));
  plat::NetSessionDesc seen;
  ASSERT_TRUE(guest->GetSessionDesc(&seen));
  EXPECT_EQ(seen.user1, 2);
  plat::NetEndpoint* guestEnd = guest->CreatePlayer("joiner");
  ASSERT_NE(guestEnd, nullptr);
  EXPECT_NE(guestEnd->LocalId(), hostEnd->LocalId());

  const std::vector<plat::NetPlayerInfo> players = guest->Players();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].name, "hoster");
  EXPECT_EQ(players[1].name, "joiner");
  EXPECT_EQ(players[1].id, guestEnd->LocalId());
  ASSERT_TRUE(WaitFor([&] { return host->Players().size() == 2; }));
  EXPECT_EQ(host->Players()[1].name, "joiner");
  ASSERT_TRUE(WaitFor([&] { return guest->GetSessionDesc(&seen) && seen.currentPlayers == 2; }));
  EXPECT_EQ(seen.name, "Sky");
  EXPECT_EQ(seen.instance, list[0].instance);

  // The host renames the session and closes it to joiners: the joiner hears
  // it, a finder sees it and cannot join; a joiner cannot change it.
  d.name = "Renamed";
  d.flags |= plat::kNetSessionJoinDisabled;
  ASSERT_TRUE(host->SetSessionDesc(d));
  EXPECT_FALSE(guest->SetSessionDesc(d));
  ASSERT_TRUE(WaitFor([&] { return guest->GetSessionDesc(&seen) && seen.name == "Renamed"; }));
  EXPECT_TRUE(seen.flags & plat::kNetSessionJoinDisabled);
  auto late = plat::EnetConnect(TestPorts());
  list = late->EnumSessions();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].currentPlayers, 2);
  EXPECT_FALSE(late->JoinSession(list[0].instance));

  // Messages flow between the two; the host's leaving reaches the joiner.
  const char hello[] = "hi";
  ASSERT_EQ(hostEnd->Send(0, plat::kNetGuaranteed, hello, sizeof hello), plat::NetSendResult::Ok);
  uint8_t buffer[plat::kNetMaxMessage];
  uint32_t from = 0, to = 0, size = 0;
  auto next = [&](plat::NetEndpoint* e) {
    return WaitFor([&] {
      size = sizeof buffer;
      return e->Receive(&from, &to, buffer, &size) && from != 0;
    });
  };
  ASSERT_TRUE(next(guestEnd));
  EXPECT_EQ(from, hostEnd->LocalId());
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "hi");
  host->Close();
  EXPECT_TRUE(late->EnumSessions().empty());
  guest->Close();
  EXPECT_FALSE(guest->GetSessionDesc(&seen));
}

// A second host on the machine takes the next port, and both are listed.
TEST(EnetConnection, TwoHostsOnOneMachineAreBothFound) {
  auto a = plat::EnetConnect(TestPorts());
  auto b = plat::EnetConnect(TestPorts());
  plat::NetSessionDesc d;
  d.name = "one";
  ASSERT_TRUE(a->CreateSession(d) && a->CreatePlayer("a"));
  d.name = "two";
  ASSERT_TRUE(b->CreateSession(d) && b->CreatePlayer("b"));
  std::vector<plat::NetSessionDesc> list = plat::EnetConnect(TestPorts())->EnumSessions();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].name, list[1].name);
}

}  // namespace
