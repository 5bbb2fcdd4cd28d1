#include <vector>

#include "tests/units/trooper_fixture.h"
#include "shell/endian.h"
#include "testkit/armycapture.h"
#include "units/trooperai.h"
#include "units/troopermsg.h"

namespace {

std::vector<uint8_t> Le(std::initializer_list<std::pair<uint64_t, int>> fields) {
  std::vector<uint8_t> out;
  for (auto [value, size] : fields)
    for (int i = 0; i < size; ++i) out.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
  return out;
}

class TrooperMsgTest : public TrooperTest {
 protected:
  void SetUp() override {
    TrooperTest::SetUp();
    Network();
  }
  // A trooper of another army, as the messages of its machine make it known.
  Item* Remote(int army = 1, int x = 320, int y = 320) {
    Item* t = CreateTrooper("", x, y, 1, army, 0, 1, 0, 0, 0, kTrooperRifleman, 0, 0, kGroundAltitude);
    if (t) made_.push_back(t);
    return t;
  }
  static std::vector<uint8_t> Batch(uint32_t uid, const std::vector<uint8_t>& records) {
    std::vector<uint8_t> m = Le({{static_cast<uint32_t>(8 + records.size()), 2}, {22, 2}, {uid, 4}});
    m.insert(m.end(), records.begin(), records.end());
    return m;
  }
};

// A trooper made here in play exists on the other machines before any
// message names it; one loaded from a level or a save exists there already.
TEST_F(TrooperMsgTest, NewTroopersAreAnnouncedToPeers) {
  ArmyMessagesSent().clear();
  Item* t = Create(kTrooperRifleman);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  EXPECT_EQ(ReadLe16(&ArmyMessagesSent()[0][2]), kMsgItemCreate);
  EXPECT_EQ(ReadLe32(&ArmyMessagesSent()[0][4]), t->Uid);
  ArmyMessagesSent().clear();
  ASSERT_NE(Remote(), nullptr);
  EXPECT_TRUE(ArmyMessagesSent().empty());
}

TEST_F(TrooperMsgTest, SingleMessagesHaveTheirExactBytes) {
  Item* t = Create(kTrooperRifleman);
  Item* gun = Give(t, 1, 7);
  Trooper* tr = AsTrooper(t);
  tr->Command.TargetUid = 0x00401122;
  tr->Command.TargetX = 300;
  tr->Command.TargetY = -2;
  tr->Command.TargetAltitude = -10000;
  tr->Command.Held = tr->Command.FireRequest = 1;
  tr->unit.FireSeed = 0xAB;
  ArmyMessagesSent().clear();  // the trooper's announcement
  SendTrooperFire(t, gun);
  SendTrooperDropItem(t, gun, 1, 17, PackPoint(40, 50));
  SendTrooperSetWeapon(t, gun->Uid, 1);
  ASSERT_EQ(ArmyMessagesSent().size(), 3u);

  std::vector<uint8_t> fire = Le({{28, 2}, {23, 2}, {t->Uid, 4}, {0x00401122, 4}, {300, 2}, {0xFFFE, 2},
                                  {static_cast<uint16_t>(-10000), 2}, {0, 2}, {gun->Uid, 4}, {0xAB, 1}, {0, 3}});
  EXPECT_EQ(ArmyMessagesSent()[0], fire);
  EXPECT_EQ(tr->Command.Held, 0);
  EXPECT_EQ(tr->Command.FireRequest, 0);
  EXPECT_EQ(tr->FireSeq, 100u);

  std::vector<uint8_t> drop = Le({{28, 2}, {33, 2}, {t->Uid, 4}, {gun->Uid, 4}, {PackPoint(40, 50), 4}, {3, 4},
                                  {17, 4}, {1, 4}});
  EXPECT_EQ(ArmyMessagesSent()[1], drop);
  std::vector<uint8_t> set = Le({{28, 2}, {34, 2}, {t->Uid, 4}, {gun->Uid, 4}, {0, 8}, {0, 4}, {1, 4}});
  EXPECT_EQ(ArmyMessagesSent()[2], set);
}

TEST_F(TrooperMsgTest, RecordsCarryOnlyWhatChanged) {
  Item* t = Create(kTrooperRifleman);
  Trooper* tr = AsTrooper(t);
  ASSERT_NE(tr->unit.NetSlot, 0);
  t->Facing = 5;
  TrooperBatch b{};
  b.length = 8;
  ASSERT_EQ(WriteTrooperSync(&b, t), 1);  // everything is new
  EXPECT_EQ(b.length, 8u + 7);
  EXPECT_EQ(b.bytes[8], kSyncPosition | kSyncFacing | kSyncAction | kSyncShortRef);

  // Turning alone: flags, slot, facing, action.
  SetSendSeq(110);
  t->Facing = 40;
  b.length = 8;
  ASSERT_EQ(WriteTrooperSync(&b, t), 1);
  EXPECT_EQ(b.length, 8u + 4);
  EXPECT_EQ(b.bytes[8], kSyncFacing | kSyncAction | kSyncShortRef);
  EXPECT_EQ(b.bytes[10], 40);

  // A new action carries the place, unchanged as it is: a copy that walked on
  // where its unit was blocked is put back when the unit does something else.
  SetSendSeq(115);
  tr->CurrentAction = tr->SyncAction == 1 ? 2 : 1;
  b.length = 8;
  ASSERT_EQ(WriteTrooperSync(&b, t), 1);
  EXPECT_EQ(b.length, 8u + 6);
  EXPECT_EQ(b.bytes[8], kSyncPosition | kSyncAction | kSyncShortRef);
  EXPECT_EQ(b.bytes[13], tr->CurrentAction);

  // Nothing new, or a shot in this packet: no record.
  SetSendSeq(120);
  b.length = 8;
  EXPECT_EQ(WriteTrooperSync(&b, t), 0);
  t->Facing = 100;
  tr->FireSeq = 120;
  EXPECT_EQ(WriteTrooperSync(&b, t), 0);

  // Past the 12-bit range the trooper is pulled back to 4095.
  SetSendSeq(130);
  t->X = 4100;
  GridItemChanged(t);
  ASSERT_EQ(WriteTrooperSync(&b, t), 1);
  EXPECT_EQ(t->X, 4095);
  EXPECT_EQ(b.bytes[10], 0xFF);
  EXPECT_EQ(b.bytes[12] & 0x0F, 0x0F);
}

TEST_F(TrooperMsgTest, BatchesSplitPastTheirSize) {
  for (int i = 0; i < 40; ++i) {
    Item* t = Create(kTrooperRifleman, 0, 100 + i * 20, 100);
    AsTrooper(t)->unit.NetSlot = 0;  // the long reference: 9-byte records
    t->Facing = 200;
  }
  ArmyMessagesSent().clear();  // the troopers' announcements
  SendTrooperUpdates();
  ASSERT_GE(ArmyMessagesSent().size(), 2u);
  size_t records = 0;
  for (const auto& m : ArmyMessagesSent()) {
    EXPECT_LE(m.size(), 299u);
    EXPECT_EQ(m[2], kTroopMsgState);
    EXPECT_EQ((m.size() - 8) % 9, 0u);
    records += (m.size() - 8) / 9;
  }
  EXPECT_EQ(records, 40u);
}

TEST_F(TrooperMsgTest, ReceivedRecordsReachTheirTroopers) {
  Item* r = Remote();
  Trooper* tr = AsTrooper(r);
  tr->Command.FireRequest = tr->Command.FireNow = 1;
  const uint32_t uid = r->Uid;
  // Long reference, position (0x123, 0x045), facing, action 29.
  std::vector<uint8_t> rec = {0xE0, static_cast<uint8_t>((uid >> 16) & 0x1F), static_cast<uint8_t>(uid >> 8),
                              static_cast<uint8_t>(uid), 0x23, 0x45, 0x01, 77, 29};
  std::vector<uint8_t> m = Batch(uid, rec);
  ASSERT_EQ(troopMessageReceive(m.data(), m.size(), 1), 1);
  EXPECT_EQ(tr->ReceivedPosition, static_cast<uint32_t>(PackPoint(0x123, 0x45)));
  EXPECT_EQ(tr->SyncFacing, 77);
  EXPECT_EQ(tr->SyncAction, 29);
  EXPECT_EQ(tr->ReceivedFlags, 0xE0000000u);
  EXPECT_EQ(tr->Command.FireRequest, 1);  // a firing action keeps the request
  rec.back() = 3;
  m = Batch(uid, rec);
  troopMessageReceive(m.data(), m.size(), 1);
  EXPECT_EQ(tr->Command.FireRequest, 0);
  EXPECT_EQ(tr->Command.FireNow, 0);
}

TEST_F(TrooperMsgTest, BadBatchesAreReadNoFurtherThanTheyGo) {
  Item* r = Remote();
  Trooper* tr = AsTrooper(r);
  Item* local = Create(kTrooperRifleman, 0);
  const uint32_t uid = r->Uid;
  const uint8_t u2 = static_cast<uint8_t>((uid >> 16) & 0x1F), u1 = static_cast<uint8_t>(uid >> 8),
                u0 = static_cast<uint8_t>(uid);
  // An unknown trooper's record is skipped; the next one is still read.
  std::vector<uint8_t> m = Batch(uid, {0x20, 0x1F, 0xFF, 0xFF, 5, 0x60, u2, u1, u0, 9, 6});
  troopMessageReceive(m.data(), m.size(), 1);
  EXPECT_EQ(tr->SyncFacing, 9);
  EXPECT_EQ(tr->SyncAction, 6);

  struct Case {
    const char* what;
    std::vector<uint8_t> records;
    int army;
  } cases[] = {
      {"record past the end", {0xE0, u2, u1, u0, 1, 2}, 1},
      {"position off the map", {0xA0, u2, u1, u0, 0xFF, 0xFF, 0xFF, 1}, 1},  // the action is still taken
      {"action past the table", {0x20, u2, u1, u0, 200}, 1},
      {"flags without an action", {0x40, u2, u1, u0, 7}, 1},
      {"another army's trooper", {0x60, u2, u1, u0, 7, 7}, 2},
      {"our own trooper", {0x70, AsTrooper(local)->unit.NetSlot, 7, 7}, 0},
  };
  for (const Case& c : cases) {
    tr->ReceivedFlags = 0;
    tr->SyncFacing = tr->SyncAction = 1;
    const uint32_t before = tr->ReceivedPosition;
    m = Batch(uid, c.records);
    troopMessageReceive(m.data(), m.size(), c.army);
    EXPECT_EQ(tr->ReceivedPosition, before) << c.what;
    EXPECT_EQ(tr->SyncFacing == 7 || tr->SyncAction == 7 || tr->SyncAction == 200, false) << c.what;
    EXPECT_EQ(tr->ReceivedFlags & 0x80000000u, 0u) << c.what;
  }
  // A short slot reference must name a trooper.
  Item* thing = Make(kItemTypeVehicle, 100, 100, {-8, -8, 8, 8}, kItemMap, 1);
  GameInfo.NetSlotUnits[1][9] = thing->Uid;
  m = Batch(uid, {0x30, 9, 7});
  EXPECT_EQ(troopMessageReceive(m.data(), m.size(), 1), 1);

  // The length word must fit the buffer and single messages their size.
  m = Batch(uid, {0x60, u2, u1, u0, 7, 7});
  EXPECT_EQ(troopMessageReceive(m.data(), m.size() - 1, 1), 0);
  std::vector<uint8_t> shortFire = Le({{20, 2}, {23, 2}, {uid, 4}, {0, 12}});
  EXPECT_EQ(troopMessageReceive(shortFire.data(), shortFire.size(), 1), 0);
  std::vector<uint8_t> unknown = Le({{28, 2}, {99, 2}, {uid, 4}, {0, 20}});
  EXPECT_EQ(troopMessageReceive(unknown.data(), unknown.size(), 1), 0);
}

TEST_F(TrooperMsgTest, ReceivedFireAndSetWeaponActOnTheTrooper) {
  Item* r = Remote();
  Trooper* tr = AsTrooper(r);
  Item* gun = Give(r, 3, 7);
  std::vector<uint8_t> fire = Le({{28, 2}, {23, 2}, {r->Uid, 4}, {0, 4}, {123, 2}, {456, 2},
                                  {static_cast<uint16_t>(-10000), 2}, {0, 2}, {gun->Uid, 4}, {0x5A, 1}, {0, 3}});
  ASSERT_EQ(troopMessageReceive(fire.data(), fire.size(), 1), 1);
  EXPECT_EQ(tr->Command.FireNow, 1);
  EXPECT_EQ(tr->Command.TargetX, 123);
  EXPECT_EQ(tr->Command.TargetAltitude, -10000);
  EXPECT_EQ(tr->Command.WeaponUid, gun->Uid);
  EXPECT_EQ(tr->unit.SelectedSlot, 3);
  EXPECT_EQ(tr->unit.FireSeed, 0x5A);
  EXPECT_NE(gun->State & kStateKeep, 0u);

  Item* nade = Give(r, 4, 2);
  std::vector<uint8_t> set = Le({{28, 2}, {34, 2}, {r->Uid, 4}, {nade->Uid, 4}, {0, 8}, {2, 4}, {2, 4}});
  troopMessageReceive(set.data(), set.size(), 1);
  EXPECT_EQ(tr->unit.SlotUids[2], nade->Uid);
  EXPECT_EQ(tr->unit.SelectedSlot, 2);
  EXPECT_EQ(tr->TrooperType, kTrooperGrenadier);
  // A slot or type out of range changes nothing.
  for (uint32_t bad : {6u, 0xFFFFFFFFu}) {
    set = Le({{28, 2}, {34, 2}, {r->Uid, 4}, {gun->Uid, 4}, {0, 8}, {0, 4}, {bad, 4}});
    troopMessageReceive(set.data(), set.size(), 1);
  }
  set = Le({{28, 2}, {34, 2}, {r->Uid, 4}, {gun->Uid, 4}, {0, 8}, {26, 4}, {0, 4}});
  troopMessageReceive(set.data(), set.size(), 1);
  EXPECT_EQ(tr->unit.SelectedSlot, 2);
  EXPECT_EQ(tr->TrooperType, kTrooperGrenadier);
}

TEST_F(TrooperMsgTest, ADropNamingNoSlotIsIgnoredWhole) {
  Item* r = Remote();
  Item* gun = Give(r, 3, 7);
  const int count = WeaponCount(gun);
  auto drop = [&](uint32_t slot) {
    return Le({{28, 2}, {33, 2}, {r->Uid, 4}, {gun->Uid, 4}, {PackPoint(400, 400), 4}, {3, 4}, {count + 9, 4},
               {slot, 4}});
  };
  for (uint32_t bad : {6u, 0xFFFFFFFFu}) {
    const std::vector<uint8_t> m = drop(bad);
    troopMessageReceive(m.data(), m.size(), 1);
    EXPECT_EQ(WeaponCount(gun), count) << bad;
    EXPECT_EQ(AsTrooper(r)->unit.SlotUids[3], gun->Uid) << bad;
  }
  const std::vector<uint8_t> m = drop(3);
  troopMessageReceive(m.data(), m.size(), 1);
  EXPECT_EQ(WeaponCount(gun), count + 9);
  EXPECT_EQ(AsTrooper(r)->unit.SlotUids[3], 0u);
}

TEST_F(TrooperMsgTest, TheHostGrantsOnlySoundPickupRequests) {
  gpComm->isHost = 1;
  Item* r = Remote();
  Item* ammo = MakeTestWeapon(7, 30, 4, 330, 330, kItemMap);
  auto want = [&](int32_t quantity, int32_t slot) {
    ArmyMessagesSent().clear();
    std::vector<uint8_t> m = Le({{28, 2}, {25, 2}, {r->Uid, 4}, {ammo->Uid, 4}, {PackPoint(330, 330), 4},
                                 {kWantPickup, 4}, {static_cast<uint32_t>(quantity), 4},
                                 {static_cast<uint32_t>(slot), 4}});
    troopMessageReceive(m.data(), m.size(), 1);
    return ArmyMessagesSent();
  };
  for (int32_t bad : {0, -5}) EXPECT_TRUE(want(bad, 1).empty()) << bad;
  EXPECT_TRUE(want(5, 9).empty());  // no such slot
  auto sent = want(50, -1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][16], kDoPickup);
  EXPECT_EQ(sent[0][20], 30);  // no more than the item holds
  EXPECT_EQ(sent[0][24], 0xFF);
  // -1 asks for all of it; an unlimited item gives what is asked.
  sent = want(-1, -1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][20], 30);
  WeaponSetTypeAndCount(ammo, 7, -1);
  sent = want(1000, -1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ReadLe32(&sent[0][20]), 1000u);
  WeaponSetTypeAndCount(ammo, 7, 0);
  EXPECT_TRUE(want(5, -1).empty());  // nothing left to give
  WeaponSetTypeAndCount(ammo, 7, 30);
  ammo->Army = 2;  // already someone's
  EXPECT_TRUE(want(5, -1).empty());
}

// A pick-up into a slot the trooper already fills takes from the item's
// count, as a vehicle's does; an unlimited item stays unlimited.
TEST_F(TrooperMsgTest, APickupIntoAFilledSlotSpendsOnlyACountedItem) {
  gpComm->isHost = 1;
  Item* r = Remote();
  Give(r, 1, 2, 3);
  Item* grenades = MakeTestWeapon(2, 10, 4, 330, 330, kItemMap);
  struct Case {
    int32_t count, asked, slot, left;
  } cases[] = {
      {10, 4, 1, 6},     // a filled slot takes what it was granted
      {10, 4, -1, 10},   // no slot named: the count goes with the item
      {-1, 5, 1, -1},    // unlimited stays unlimited
      {-1, -1, 1, -1},
  };
  for (const Case& c : cases) {
    WeaponSetTypeAndCount(grenades, 2, c.count);
    // The unlimited item is granted the second time as the first.
    for (int again = 0; again < (c.count == -1 ? 2 : 1); ++again) {
      ArmyMessagesSent().clear();
      const std::vector<uint8_t> m =
          Le({{28, 2}, {25, 2}, {r->Uid, 4}, {grenades->Uid, 4}, {PackPoint(330, 330), 4}, {kWantPickup, 4},
              {static_cast<uint32_t>(c.asked), 4}, {static_cast<uint32_t>(c.slot), 4}});
      troopMessageReceive(m.data(), m.size(), 1);
      EXPECT_EQ(ArmyMessagesSent().size(), 1u) << c.count << " " << c.asked << " " << again;
    }
    EXPECT_EQ(WeaponCount(grenades), c.left) << c.count << " " << c.asked << " " << c.slot;
  }
}

TEST_F(TrooperMsgTest, AHostAndAClientKeepASquadInStep) {
  // The host runs a squad of army 0 marching east and records what it
  // sends each frame and where each trooper is.
  constexpr int kSquad = 4, kFrames = 50;
  struct Seen {
    int x, y, facing;
  };
  std::vector<std::vector<std::vector<uint8_t>>> sent(kFrames);
  std::vector<std::vector<Seen>> host(kFrames);
  std::vector<uint32_t> uids;
  std::vector<Item*> squad;
  for (int i = 0; i < kSquad; ++i) {
    Item* t = Create(kTrooperRifleman, 0, 200, 200 + 40 * i);
    ASSERT_NE(t, nullptr);
    AsUnit(t)->AiMode = kAiAttack;
    AsUnit(t)->Destination = PackPoint(700, 260 + 20 * i);
    uids.push_back(t->Uid);
    squad.push_back(t);
  }
  const uint32_t start = GameInfo.GameClockMs;
  uint32_t seq = 100;
  for (int f = 0; f < kFrames; ++f) {
    GameInfo.GameClockMs += 100;
    SetSendSeq(++seq);
    for (Item* t : squad) TrooperUpdate(t);
    ArmyMessagesSent().clear();
    SendTrooperUpdates();
    sent[f] = ArmyMessagesSent();
    for (Item* t : squad) host[f].push_back({t->X, t->Y, t->Facing});
  }
  EXPECT_GT(host.back()[0].x, 400);  // the squad did march

  // The client knows the squad as army 0's machine made it known, and runs
  // only on what arrives.
  for (Item* t : squad) {
    DestroyTrooper(t, 1);
    Forget(t);
  }
  GameInfo.NextNetSlot[0] = 0;
  LocalArmy = 1;
  GameInfo.GameClockMs = start;
  squad.clear();
  for (int i = 0; i < kSquad; ++i) {
    Item* t = CreateTrooper("", 200, 200 + 40 * i, 1, 0, 0, 1, uids[i], 0, 0, kTrooperRifleman, 0, 0,
                            kGroundAltitude);
    ASSERT_NE(t, nullptr);
    made_.push_back(t);
    squad.push_back(t);
  }
  int worst = 0;
  for (int f = 0; f < kFrames; ++f) {
    GameInfo.GameClockMs += 100;
    for (const auto& m : sent[f]) EXPECT_EQ(troopMessageReceive(m.data(), m.size(), 0), 1);
    for (Item* t : squad) TrooperUpdate(t);
    for (int i = 0; i < kSquad; ++i) {
      const Seen& h = host[f][i];
      worst = std::max(worst, PointDistance(PackPoint(h.x, h.y), PackPoint(squad[i]->X, squad[i]->Y)));
    }
  }
  // Between records the client walks on as told; it never strays far and
  // ends where the host ended, give or take the step it takes after taking
  // a received place (about 9 px a frame at this walk and frame length).
  EXPECT_LE(worst, 24);
  for (int i = 0; i < kSquad; ++i) {
    EXPECT_LE(PointDistance(PackPoint(host.back()[i].x, host.back()[i].y), PackPoint(squad[i]->X, squad[i]->Y)),
              12)
        << i;
    EXPECT_LE(std::abs(DirectionDelta(host.back()[i].facing, squad[i]->Facing)), 16) << i;
  }
  LocalArmy = 0;
}

}  // namespace
