/*
 * Checks the message lists and the receive path built on them. Nodes move from a free list to the
 * incoming queue when DrainReceived takes messages off the endpoint, and go back once
 * ProcessIncomingMsgs has handed them to the game or system dispatcher. The list tests cover
 * order, links and the rule that a thread holds one list lock at a time. The receive tests send
 * from a bare peer, or inject system messages, and then read what the machine posted and
 * delivered.
 */
#include <gtest/gtest.h>

#include "net/msgbuf.h"
#include "testkit/netrig.h"

using namespace testkit;

namespace {

// Follows only the next links from the head, so the tests look at last and prev separately.
std::vector<uint32_t> Keys(const MsgList& list) {
  std::vector<uint32_t> keys;
  for (MsgNode* n = list.first; n; n = n->next) keys.push_back(n->key);
  return keys;
}

TEST(MsgList, SortedInsertKeepsArrivalOrderAmongEqualKeys) {
  MsgList list;
  MsgNode n[4];
  // The two 5s are told apart by address: n[0] came first and has to stay ahead of n[2].
  uint32_t keys[] = {5, 3, 5, 9};
  for (int i = 0; i < 4; ++i) {
    n[i].key = keys[i];
    EXPECT_EQ(InsertMsgSorted(list, &n[i]), &n[i]);
  }
  EXPECT_EQ(Keys(list), (std::vector<uint32_t>{3, 5, 5, 9}));
  EXPECT_EQ(list.first->next, &n[0]);  // the first 5 stays ahead of the second
  EXPECT_EQ(list.first->next->next, &n[2]);
  EXPECT_EQ(list.last->prev, &n[2]);
  EXPECT_EQ(ListSize(list), 4);
}

TEST(MsgList, RemovalFromEveryPlaceKeepsLinksAndCount) {
  MsgList list;
  EXPECT_EQ(RemHead(list), nullptr);
  EXPECT_EQ(ListSize(list), 0);
  MsgNode n[4];
  for (int i = 0; i < 4; ++i) {
    n[i].key = i;
    AddMsg(list, &n[i]);
  }
  RemMsg(list, &n[2]);  // middle
  RemMsg(list, &n[3]);  // tail
  EXPECT_EQ(Keys(list), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(list.last, &n[1]);
  EXPECT_EQ(RemHead(list), &n[0]);
  // The new head must not point back at the node just taken off.
  EXPECT_EQ(list.first->prev, nullptr);
  RemMsg(list, &n[1]);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(ListSize(list), 0);
  // The node was removed as a tail earlier; adding it to the emptied list must set both ends
  // again.
  AddMsg(list, &n[3]);
  EXPECT_EQ(list.first, &n[3]);
  EXPECT_EQ(list.last, &n[3]);
}

TEST(MsgListDeathTest, TwoListLocksAtOnceAbort) {
  MsgList a, b;
  {
    MsgListLock lock(a);
    EXPECT_EQ(MsgListLocksHeld(), 1);
  }
  EXPECT_EQ(MsgListLocksHeld(), 0);
  // The second lock is taken in a child process, so the abort does not end the test program
  // itself.
  EXPECT_DEATH(
      {
        MsgListLock first(a);
        MsgListLock second(b);
      },
      "");
}

// The receive side: one context whose player receives from a bare peer.
class ReceiveTest : public ::testing::Test {
 protected:
  Rig rig{1, 1};
  Machine& m = *rig.machines[0];
  NetContext& net = rig.Net(0);
  plat::NetEndpoint* peer = rig.peers[0];

  // The bytes travel without a size word; the receiving side puts it in front.
  void FromPeer(const std::vector<uint8_t>& wire) {
    ASSERT_EQ(peer->Send(m.Id(), 0, wire.data(), static_cast<uint32_t>(wire.size())), plat::NetSendResult::Ok);
  }
};

TEST_F(ReceiveTest, OneWakeIncomingPerWakeThatReceived) {
  EXPECT_FALSE(net.DrainReceived());
  EXPECT_EQ(m.Posted(NetIncoming), 0);
  for (int i = 0; i < 3; ++i) FromPeer(Wire(5, i, 0));
  EXPECT_TRUE(net.DrainReceived());
  // Three messages lead to one post, since a single wake empties the endpoint.
  EXPECT_EQ(m.Posted(NetIncoming), 1);
  EXPECT_EQ(ListSize(net.incomingqueue), 3);
  net.ProcessIncomingMsgs();
  ASSERT_EQ(m.games.size(), 3u);
  // Every node is back on the free list after dispatch, so none has leaked.
  EXPECT_EQ(ListSize(net.freelist), kMsgNodeCount);
}

TEST_F(ReceiveTest, DispatchersGetGameMessagesWholeAndSystemMessagesWithoutSizeWord) {
  FromPeer(Wire(5, 7, 8));
  uint8_t created[8] = {3, 0, 0, 0, 9, 0, 0, 0};
  rig.hub.Inject(0, m.Id(), created, sizeof created);
  net.DrainReceived();
  net.session.connected = 0;
  net.ProcessIncomingMsgs();  // nothing while not connected
  EXPECT_TRUE(m.games.empty());
  net.session.connected = 1;
  net.ProcessIncomingMsgs();
  ASSERT_EQ(m.games.size(), 1u);
  EXPECT_EQ(m.games[0].from, peer->LocalId());
  EXPECT_EQ(m.games[0].to, m.Id());
  // 12 bytes on the wire plus the 4-byte size word. The type follows at offset 4, which puts the
  // first value, 7, at offset 8.
  EXPECT_EQ(m.games[0].bytes.size(), 16u);
  EXPECT_EQ(ReadLe32(m.games[0].bytes.data()), 16u);
  EXPECT_EQ(ReadLe32(m.games[0].bytes.data() + 8), 7u);
  ASSERT_EQ(m.systems.size(), 1u);
  EXPECT_EQ(m.systems[0].bytes, std::vector<uint8_t>(created, created + 8));
}

TEST_F(ReceiveTest, SessionLostIsNotedAndStillDispatched) {
  uint8_t lost[4] = {0x31, 0, 0, 0};
  rig.hub.Inject(0, m.Id(), lost, sizeof lost);
  net.DrainReceived();
  // The loss is noted while draining, before the message is dispatched, so sending can be refused
  // from then on.
  EXPECT_TRUE(net.session.sessionLost);
  net.ProcessIncomingMsgs();
  EXPECT_EQ(m.systems.size(), 1u);
  auto packet = FlowPacket(1, 0);
  EXPECT_EQ(net.SendGameMsg(packet.data(), peer->LocalId(), 0), DPERR_NOCONNECTION);
}

TEST_F(ReceiveTest, WithEveryBufferTakenOneMessageIsDroppedPerWake) {
  // Empties the free list, so that receiving has no node to put a message in.
  std::vector<MsgNode*> taken;
  while (MsgNode* n = RemHead(net.freelist)) taken.push_back(n);
  ASSERT_EQ(taken.size(), size_t(kMsgNodeCount));
  FromPeer(Wire(5, 1, 0));
  FromPeer(Wire(5, 2, 0));
  // The first message is taken off the endpoint and lost; the second stays there for the next
  // wake.
  EXPECT_FALSE(net.DrainReceived());
  EXPECT_EQ(m.Posted(NetNoBuffers), 1);
  EXPECT_EQ(m.Posted(NetIncoming), 0);
  AddMsg(net.freelist, taken.back());
  taken.pop_back();
  EXPECT_TRUE(net.DrainReceived());  // the second message, received normally
  EXPECT_EQ(m.Posted(NetNoBuffers), 1);
  net.ProcessIncomingMsgs();
  ASSERT_EQ(m.games.size(), 1u);
  // The value 2 shows that the first message was dropped for good and not merely delayed.
  EXPECT_EQ(ReadLe32(m.games[0].bytes.data() + 8), 2u);
  // The nodes were only borrowed; they go back before the rig shuts the context down.
  for (MsgNode* n : taken) AddMsg(net.freelist, n);
}

}  // namespace
