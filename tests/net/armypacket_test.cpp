#include <gtest/gtest.h>

#include <vector>

#include "net/comm.h"
#include "net/netglobal.h"
#include "net/scorebox.h"
#include "platform/clock.h"
#include "platform/netsession.h"
#include "platform/trace.h"
#include "shell/army.h"
#include "shell/endian.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "testkit/itemworld.h"
#include "testkit/maps.h"
#include "world/item.h"
#include "world/itemmsg.h"
#include "world/map.h"

namespace {

// The map and unit lists of a running game, as army messages need them.
struct LoadedWorld {
  LoadedWorld() {
    MapCreateBlank(32, 32);
    CreateArmyForces();
  }
  ~LoadedWorld() {
    MapReset();
    FreeArmyForces();
  }
};

// The game's session hosted over the loopback with one raw peer whose
// inbox shows what went out.
class ArmyPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TestClockSet(10000);
    CommReset();
    host_ = loop_.AddPlayer();
    peer_ = loop_.AddPlayer();
    CommAttach(host_, 1);
  }
  void TearDown() override {
    CommReset();
    GameInfo.NextMenuState = 0;
    GameInfo.ModeChangeRequested = 0;
  }
  void Join() { CommAddPeer(static_cast<int32_t>(peer_->LocalId()), "peer"); }
  static std::vector<uint8_t> Msg(uint16_t length, int16_t kind, uint32_t uid = 0) {
    std::vector<uint8_t> m(length, 0);
    WriteLe16(m.data(), length);
    WriteLe16(m.data() + 2, static_cast<uint16_t>(kind));
    WriteLe32(m.data() + 4, uid);
    return m;
  }
  // Flow packets the peer got, on the wire (no size word).
  std::vector<std::vector<uint8_t>> PeerPackets() {
    loop_.Pump();
    std::vector<std::vector<uint8_t>> out;
    uint8_t buffer[2048];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    while (peer_->Receive(&from, &to, buffer, &size)) {
      if (ReadLe32(buffer) == 11) out.emplace_back(buffer, buffer + size);
      size = sizeof buffer;
    }
    return out;
  }

  plat::LoopbackNet loop_{nullptr};
  plat::NetEndpoint* host_ = nullptr;
  plat::NetEndpoint* peer_ = nullptr;
};

TEST_F(ArmyPacket, AlonePacketStaysEmptyAndFlushSucceeds) {
  const std::vector<uint8_t> m = Msg(20, 17, 0x200123);
  ArmyMessageSend(m.data());
  EXPECT_EQ(ArmyPacketSize(), 16u);
  EXPECT_EQ(ArmyMessageFlush(0), 1);
  EXPECT_TRUE(PeerPackets().empty());
}

TEST_F(ArmyPacket, FillsThenFlushesAtTheSizeLimit) {
  Join();
  plat::TestClockAdvance(200);  // old enough to go as soon as it is asked to
  const std::vector<uint8_t> m = Msg(80, 17, 0x200123);
  for (int i = 0; i < 11; ++i) ArmyMessageSend(m.data());
  EXPECT_EQ(ArmyPacketSize(), 16u + 11 * 80);
  EXPECT_TRUE(PeerPackets().empty());
  // The 12th makes 976, and 976 + 80 reaches the limit: out at once.
  ArmyMessageSend(m.data());
  EXPECT_EQ(ArmyPacketSize(), 16u);
  const auto packets = PeerPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 12u + 12 * 80);
  EXPECT_EQ(ReadLe32(packets[0].data() + 4), 1u);  // first sequence
  EXPECT_EQ(Net().GetMySendSeq(), 2u);
}

TEST_F(ArmyPacket, MessageThatDoesNotFitGoesInTheNextPacket) {
  Join();
  const std::vector<uint8_t> m = Msg(500, 17), small = Msg(40, 17);
  ArmyMessageSend(m.data());
  ArmyMessageSend(m.data());  // 1016: a young packet stays
  EXPECT_EQ(ArmyPacketSize(), 16u + 1000);
  EXPECT_TRUE(PeerPackets().empty());
  ArmyMessageSend(small.data());  // 1016 + 40 > 1024: the full one goes at once
  EXPECT_EQ(ArmyPacketSize(), 16u + 40);
  const auto packets = PeerPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 12u + 1000);
}

// A client before its first packet from the host cannot send: what does not
// fit is dropped, and the sender is never held up.
TEST(ArmyPacketClient, FullPacketBeforeTheFlowStartsDropsTheMessage) {
  plat::TestClockSet(10000);
  CommReset();
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* host = loop.AddPlayer();
  CommAttach(me, 0);
  CommAddPeer(static_cast<int32_t>(host->LocalId()), "host");
  CommAddPeer(static_cast<int32_t>(me->LocalId()), "me");
  std::vector<uint8_t> m(500, 0);
  m[0] = 0xF4;  // 500
  m[1] = 0x01;
  m[2] = 17;
  for (int i = 0; i < 4; ++i) ArmyMessageSend(m.data());
  EXPECT_EQ(ArmyPacketSize(), 16u + 1000);
  EXPECT_EQ(ArmyMessageFlush(0), 0);
  CommReset();
}

TEST_F(ArmyPacket, EmptyPacketKeepsTheFlowAliveEvery100Ms) {
  Join();
  EXPECT_EQ(ArmyMessageFlush(0), 0);
  plat::TestClockAdvance(101);
  EXPECT_EQ(ArmyMessageFlush(0), 1);
  plat::TestClockAdvance(50);
  EXPECT_EQ(ArmyMessageFlush(0), 0);
  plat::TestClockAdvance(51);
  EXPECT_EQ(ArmyMessageFlush(0), 1);
  EXPECT_EQ(PeerPackets().size(), 2u);
}

TEST_F(ArmyPacket, OversizeAndZeroLengthMessagesAreNotQueued) {
  Join();
  const std::vector<uint8_t> zero = Msg(8, 17);
  std::vector<uint8_t> z = zero;
  WriteLe16(z.data(), 0);
  ArmyMessageSend(z.data());
  const std::vector<uint8_t> huge = Msg(1016, 17);
  ArmyMessageSend(huge.data());
  EXPECT_EQ(ArmyPacketSize(), 16u);
}

// A packet from the host: the end-of-game message acts, and unpacking stops
// at a length that runs past the packet.
TEST(ArmyUnpack, BogusLengthEndsThePacketAfterWhatCameBefore) {
  LoadedWorld world;
  plat::TestClockSet(10000);
  CommReset();
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* host = loop.AddPlayer();
  CommAttach(me, 0);
  const int32_t hostId = static_cast<int32_t>(host->LocalId());
  CommAddPeer(hostId, "host");
  CommAddPeer(static_cast<int32_t>(me->LocalId()), "me");
  gpComm->hostId = hostId;
  ASSERT_EQ(LocalArmy, 1);

  std::vector<uint8_t> packet(16 + 8 + 8, 0);
  WriteLe32(packet.data(), static_cast<uint32_t>(packet.size()));
  WriteLe32(packet.data() + 4, 11);
  WriteLe16(packet.data() + 16, 8);  // kind 4 (lost), about no item
  WriteLe16(packet.data() + 18, 4);
  WriteLe16(packet.data() + 24, 2000);
  WriteLe16(packet.data() + 26, 5);
  MpResult = -7;
  UnpackArmyMsgs(packet.data(), static_cast<uint32_t>(packet.size()), hostId);
  EXPECT_EQ(MpResult, 0);  // the host's side; the won message never ran
  EXPECT_EQ(GameInfo.NextMenuState, 45);

  // The same from a peer that is not the host changes nothing.
  MpResult = -7;
  UnpackArmyMsgs(packet.data(), static_cast<uint32_t>(packet.size()), static_cast<int32_t>(me->LocalId()) + 50);
  EXPECT_EQ(MpResult, -7);
  CommReset();
  GameInfo.NextMenuState = 0;
  GameInfo.ModeChangeRequested = 0;
}

// A faster machine's first packets (its units' creation) reach a machine
// that is still loading the level: they wait for the load, then run in
// order; a level torn down forgets them.
TEST(ArmyUnpack, PacketsArrivingDuringTheLoadWaitForItsEnd) {
  LoadedWorld world;  // by the time the load ends
  plat::TestClockSet(10000);
  CommReset();
  plat::LoopbackNet loop(nullptr);
  plat::NetEndpoint* me = loop.AddPlayer();
  plat::NetEndpoint* host = loop.AddPlayer();
  CommAttach(me, 0);
  const int32_t hostId = static_cast<int32_t>(host->LocalId());
  CommAddPeer(hostId, "host");
  CommAddPeer(static_cast<int32_t>(me->LocalId()), "me");
  gpComm->hostId = hostId;
  std::vector<uint8_t> packet(16 + 8, 0);
  WriteLe32(packet.data(), static_cast<uint32_t>(packet.size()));
  WriteLe32(packet.data() + 4, 11);
  WriteLe16(packet.data() + 16, 8);  // kind 4 (lost), about no item
  WriteLe16(packet.data() + 18, 4);

  GameInfo.NetStartLoad = 1;
  MpResult = -7;
  UnpackArmyMsgs(packet.data(), static_cast<uint32_t>(packet.size()), hostId);
  EXPECT_EQ(MpResult, -7) << "nothing runs before the level is there";
  GameInfo.NetStartLoad = 0;
  ReleaseHeldArmyMsgs();
  EXPECT_EQ(MpResult, 0);
  MpResult = -7;
  ReleaseHeldArmyMsgs();
  EXPECT_EQ(MpResult, -7) << "released once";

  GameInfo.NetStartLoad = 1;
  UnpackArmyMsgs(packet.data(), static_cast<uint32_t>(packet.size()), hostId);
  GameInfo.NetStartLoad = 0;
  DropHeldArmyMsgs();
  ReleaseHeldArmyMsgs();
  EXPECT_EQ(MpResult, -7);
  CommReset();
  GameInfo.NextMenuState = 0;
  GameInfo.ModeChangeRequested = 0;
}

// Army messages that reach a machine on the set-up screens, where no level
// is loaded (no map, no grid, no unit lists): the creation of the sender's
// trooper and, from the host, the end of the game. They are dropped with a
// trace line whoever sends them; once a level is there the same packet
// acts. The host's game time, for the results that outlive the level, is
// taken whenever it comes.
TEST(ArmyUnpack, NothingActsBeforeALevelIsLoaded) {
  struct Case {
    const char* name;
    bool meHost;
  };
  for (const Case& c : {Case{"a peer to the host", true}, Case{"the host to a client", false}}) {
    SCOPED_TRACE(c.name);
    plat::TestClockSet(10000);
    CommReset();
    testkit::ItemKinds kinds;  // trooper animations a created trooper needs
    FreeArmyForces();
    MapReset();
    GameInfo.NextMenuState = 0;
    GameInfo.ModeChangeRequested = 0;
    plat::LoopbackNet loop(nullptr);
    struct Cleanup {
      ~Cleanup() {
        MapReset();
        ItemIndexReset();
        CommReset();
        GameInfo.NextMenuState = 0;
        GameInfo.ModeChangeRequested = 0;
        MpGameTimeMs = 0;
      }
    } cleanup;
    plat::NetEndpoint* me = loop.AddPlayer();
    plat::NetEndpoint* other = loop.AddPlayer();
    const int32_t meId = static_cast<int32_t>(me->LocalId()), otherId = static_cast<int32_t>(other->LocalId());
    CommAttach(me, c.meHost ? 1 : 0);
    if (c.meHost) {
      CommAddPeer(otherId, "peer");
    } else {
      CommAddPeer(otherId, "host");
      CommAddPeer(meId, "me");
      gpComm->hostId = otherId;
    }
    ASSERT_EQ(LocalArmy, c.meHost ? 0 : 1);
    const int senderArmy = c.meHost ? 1 : 0;
    const uint32_t uid = static_cast<uint32_t>(senderArmy) << 21 | 0x1234;

    std::vector<uint8_t> payload(kItemCreateMsgSize + 8 + kGameTimeMsgSize, 0);
    uint8_t* create = payload.data();
    WriteLe16(create, kItemCreateMsgSize);
    WriteLe16(create + 2, kMsgItemCreate);
    WriteLe32(create + 4, UidToNet(uid));
    WriteLe16(create + 72, kItemTypeTrooper);
    WriteLe16(create + 74, 200);
    WriteLe16(create + 76, 200);
    uint8_t* lost = create + kItemCreateMsgSize;  // kind 4, about no item
    WriteLe16(lost, 8);
    WriteLe16(lost + 2, 4);
    uint8_t* time = lost + 8;
    WriteLe16(time, kGameTimeMsgSize);
    WriteLe16(time + 2, kMsgGameTime);
    WriteLe32(time + 8, 65000);
    MpGameTimeMs = 0;
    std::vector<uint8_t> packet(16 + payload.size(), 0);
    WriteLe32(packet.data(), static_cast<uint32_t>(packet.size()));
    WriteLe32(packet.data() + 4, 11);
    WriteLe32(packet.data() + 8, 1);
    std::copy(payload.begin(), payload.end(), packet.begin() + 16);

    plat::TraceReset();
    std::vector<uint8_t> copy = packet;
    ReceiveGameMsg(copy.data(), static_cast<uint32_t>(copy.size()), static_cast<uint32_t>(otherId), 0);
    EXPECT_EQ(ItemFromUid(uid), nullptr);
    EXPECT_EQ(GameInfo.NextMenuState, 0);
    EXPECT_EQ(GameInfo.ModeChangeRequested, 0);
    EXPECT_EQ(MpGameTimeMs, c.meHost ? 0u : 65000u);
    std::string traced;
    for (const std::string& line : plat::TraceLines()) traced += line;
    EXPECT_NE(traced.find("no game world loaded"), std::string::npos) << traced;

    ASSERT_TRUE(MapCreateBlank(32, 32));
    CreateArmyForces();
    copy = packet;
    ReceiveGameMsg(copy.data(), static_cast<uint32_t>(copy.size()), static_cast<uint32_t>(otherId), 0);
    traced.clear();
    for (const std::string& line : plat::TraceLines()) traced += line;
    const Item* trooper = ItemFromUid(uid);
    ASSERT_NE(trooper, nullptr) << traced;
    ASSERT_EQ(ArmyForces[senderArmy]->count, 1);
    EXPECT_EQ(ArmyForces[senderArmy]->array[0], uid);
    EXPECT_EQ(GameInfo.NextMenuState, c.meHost ? 0 : 45) << "the end of the game is the host's alone to tell";
  }
}

}  // namespace
