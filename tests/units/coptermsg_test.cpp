#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/armycapture.h"
#include "shell/savestream.h"
#include "testkit/bytes.h"
#include "testkit/copterrig.h"
#include "tests/units/copter_fixture.h"
#include "world/itemmsg.h"

namespace {

class CopterNet : public CopterTest {
 protected:
  void SetUp() override {
    CopterTest::SetUp();
    ArmyMessagesSent().clear();
  }
  void TearDown() override {
    ArmyMessagesSent().clear();
    CopterTest::TearDown();
  }
  // This machine as the host or a client running the given army.
  static void Machine(int army, bool host) {
    GameInfo.NetworkMode = 1;
    gpComm->connected = 1;
    gpComm->isHost = host ? 1 : 0;
    LocalArmy = army;
  }
  static std::vector<uint8_t> Action(uint32_t copter, uint32_t item, int kind, int slot) {
    std::vector<uint8_t> m(kCopterActionMsgSize, 0);
    auto put = [&m](size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, kCopterActionMsgSize, 2);
    put(2, eCOPTER_PICKUP_MESSAGE, 2);
    put(4, copter, 4);
    put(8, item, 4);
    put(20, static_cast<uint32_t>(kind), 4);
    put(24, static_cast<uint32_t>(slot), 4);
    return m;
  }
};

TEST_F(CopterNet, AFullEntryIs42BytesInItsExactLayout) {
  Copter* c = Create("captain", 0x0123, 0x0456, 100);
  Item* self = CopterItem(c);
  self->Facing = 0x11;
  c->flyer.travelHeading = 0x22;
  c->flightState = kInFlight;
  c->winchState = kExtended;
  c->flyer.thrust = 1;
  c->smokeLevel = 2;
  c->altitudeOffset = -2;
  c->flyer.flightHeights = 1;
  c->fireBits = 1 | 8 | 0x10 | 0x20;
  c->fireRecords[0] = {0x00ABCDEF, {10, -1, 300}, {0, 0}, 0x00123456};
  c->fireRecords[1] = {0x00000002, {}, {0, 0}, 0x00000001};
  c->fireRecords[2] = {0x00000004, {}, {0, 0}, 0x00000003};
  uint8_t m[kCopterBatchSplit + kCopterMaxEntrySize + 8] = {};
  const size_t end = CopterEncodeState(m, 8, c);
  ASSERT_EQ(end - 8, 42u);
  const uint32_t serial = self->Uid & 0x1FFFFF;
  const uint8_t want[42] = {
      0xFA, static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial),
      0x23, 0x01, 0x56, 0x04,              // position
      0x11,                                // facing
      0x22,                                // heading
      0x50, 0x02,                          // state: InFlight, Extended x 8, thrust; smoke
      0x01, 0xFE, 0xFF, 100, 0,            // flight heights, offset -2, altitude 100
      0x39,                                // fire byte
      0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF,  // main gun: weapon, target (24-bit big-endian)
      10, 0, 0xFF, 0xFF, 0x2C, 0x01,       // aim point
      0x00, 0x00, 0x01, 0x00, 0x00, 0x02,  // left side gun
      0x00, 0x00, 0x03, 0x00, 0x00, 0x04,  // right side gun
  };
  EXPECT_EQ(std::vector<uint8_t>(m + 8, m + end), std::vector<uint8_t>(want, want + 42));
  EXPECT_EQ(c->fireBits, 0);
  // Nothing changed: no entry.
  EXPECT_EQ(CopterEncodeState(m, 8, c), 8u);
  // A change waits until the packet holding the last entry has gone out;
  // then the smoke change alone sends the state part.
  c->lastSendTick = 1000;
  gpComm->lastFlushTime = 999;
  c->smokeLevel = 1;
  EXPECT_EQ(CopterEncodeState(m, 8, c), 8u);
  gpComm->lastFlushTime = 1000;
  EXPECT_EQ(CopterEncodeState(m, 8, c), 8u + 4 + 2);
}

// A copter this machine runs is announced with the items it was made with;
// a re-created one (loading) is not.
TEST_F(CopterNet, ANewLocalCopterAndItsWeaponsAreAnnounced) {
  Machine(0, true);
  auto creates = [] {
    std::vector<uint32_t> uids;
    for (const auto& m : ArmyMessagesSent())
      if (m.size() == kItemCreateMsgSize && (m[2] | m[3] << 8) == kMsgItemCreate)
        uids.push_back(static_cast<uint32_t>(m[4] | m[5] << 8 | m[6] << 16 | m[7] << 24));
    return uids;
  };
  Copter* c = Create("captain", 400, 400, 100);
  ASSERT_NE(c, nullptr);
  const std::vector<uint32_t> sent = creates();
  EXPECT_NE(std::find(sent.begin(), sent.end(), UidToNet(CopterItem(c)->Uid)), sent.end());
  const uint32_t chaff = c->unit.SlotUids[kSlotChaff];
  ASSERT_NE(chaff, 0u);
  EXPECT_NE(std::find(sent.begin(), sent.end(), UidToNet(chaff)), sent.end());
  ArmyMessagesSent().clear();
  Copter* copy = CopterCreate(kCopterScout, "copy", 500, 500, 100, 0, 0, kItemMap, 1, 0, 0);
  ASSERT_NE(copy, nullptr);
  const uint32_t copyUid = CopterItem(copy)->Uid;
  Forget(copy);
  CopterFree(copy, 1);
  for (uint32_t uid : creates()) EXPECT_NE(uid, UidToNet(copyUid));
}

TEST_F(CopterNet, TheActionMessageLayout) {
  Machine(1, false);
  Copter* c = Create("captain", 0x0102, 0x0304, 100, 1);
  Item* crate = Weapon(30, 2);
  ArmyMessagesSent().clear();  // the new copter's announcements
  CopterSendAction(c, crate, WANT_PICKUP, 2);
  CopterSendAction(c, crate, WANT_PICKUP, 2);  // still pending: not sent again
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  const std::vector<uint8_t>& m = ArmyMessagesSent()[0];
  ASSERT_EQ(m.size(), kCopterActionMsgSize);
  std::vector<uint8_t> want = Action(CopterItem(c)->Uid, crate->Uid, WANT_PICKUP, 2);
  want[12] = 0x02;
  want[13] = 0x01;
  want[14] = 0x04;
  want[15] = 0x03;
  EXPECT_EQ(m, want);
  // A client never sends answers.
  CopterSendAction(c, crate, DO_PICKUP, 2);
  EXPECT_EQ(ArmyMessagesSent().size(), 1u);
  // Unanswered, the request lapses and may be sent again.
  GameInfo.GameClockMs += 5000;
  CopterSendAction(c, crate, WANT_PICKUP, 2);
  EXPECT_EQ(ArmyMessagesSent().size(), 2u);
}

TEST_F(CopterNet, BatchesSplitPast264Bytes) {
  Machine(0, true);
  for (int i = 0; i < 12; ++i) {
    Copter* c = Create("raider", 100 + 30 * i, 200, 100);
    c->flightState = kInFlight;
    c->fireBits = 1 | 8;
  }
  ArmyMessagesSent().clear();  // the new copters' announcements
  CopterSendSideStates(0);
  ASSERT_GE(ArmyMessagesSent().size(), 2u);
  size_t entries = 0;
  for (const auto& m : ArmyMessagesSent()) {
    EXPECT_EQ(m[2] | m[3] << 8, kCopterStateMsg);
    EXPECT_EQ(m[0] | m[1] << 8, static_cast<int>(m.size()));
    EXPECT_LE(m.size(), kCopterBatchSplit + kCopterMaxEntrySize);
    entries += (m.size() - 8) / 26;  // head, position, altitude and the main gun shot
  }
  EXPECT_EQ(entries, 12u);
}

TEST_F(CopterNet, HostAndClientKeepACopterInStep) {
  // The host runs army 0's copter and sends its state.
  Machine(0, true);
  Copter* c = Create("captain", 400, 400, 100);
  c->flightState = kInFlight;
  Item* self = CopterItem(c);
  ItemSetPosition(self, PackPoint(700, 500));
  ItemSetAltitude(self, 140);
  self->Facing = 64;
  c->flyer.travelHeading = 70;
  c->flyer.thrust = 1;
  ArmyMessagesSent().clear();  // the new copter's announcements
  CopterSendSideStates(0);
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  const std::vector<uint8_t> sent = ArmyMessagesSent()[0];

  // On a client the copy stands elsewhere until the message arrives.
  Machine(1, false);
  ItemSetPosition(self, PackPoint(100, 100));
  ItemSetAltitude(self, 60);
  self->Facing = 0;
  c->netPos[0] = c->netPos[1] = 0;
  ASSERT_EQ(copterMessageReceive(sent.data(), sent.size(), 0), 1);
  Frames(c, 1);
  EXPECT_EQ(self->X, 700);
  EXPECT_EQ(self->Y, 500);
  EXPECT_EQ(c->flightState, kInFlight);
  EXPECT_EQ(c->flyer.thrust, 1);
  EXPECT_NEAR(self->Altitude, 140, 10);
  // The flight step turns the copy to the received facing and heading.
  Frames(c, 3);
  EXPECT_EQ(self->Facing, 64);
  EXPECT_EQ(c->flyer.travelHeading, 70);
}

TEST_F(CopterNet, DecodersRefuseWhatTheyCannotRead) {
  Machine(1, false);
  Copter* c = Create("raider", 400, 400, 100, 0);
  ASSERT_EQ(c, nullptr);  // army 0 is not run here
  Machine(0, true);
  c = Create("raider", 400, 400, 100, 0);
  ASSERT_NE(c, nullptr);
  const uint32_t serial = CopterItem(c)->Uid & 0x1FFFFF;
  auto state = [&](uint8_t stateByte, uint8_t smoke) {
    return std::vector<uint8_t>{14, 0, 38, 0, 0, 0, 0, 0, 0x10, static_cast<uint8_t>(serial >> 16),
                                static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial), stateByte, smoke};
  };
  const uint8_t before = c->netStateByte;
  struct Case {
    std::vector<uint8_t> bytes;
    int army;
  } bad[] = {
      {state(5, 0), 0},              // flight state beyond its table
      {state(5 << 3, 0), 0},         // winch state beyond its table
      {state(0, 3), 0},              // smoke level
      {state(0x02, 0), 5},           // sender army
      {{20, 0, 38, 0, 0, 0, 0, 0, 0x80, 0, 3, 0xE8}, 0},  // length beyond the bytes
      {{10, 0, 38, 0, 0, 0, 0, 0, 0x80, 0}, 0},            // entry cut short
      {{8, 0, 40, 0, 0, 0, 0, 0}, 0},                      // unknown kind
      {{4, 0, 38, 0}, 0},                                  // shorter than a header
  };
  for (const Case& k : bad) {
    copterMessageReceive(k.bytes.data(), k.bytes.size(), k.army);
    EXPECT_EQ(c->netStateByte, before);
  }
  // A good one is taken; an unknown copter's entry is skipped whole.
  std::vector<uint8_t> good = state(0x02 | 0x40, 1);
  EXPECT_EQ(copterMessageReceive(good.data(), good.size(), 0), 1);
  EXPECT_EQ(c->netStateByte, 0x42);
  std::vector<uint8_t> unknown = good;
  unknown[11] ^= 0x55;
  EXPECT_EQ(copterMessageReceive(unknown.data(), unknown.size(), 0), 1);
}

TEST_F(CopterNet, TheHostChecksRequestsBeforeActing) {
  Machine(0, true);
  Copter* c = Create("raider", 400, 400, 100, 1);  // on the host a client's copter is created by its message
  ASSERT_EQ(c, nullptr);
  GameInfo.NetworkMode = 1;
  c = CopterCreate(kCopterScout, "raider", 400, 400, 100, 1, 1, kItemMap, 1, 0, 0);
  ASSERT_NE(c, nullptr);
  copters_.push_back(c);
  WeaponInfo[30].maxCarried = 10;
  Item* crate = Weapon(30, 2);
  // A drop of a slot that does not hold the item is refused and leaves nothing pending.
  std::vector<uint8_t> drop = Action(CopterItem(c)->Uid, crate->Uid, WANT_DROP, 3);
  EXPECT_EQ(CopterReceiveAction(drop.data(), drop.size()), 1);
  EXPECT_EQ(c->pendingAction, 0);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  // Slot indexes outside 1..15 never reach the slots.
  drop = Action(CopterItem(c)->Uid, crate->Uid, WANT_DROP, 16);
  EXPECT_EQ(CopterReceiveAction(drop.data(), drop.size()), 0);
  // The host ignores answers; a client ignores requests.
  std::vector<uint8_t> answer = Action(CopterItem(c)->Uid, crate->Uid, DO_PICKUP, 2);
  EXPECT_EQ(CopterReceiveAction(answer.data(), answer.size()), 0);
  // A peer asks only for its own army's copters.
  std::vector<uint8_t> pick = Action(CopterItem(c)->Uid, crate->Uid, WANT_PICKUP, 2);
  EXPECT_EQ(copterMessageReceive(pick.data(), pick.size(), 2), 0);
  EXPECT_EQ(c->unit.SlotUids[1], 0u);
  // A pick-up it accepts goes into the slots and is answered.
  EXPECT_EQ(copterMessageReceive(pick.data(), pick.size(), 1), 1);
  EXPECT_EQ(c->unit.SlotUids[1], crate->Uid);
  // The answer, then the item's leaving the map for every machine.
  ASSERT_EQ(ArmyMessagesSent().size(), 2u);
  EXPECT_EQ(ArmyMessagesSent()[0][20], DO_PICKUP);
  EXPECT_EQ(c->pendingAction, 0);
  // A kind outside the table and a wrong length are refused.
  std::vector<uint8_t> odd = Action(CopterItem(c)->Uid, crate->Uid, 8, 0);
  EXPECT_EQ(CopterReceiveAction(odd.data(), odd.size()), 0);
  Machine(0, false);
  EXPECT_EQ(CopterReceiveAction(pick.data(), pick.size()), 0);
}

// A peer's pick-up count is only a wish: the host gives what the item holds
// and the slot has room for, and refuses a count of 0.
TEST_F(CopterNet, TheHostDecidesHowMuchAPickupGives) {
  Machine(0, true);
  GameInfo.NetworkMode = 1;
  Copter* c = CopterCreate(kCopterScout, "raider", 400, 400, 100, 1, 1, kItemMap, 1, 0, 0);
  ASSERT_NE(c, nullptr);
  copters_.push_back(c);
  WeaponInfo[30].maxCarried = 10;
  auto pick = [&](Item* w, int count) {
    std::vector<uint8_t> m = Action(CopterItem(c)->Uid, w->Uid, WANT_PICKUP, count);
    ArmyMessagesSent().clear();
    copterMessageReceive(m.data(), m.size(), 1);
  };
  Item* first = Weapon(30, 2);
  pick(first, 2);
  ASSERT_EQ(c->unit.SlotUids[1], first->Uid);
  pick(Weapon(30, 5), 1000);
  EXPECT_EQ(WeaponCount(first), 7);
  pick(Weapon(30, 5), INT_MAX);
  EXPECT_EQ(WeaponCount(first), 10);
  Item* refused = Weapon(30, 5);
  pick(refused, 0);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  EXPECT_EQ(WeaponCount(first), 10);
  EXPECT_EQ(refused->Flags & kItemUndeployed, 0u);
}

}  // namespace

namespace {

// The committed seeds of the copter fuzz targets are what the rig makes;
// with SKYVANE_WRITE_CORPUS=1 the test writes them afresh.
TEST(CopterFuzzCorpus, SeedsMatchTheWritersAndTheSectionSeedsLoadAsNamed) {
  const bool write = std::getenv("SKYVANE_WRITE_CORPUS") != nullptr;
  for (const char* target : {"coptermsg", "coptersection"}) {
    const std::string dir = std::string(SKYVANE_SOURCE_DIR) + "/fuzz/corpus/" + target + "/";
    const auto seeds = testkit::CopterFuzzSeeds(target);
    ASSERT_FALSE(seeds.empty());
    for (const auto& [name, bytes] : seeds) {
      if (write) ASSERT_TRUE(testkit::WriteFileBytes(dir + name, bytes)) << name;
      else EXPECT_EQ(testkit::ReadFileBytes(dir + name), bytes) << dir + name << " is stale: run with SKYVANE_WRITE_CORPUS=1";
    }
  }
  const auto sections = testkit::CopterFuzzSeeds("coptersection");  // made with a rig of its own
  testkit::CopterRig rig;
  for (const auto& [name, bytes] : sections) {
    Item header;
    std::memcpy(&header, bytes.data(), kItemSavedSize);
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data() + kItemSavedSize, bytes.size() - kItemSavedSize);
    Copter* c = CopterLoad(&in, &header, 1);
    EXPECT_EQ(c != nullptr, name.rfind("bad-", 0) != 0) << name;
    if (c) CopterFree(c, 1);
  }
}

}  // namespace
