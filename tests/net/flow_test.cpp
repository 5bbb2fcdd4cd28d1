#include <gtest/gtest.h>

#include "net/flow.h"
#include "platform/messages.h"
#include "testkit/netrig.h"

using namespace testkit;

namespace {

// One context (the host unless a test says otherwise) and two bare peers P
// and Q whose traffic the test writes and reads by hand.
class FlowTest : public ::testing::Test {
 protected:
  Rig rig{1, 2};
  Machine& m = *rig.machines[0];
  NetContext& net = rig.Net(0);
  plat::NetEndpoint* p = rig.peers[0];
  plat::NetEndpoint* q = rig.peers[1];
  FlowQ* fp = net.FindFlowQ(p->LocalId());

  void Inject(plat::NetEndpoint* from, const std::vector<uint8_t>& wire) {
    rig.hub.Inject(from->LocalId(), m.Id(), wire.data(), static_cast<uint32_t>(wire.size()));
    net.DrainReceived();
  }
  void Packet(uint32_t seq, uint32_t ack = 0, plat::NetEndpoint* from = nullptr) {
    Inject(from ? from : p, Wire(kGameMsgFlow, seq, ack));
  }
  void PacketsFrom(uint32_t first, uint32_t last) {
    for (uint32_t s = first; s <= last; ++s) Packet(s);
  }
  // Sequence numbers of the flow packets handed to the game since last asked.
  std::vector<uint32_t> Delivered() {
    net.ProcessIncomingMsgs();
    std::vector<uint32_t> seqs;
    for (auto& d : m.games)
      if (ReadLe32(d.bytes.data() + kMsgType) == uint32_t(kGameMsgFlow)) seqs.push_back(ReadLe32(d.bytes.data() + kFlowSeq));
    m.games.clear();
    return seqs;
  }
  std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> r;
    for (uint32_t s = first; s <= last; ++s) r.push_back(s);
    return r;
  }
  void SendOut(int count) {
    for (int i = 0; i < count; ++i) {
      auto packet = FlowPacket(0, 0);
      ASSERT_EQ(net.FlowBroadcast(packet.data()), 1);
    }
  }
  std::vector<WireMsg> Nacks(plat::NetEndpoint* e) {
    std::vector<WireMsg> out;
    for (auto& w : Drain(e))
      if (w.type == kGameMsgNack) out.push_back(w);
    return out;
  }
};

TEST_F(FlowTest, ClientStartsItsStreamAtTheFirstPacketItSees) {
  net.session.host = 0;
  net.LocalFlow()->active = 0;
  auto keepAlive = FlowPacket(0, 0);
  EXPECT_EQ(net.FlowBroadcast(keepAlive.data()), 0);  // nothing goes out before the first packet
  Packet(37);
  EXPECT_EQ(Delivered(), (std::vector<uint32_t>{37}));
  EXPECT_TRUE(Drain(p).empty());
  EXPECT_TRUE(net.LocalFlow()->active);
  Packet(38);
  EXPECT_EQ(Delivered(), (std::vector<uint32_t>{38}));
}

TEST_F(FlowTest, FarAheadPacketIsResidualEarlyInAStreamAndHeldLater) {
  struct Case {
    uint32_t deliveredUpTo, seq;
    bool held;
  } cases[] = {{1, 60, false}, {19, 78, true}, {19, 19 + kMsgNodeCount + 1, false}};
  for (const Case& c : cases) {
    Rig fresh(1, 1);
    NetContext& n = fresh.Net(0);
    uint32_t from = fresh.peers[0]->LocalId(), to = fresh.machines[0]->Id();
    for (uint32_t s = 1; s <= c.deliveredUpTo + 1; ++s) {
      uint32_t seq = s <= c.deliveredUpTo ? s : c.seq;
      auto w = Wire(kGameMsgFlow, seq, 0);
      fresh.hub.Inject(from, to, w.data(), 12);
      n.DrainReceived();
    }
    EXPECT_EQ(ListSize(n.FindFlowQ(from)->holdlist), c.held ? 1 : 0) << c.seq;
    EXPECT_EQ(ListSize(n.incomingqueue), int32_t(c.deliveredUpTo)) << c.seq;
  }
}

TEST_F(FlowTest, MissingPacketIsNackedAtOnceOnlyWhileDupsAreFewElseAfterTheInterval) {
  for (bool fewDups : {true, false}) {
    Rig fresh(1, 1);
    NetContext& n = fresh.Net(0);
    plat::NetEndpoint* peer = fresh.peers[0];
    FlowQ* f = n.FindFlowQ(peer->LocalId());
    auto send = [&](uint32_t seq) {
      auto w = Wire(kGameMsgFlow, seq, 0);
      fresh.hub.Inject(peer->LocalId(), fresh.machines[0]->Id(), w.data(), 12);
      n.DrainReceived();
    };
    for (uint32_t s = 1; s <= 5; ++s) send(s);
    f->nacked = fewDups ? 10 : 0;
    send(7);
    auto nacks = Drain(peer);
    if (fewDups) {
      ASSERT_EQ(nacks.size(), 1u);
      EXPECT_EQ(nacks[0].type, kGameMsgNack);
      EXPECT_EQ(nacks[0].a, 6u);
      EXPECT_EQ(nacks[0].b, 6u);
    } else {
      EXPECT_TRUE(nacks.empty());
      fresh.clock.Advance(1);
      send(8);
      nacks = Drain(peer);
      ASSERT_EQ(nacks.size(), 1u);
      EXPECT_EQ(nacks[0].a, 6u);
      EXPECT_EQ(nacks[0].b, 6u);
    }
    send(6);
    n.ProcessIncomingMsgs();
    std::vector<uint32_t> seqs;
    for (auto& d : fresh.machines[0]->games) seqs.push_back(ReadLe32(d.bytes.data() + kFlowSeq));
    EXPECT_EQ(seqs, fewDups ? Range(1, 7) : Range(1, 8));
    EXPECT_EQ(f->nackRecCount, 0);
    EXPECT_EQ(f->nackHistogram[1], 1u);  // 6 came after one NACK
    EXPECT_EQ(ListSize(n.freelist), kMsgNodeCount);
  }
}

TEST_F(FlowTest, WideGapSendsOneShortNackAndKeepsSixtyRecords) {
  PacketsFrom(1, 10);
  fp->nacked = 1000;
  Packet(91);  // 11..90 missing
  auto nacks = Nacks(p);
  ASSERT_EQ(nacks.size(), 1u);
  EXPECT_EQ(nacks[0].a, 11u);
  EXPECT_EQ(nacks[0].b, 21u);
  EXPECT_EQ(fp->nackRecCount, kNackRecMax);
  EXPECT_EQ(fp->nacked, 1080u);
}

TEST_F(FlowTest, EveryGapBelowTheHeldPacketsIsAskedFor) {
  PacketsFrom(1, 10);
  fp->nacked = 100;
  std::vector<uint32_t> firsts;
  for (uint32_t s : {12u, 14u, 16u}) {
    Packet(s);
    for (auto& n : Nacks(p)) firsts.push_back(n.a);
  }
  EXPECT_EQ(firsts, (std::vector<uint32_t>{11, 13, 15}));
}

TEST_F(FlowTest, RepeatedNackWaitsTheMeanRoundTripButNoMoreThanTwiceTheFastest) {
  struct Case {
    uint32_t latencyMin, wait;
    bool again;
  } cases[] = {{20, 40, false}, {20, 41, true}, {0, 100, false}, {0, 101, true}};
  for (const Case& c : cases) {
    Rig fresh(1, 1);
    NetContext& n = fresh.Net(0);
    plat::NetEndpoint* peer = fresh.peers[0];
    FlowQ* f = n.FindFlowQ(peer->LocalId());
    auto send = [&](uint32_t seq) {
      auto w = Wire(kGameMsgFlow, seq, 0);
      fresh.hub.Inject(peer->LocalId(), fresh.machines[0]->Id(), w.data(), 12);
      n.DrainReceived();
    };
    for (uint32_t s = 1; s <= 10; ++s) send(s);
    f->nacked = 100;
    f->acked = 2;
    f->latencySum = 200;  // a mean of 100 ms
    f->latencyMin = c.latencyMin;
    send(12);
    ASSERT_EQ(Drain(peer).size(), 1u);
    fresh.clock.Advance(c.wait);
    send(13);
    EXPECT_EQ(Drain(peer).size(), c.again ? 1u : 0u) << c.latencyMin << " " << c.wait;
  }
}

TEST_F(FlowTest, NackIsAnsweredTwoAtOnceAndTheRestByThePump) {
  struct Case {
    uint32_t first, last;
    std::vector<uint32_t> atOnce, pumped;
  } cases[] = {
      {1, 5, {1, 2}, {3, 4, 5}},
      {0, 0xFFFFFFFFu, {1, 2}, {3, 4, 5}},  // a hostile range costs no more
      {4, 9, {4, 5}, {}},
      {7, 3, {}, {}},
      {6, 100, {}, {}},
  };
  PacketsFrom(1, 3);  // P's stream, so resends carry ack 3
  SendOut(5);
  Drain(p);
  Drain(q);
  for (const Case& c : cases) {
    Inject(p, Wire(kGameMsgNack, c.first, c.last));
    std::vector<uint32_t> seqs;
    for (auto& w : Drain(p)) {
      seqs.push_back(w.a);
      EXPECT_EQ(w.b, 3u);
    }
    EXPECT_EQ(seqs, c.atOnce) << c.first << ".." << c.last;
    net.ProcessResendQueue();
    seqs.clear();
    for (auto& w : Drain(p)) seqs.push_back(w.a);
    EXPECT_EQ(seqs, c.pumped) << c.first << ".." << c.last;
    EXPECT_TRUE(Drain(q).empty());
    net.ProcessResendQueue();
    EXPECT_TRUE(Drain(p).empty());
  }
}

TEST_F(FlowTest, ResendPumpHandlesThreeCopiesAPass) {
  SendOut(9);
  Drain(p);
  Inject(p, Wire(kGameMsgNack, 1, 9));
  EXPECT_EQ(Drain(p).size(), 2u);
  net.ProcessResendQueue();
  EXPECT_EQ(Drain(p).size(), 3u);
  net.ProcessResendQueue();
  EXPECT_EQ(Drain(p).size(), 3u);
  net.ProcessResendQueue();
  EXPECT_EQ(Drain(p).size(), 1u);
}

TEST_F(FlowTest, CopyIsFreedOnlyWhenEveryPlayerAcknowledgedIt) {
  SendOut(10);
  EXPECT_EQ(ListSize(net.sendqueue), 10);
  rig.clock.Advance(40);
  Packet(1, 10, p);
  EXPECT_EQ(ListSize(net.sendqueue), 10);
  EXPECT_EQ(fp->hehas, 10u);
  EXPECT_EQ(fp->acked, 10u);
  EXPECT_EQ(net.FlowAverageLatency(fp), 40u * 10 / 32);
  EXPECT_EQ(net.PlayerAverageLatency(p->LocalId()), 40u * 10 / 32);
  Packet(1, 9, q);
  EXPECT_EQ(ListSize(net.sendqueue), 1);
  Packet(2, 10, q);
  EXPECT_EQ(ListSize(net.sendqueue), 0);
  EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount - ListSize(net.incomingqueue));
}

TEST_F(FlowTest, AckBeyondWhatWasSentAcknowledgesNothingButIsKept) {
  SendOut(3);
  Packet(1, 4);
  EXPECT_EQ(fp->hehas, 4u);
  Packet(2, 0xFFFFFFFFu);
  EXPECT_EQ(fp->hehas, 0xFFFFFFFFu);
  EXPECT_EQ(fp->acked, 0u);
  Packet(1, 3, q);
  EXPECT_EQ(ListSize(net.sendqueue), 3);  // P still owes them
  Packet(3, 3);  // the real acknowledgement, below the claim, frees them
  EXPECT_EQ(fp->hehas, 3u);
  EXPECT_EQ(ListSize(net.sendqueue), 0);
}

// With nothing acknowledged yet, every send takes the player to have what
// came before it; the copies it passes over are still freed by his
// acknowledgement.
TEST_F(FlowTest, UnacknowledgedPlayerIsTakenToHaveWhatCameBeforeEachSend) {
  SendOut(2);
  EXPECT_EQ(fp->hehas, 1u);
  Packet(1, 0);  // his first packet acknowledges nothing
  EXPECT_EQ(fp->hehas, 0u);
  SendOut(1);
  EXPECT_EQ(fp->hehas, 2u);
  Packet(2, 3);
  Packet(1, 3, q);
  EXPECT_EQ(ListSize(net.sendqueue), 0);
  EXPECT_EQ(fp->acked, 3u);
}

TEST_F(FlowTest, DuplicatesAreDroppedAndCountedButTheirAckCounts) {
  SendOut(3);
  PacketsFrom(1, 2);
  Packet(2, 3);
  EXPECT_EQ(fp->dups, 1u);
  EXPECT_EQ(fp->hehas, 3u);
  Packet(4);
  Packet(4);  // the same early packet twice is held once
  EXPECT_EQ(ListSize(fp->holdlist), 1);
  EXPECT_EQ(fp->dups, 2u);
  Packet(3);
  EXPECT_EQ(Delivered(), Range(1, 4));
  EXPECT_EQ(ListSize(fp->holdlist), 0);
}

TEST_F(FlowTest, StaleHeldPacketIsDiscardedInsteadOfStoppingTheStream) {
  PacketsFrom(1, 3);
  MsgNode* stale = RemHead(net.freelist);
  stale->key = 2;
  AddMsg(fp->holdlist, stale);
  Packet(5);
  Packet(4);
  EXPECT_EQ(Delivered(), Range(1, 5));
  EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount);
}

TEST_F(FlowTest, HoldListIsBoundedPerPeer) {
  PacketsFrom(1, 10);
  PacketsFrom(12, 111);
  EXPECT_EQ(ListSize(fp->holdlist), kHoldListMax);
  Packet(11);
  EXPECT_EQ(Delivered(), Range(1, 11 + kHoldListMax));
  EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount);
  fp->nacked = 1000;
  rig.clock.Advance(1);
  Packet(100);  // the dropped ones are asked for again
  auto nacks = Nacks(p);
  ASSERT_FALSE(nacks.empty());
  EXPECT_EQ(nacks.back().a, 12u + kHoldListMax);
}

// One peer's flood takes no more than his share of the pool: the rest of
// it is dropped, without a fatal report, and the other players still get
// through. Once the game took what was queued, the share is free again.
TEST_F(FlowTest, FloodingPeerHoldsOnlyHisShareOfThePool) {
  struct Case {
    const char* what;
    uint32_t from;
    std::vector<uint8_t> wire;
    int32_t share;
  } cases[] = {
      {"chat-sized game messages", p->LocalId(), Wire(3, 0, 0), kPeerShare},
      {"NACKs from a player no longer listed", 99, Wire(kGameMsgNack, 1, 1), kStrangerShare},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 600; ++i) rig.hub.Inject(c.from, m.Id(), c.wire.data(), static_cast<uint32_t>(c.wire.size()));
    net.DrainReceived();
    EXPECT_EQ(ListSize(net.incomingqueue), c.share) << c.what;
    EXPECT_EQ(net.SharedNodes(c.from), c.share) << c.what;
    EXPECT_EQ(m.Posted(NetNoBuffers), 0) << c.what;
    Inject(q, Wire(3, 0, 0));
    EXPECT_EQ(ListSize(net.incomingqueue), c.share + 1) << c.what;
    net.ProcessIncomingMsgs();
    EXPECT_EQ(m.games.size(), size_t(c.share) + 1) << c.what;
    EXPECT_EQ(m.games.back().from, q->LocalId()) << c.what;
    m.games.clear();
    EXPECT_EQ(net.SharedNodes(c.from), 0) << c.what;
    EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount) << c.what;
  }
  EXPECT_EQ(net.droppedOverShare(), 2u * 600 - kPeerShare - kStrangerShare);
}

// A player who stops acknowledging for a while (here 150 packets, some 15 s
// of a game) is still owed every copy: when he asks again, the first two he
// names go out at once and the rest through the resend pump.
TEST_F(FlowTest, APlayerWhoStallsGetsWhatHeMissedWhenHeAsks) {
  SendOut(150);
  Packet(1, 150, q);  // Q took everything
  Drain(p);
  Inject(p, Wire(kGameMsgNack, 1, 150));
  std::vector<uint32_t> resent;
  for (auto& w : Drain(p)) resent.push_back(w.a);
  EXPECT_EQ(resent, (std::vector<uint32_t>{1, 2}));
  for (int pass = 0; pass < 60; ++pass) net.ProcessResendQueue();
  resent.clear();
  for (auto& w : Drain(p)) resent.push_back(w.a);
  EXPECT_EQ(resent, Range(3, 150));
  Packet(2, 150, p);
  EXPECT_EQ(ListSize(net.sendqueue), 0);
}

// Only when the pool runs out is the player who owes its copies given up
// on, whichever part of the game needs a buffer first: his copies are
// freed, none are kept for him any more, and he is reported as a player
// who left, once; the game is not closed.
TEST_F(FlowTest, WhenThePoolRunsOutThePlayerItsCopiesAreOwedLeavesOpenly) {
  enum Need { kMainLoopCheck, kCopyOfASend, kReceivedMessage };
  for (Need need : {kMainLoopCheck, kCopyOfASend, kReceivedMessage}) {
    SCOPED_TRACE(need);
    Rig fresh(1, 2);
    Machine& host = *fresh.machines[0];
    NetContext& n = fresh.Net(0);
    plat::NetEndpoint* lagging = fresh.peers[0];
    plat::NetEndpoint* keeping = fresh.peers[1];
    uint32_t keepingSeq = 0;
    auto inject = [&](plat::NetEndpoint* from, const std::vector<uint8_t>& wire) {
      fresh.hub.Inject(from->LocalId(), host.Id(), wire.data(), static_cast<uint32_t>(wire.size()));
      n.DrainReceived();
    };
    // The other player acknowledges all along; the laggard never does.
    auto sendOut = [&](int count) {
      for (int i = 0; i < count; ++i) {
        auto packet = FlowPacket(0, 0);
        n.FlowBroadcast(packet.data());
        inject(keeping, Wire(kGameMsgFlow, ++keepingSeq, n.GetMySendSeq() - 1));
        n.ProcessIncomingMsgs();
        host.games.clear();
      }
      Drain(lagging);
      Drain(keeping);
    };
    // Fewer than ten buffers left for the main loop; none at all for the
    // others (the last copy taken with nothing received after it).
    const int filled = need == kMainLoopCheck ? kMsgNodeCount - 9 : kMsgNodeCount;
    sendOut(need == kMainLoopCheck ? filled : filled - 1);
    if (need != kMainLoopCheck) {
      auto last = FlowPacket(0, 0);
      n.FlowBroadcast(last.data());
    }
    EXPECT_EQ(ListSize(n.sendqueue), filled) << "every copy kept";
    EXPECT_EQ(host.Posted(0x46C), 0);
    switch (need) {
      case kMainLoopCheck: n.NetFatalExit(); break;
      case kCopyOfASend: {
        auto packet = FlowPacket(0, 0);
        EXPECT_EQ(n.FlowBroadcast(packet.data()), 1);
        break;
      }
      case kReceivedMessage: inject(keeping, Wire(3, 0, 0)); break;
    }
    EXPECT_EQ(host.Posted(0x46C), 1);
    EXPECT_EQ(host.Posted(WM_CLOSE), 0);
    EXPECT_EQ(host.Posted(NetNoBuffers), 0);
    EXPECT_TRUE(n.FindFlowQ(lagging->LocalId())->givenUp);
    n.ProcessIncomingMsgs();
    sendOut(20);
    EXPECT_EQ(ListSize(n.sendqueue), 0) << "nothing kept for him since";
    n.NetFatalExit();
    EXPECT_EQ(host.Posted(0x46C), 1) << "reported once";
    EXPECT_EQ(ListSize(n.freelist), kMsgNodeCount);
    // Once gone, a new player in his flow slot is owed copies again.
    EXPECT_EQ(n.DestroyFlow(lagging->LocalId()), 1);
    EXPECT_EQ(n.CreateFlowQ(lagging->LocalId()), 1);
    EXPECT_FALSE(n.FindFlowQ(lagging->LocalId())->givenUp);
  }
}

// Flow packets beyond the share are lost as on the wire: the stream takes
// them again once asked for, and nothing is delivered twice or out of order.
TEST_F(FlowTest, FlowPacketsBeyondTheShareAreLostNotMisordered) {
  PacketsFrom(1, 100);
  EXPECT_EQ(ListSize(net.incomingqueue), kPeerShare);
  EXPECT_EQ(Delivered(), Range(1, kPeerShare));
  fp->nacked = 100;
  Packet(kPeerShare + 5);
  auto nacks = Nacks(p);
  ASSERT_EQ(nacks.size(), 1u);
  EXPECT_EQ(nacks[0].a, uint32_t(kPeerShare) + 1);
  PacketsFrom(kPeerShare + 1, kPeerShare + 10);
  EXPECT_EQ(Delivered(), Range(kPeerShare + 1, kPeerShare + 10));
  EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount);
}

TEST_F(FlowTest, MalformedOrForeignMessages) {
  uint8_t shortFlow[8] = {11, 0, 0, 0, 1, 0, 0, 0};
  struct Case {
    const char* what;
    uint32_t from;
    std::vector<uint8_t> wire;
    bool dispatched;
  } cases[] = {
      {"short flow packet", p->LocalId(), {shortFlow, shortFlow + 8}, false},
      {"sequence number 0", p->LocalId(), Wire(kGameMsgFlow, 0, 0), false},
      {"flow packet from a stranger", 99, Wire(kGameMsgFlow, 1, 0), false},
      {"NACK from a stranger", 99, Wire(kGameMsgNack, 1, 1), true},
      {"latency settings", p->LocalId(), Wire(kGameMsgLatency, 100, 100), true},
      {"other game message", p->LocalId(), Wire(5, 1, 1), true},
  };
  for (const Case& c : cases) {
    rig.hub.Inject(c.from, m.Id(), c.wire.data(), static_cast<uint32_t>(c.wire.size()));
    net.DrainReceived();
    net.ProcessIncomingMsgs();
    EXPECT_EQ(m.games.size(), c.dispatched ? 1u : 0u) << c.what;
    m.games.clear();
    EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount) << c.what;
  }
  // A peer's latency settings change nothing here.
  EXPECT_EQ(net.LocalFlow()->lossPercent, 0u);
  EXPECT_EQ(net.LocalFlow()->latency, 0u);
  SendOut(1);
  EXPECT_EQ(Drain(p).size(), 1u);
}

TEST_F(FlowTest, SendRefusals) {
  auto packet = FlowPacket(1, 0);
  std::vector<uint8_t> big(kMsgBufferSize + 4);
  WriteLe32(big.data(), static_cast<uint32_t>(big.size()));
  WriteLe32(big.data() + 4, static_cast<uint32_t>(kGameMsgFlow));
  EXPECT_EQ(net.SendGameMsg(big.data(), p->LocalId(), 0), DPERR_SENDTOOBIG);
  EXPECT_EQ(net.SendGameMsg(packet.data(), kPlayerGone, 0), E_FAIL);
  net.session.connected = 0;
  EXPECT_EQ(net.SendGameMsg(packet.data(), p->LocalId(), 0), E_FAIL);
  net.session.connected = 1;
  EXPECT_EQ(ListSize(net.sendqueue), 0);

  std::vector<MsgNode*> taken;
  while (MsgNode* n = RemHead(net.freelist)) taken.push_back(n);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(net.SendGameMsg(packet.data(), p->LocalId(), 0), E_OUTOFMEMORY);
  EXPECT_EQ(m.Posted(WM_CLOSE), 1);
  net.NetFatalExit();
  EXPECT_EQ(m.Posted(WM_CLOSE), 1);
  for (MsgNode* n : taken) AddMsg(net.freelist, n);
}

TEST_F(FlowTest, DestroyedFlowGivesBackItsHeldPacketsAndItsShareOfTheCopies) {
  SendOut(5);
  Packet(1, 2);
  Packet(3);
  EXPECT_EQ(ListSize(fp->holdlist), 1);
  EXPECT_EQ(net.DestroyFlow(0), 0);
  EXPECT_EQ(net.DestroyFlow(kPlayerGone), 0);
  EXPECT_EQ(net.DestroyFlow(12345), 0);
  EXPECT_EQ(net.DestroyFlow(p->LocalId()), 1);
  EXPECT_EQ(net.FindFlowQ(p->LocalId()), nullptr);
  EXPECT_EQ(ListSize(net.sendqueue), 5);  // Q still owes all five
  Packet(1, 5, q);
  EXPECT_EQ(ListSize(net.sendqueue), 0);
  net.ProcessIncomingMsgs();
  EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount);
}

TEST_F(FlowTest, SixFlowsAtMost) {
  EXPECT_EQ(net.CreateFlowQ(p->LocalId()), 1);  // already there
  for (uint32_t id = 100; id < 103; ++id) EXPECT_EQ(net.CreateFlowQ(id), 1);
  EXPECT_EQ(net.CreateFlowQ(200), 0);
  EXPECT_EQ(net.CreateFlowQ(0), 0);
  EXPECT_EQ(net.GetPlayerMask(p->LocalId()), fp->playerMask);
  EXPECT_EQ(net.GetReSendMask(p->LocalId()), fp->playerMask << 4);
  EXPECT_EQ(net.GetPlayerMask(200), 0u);
}

}  // namespace
