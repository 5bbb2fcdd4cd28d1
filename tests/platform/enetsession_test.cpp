#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
