/*
 * Pins the vehicle network messages down to the byte and checks how they are taken in. The sending
 * tests set fields on a vehicle, call a sender and compare the last captured message. The
 * receiving tests build bytes by hand, pass them to VehicleMessageReceive with a sending army and
 * look at the vehicle afterwards. Both rely on shared globals: gpComm for the session, LocalArmy
 * for whose machine this is, and the captured message list, which has to be emptied before a test
 * can claim that nothing was sent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "testkit/armycapture.h"
#include "tests/units/vehicle_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// SetUp networks the game as army 0; tests of the receiving side then set LocalArmy to 1, which
// turns army 0 into the remote peer.
class VehicleMsgTest : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    NetworkAsArmy0();
  }
  // Gives an empty message when nothing was captured, so a missing send fails the comparison
  // instead of calling back() on an empty list.
  static Bytes LastSent() { return ArmyMessagesSent().empty() ? Bytes{} : ArmyMessagesSent().back(); }
  // The army is the sender's, which decides whose vehicles the message may change.
  static void Receive(const Bytes& m, int army) { VehicleMessageReceive(m.data(), m.size(), army); }
  // Low byte first, as the messages carry their numbers: 0x01020304 becomes 4, 3, 2, 1.
  static Bytes Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

TEST_F(VehicleMsgTest, SingleMessagesHaveTheirExactBytes) {
  Vehicle* v = MakeVehicle(1);
  Unit* t = MakeTrooper();
  const uint32_t vu = v->unit.item.Uid, tu = t->item.Uid;
  gpComm->directPlay = 1;
  v->Control.TargetUid = 0x01020304;
  v->Control.TargetX = 300;
  v->Control.TargetY = -2;
  v->Control.TargetAltitude = 16;
  v->Control.FireRequest = 1;
  v->unit.AimFacing = 200;
  v->unit.FireSeed = 0xAB;
  SendVehicleFire(&v->unit.item);
  // Bytes 0 and 1 hold the total length, 24, and byte 2 the kind, 28. After the two uids come X
  // 300 as 0x2C, 1, then Y -2 as 0xFE, 0xFF in two's complement, the altitude and the aim facing,
  // two bytes each, and four last bytes that begin with the seed.
  EXPECT_EQ(LastSent(), Cat({{24, 0, 28, 0}, Le32(vu), {4, 3, 2, 1, 0x2C, 1, 0xFE, 0xFF, 16, 0, 200, 0, 0xAB, 0, 0, 0}}));
  // Sending uses the request up, so one request gives one message.
  EXPECT_EQ(v->Control.FireRequest, 0);

  SendVehicleEnter(&v->unit.item, &t->item);
  EXPECT_EQ(LastSent(), Cat({{12, 0, 36, 0}, Le32(vu), Le32(tu)}));
  SendVehicleExit(&v->unit.item, &t->item);
  EXPECT_EQ(LastSent(), Cat({{12, 0, 37, 0}, Le32(vu), Le32(tu)}));

  Item* gun = Make(kItemTypeWeapon, 0x123, 0x45, {0, 0, 1, 1}, kItemMap, 4);
  SendVehicleWantItem(&v->unit.item, gun, kWantPickup, 2, 30);
  // The last two arguments travel in the opposite order, the count 30 before the 2. The position
  // is X 0x123, then Y 0x45, two bytes each.
  EXPECT_EQ(LastSent(), Cat({{28, 0, 29, 0}, Le32(vu), Le32(gun->Uid), {0x23, 1, 0x45, 0}, Le32(0), Le32(30), Le32(2)}));

  // No fire message without the session's interface.
  ArmyMessagesSent().clear();
  gpComm->directPlay = 0;
  SendVehicleFire(&v->unit.item);
  EXPECT_TRUE(ArmyMessagesSent().empty());
}

TEST_F(VehicleMsgTest, StateRecordsCarryWhatChanged) {
  Vehicle* v = MakeVehicle(1, 0, 0x234, 0x567);
  v->unit.item.Facing = v->Control.DesiredFacing = 0x40;
  v->unit.AimFacing = v->Control.DesiredGunFacing = 0x41;
  v->BodyAction = 3;
  v->Control.Reverse = 1;
  v->Control.Turning = 1;
  gpComm->sendTick = 10;
  gpComm->unitSyncInterval = 2;
  SendSideVehicleUpdates(0);
  const uint32_t uid = v->unit.item.Uid;
  // A record's first byte holds flags: 0x80 position, 0x40 facings, 0x20 desired facings, 0x10 a
  // one-byte slot instead of the uid bits. So 0xE0 is a full record. The position has 12 bits per
  // axis: 0x34 and 0x67 are the low bytes of 0x234 and 0x567, and 0x52 holds their high nibbles,
  // Y's above X's. 0xC3 is BodyAction 3 with the two top bits set for Reverse and Turning.
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  // Long reference (no network slot): bits 16..20, 8..15, 0..7 of the uid.
  EXPECT_EQ(LastSent(), Cat({{20, 0, 27, 0}, Le32(uid), {0xE0, uint8_t((uid >> 16) & 0x1F), uint8_t(uid >> 8), uint8_t(uid)},
                             {0x34, 0x67, 0x52, 0xC3}, {0x40, 0x41}, {0x40, 0x41}}));

  // Nothing until a packet has gone out since the last record.
  ArmyMessagesSent().clear();
  // The flush at 499 lies before the last record at 500, so even a move of 30 is held back.
  v->LastRecordTick = 500;
  gpComm->lastFlushTime = 499;
  v->unit.item.X += 30;
  GridItemChanged(&v->unit.item);
  SendSideVehicleUpdates(0);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  // The move is undone so that the next step sees a shift of only 3 from the position last sent.
  v->unit.item.X -= 30;
  GridItemChanged(&v->unit.item);

  // A small move waits for g packets; with the hero driving one is enough.
  gpComm->lastFlushTime = 500;
  // One tick after the record sent at 10, short of the interval of 2. A flush time equal to
  // LastRecordTick already counts as a packet gone out.
  gpComm->sendTick = 11;
  v->unit.item.X += 3;
  GridItemChanged(&v->unit.item);
  SendSideVehicleUpdates(0);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  UidListAppend(&v->Passengers, MakeTrooper(0, 0, 1)->item.Uid);
  SendSideVehicleUpdates(0);
  // X is now 0x237. The facings have not changed, so only the position flag is set and the message
  // is 16 bytes long.
  EXPECT_EQ(LastSent(), Cat({{16, 0, 27, 0}, Le32(uid), {0x80, uint8_t((uid >> 16) & 0x1F), uint8_t(uid >> 8), uint8_t(uid)},
                             {0x37, 0x67, 0x52, 0xC3}}));
  UidListFree(&v->Passengers);

  // Only the gun turns: facings and desired facings, short reference.
  ArmyMessagesSent().clear();
  // The highest unsigned value, so the flush counts as later than the record just sent, whatever
  // time that one was stamped with.
  gpComm->lastFlushTime = 0xFFFFFFFF;
  gpComm->sendTick = 20;
  v->unit.AimFacing = v->Control.DesiredGunFacing = 0x90;
  v->unit.NetSlot = 7;
  SendSideVehicleUpdates(0);
  // 0x70 is facings, desired facings and slot reference. Slot 7 takes one byte in place of three,
  // and without a position the length is 4 + 4 + 2 + 2 + 2 = 14.
  EXPECT_EQ(LastSent(), Cat({{14, 0, 27, 0}, Le32(uid), {0x70, 7, 0x40, 0x90, 0x40, 0x90}}));
}

TEST_F(VehicleMsgTest, RecordsFromAPeerUpdateItsVehicleOnly) {
  LocalArmy = 1;  // this machine runs army 1; army 0's vehicles are copies
  Vehicle* v = MakeVehicle(1, 0);
  Vehicle* mine = MakeVehicle(1, 1);
  // Both armies use slot 9 for different vehicles, so a slot names a vehicle only together with
  // the sender's army.
  GameInfo.NetSlotUnits[0][9] = v->unit.item.Uid;
  GameInfo.NetSlotUnits[1][9] = mine->unit.item.Uid;
  const uint32_t uid = v->unit.item.Uid;
  const Bytes longRef = {0xA0, uint8_t((uid >> 16) & 0x1F), uint8_t(uid >> 8), uint8_t(uid)};
  // An unknown vehicle (skipped by its length), a record for v, and a last
  // record cut short that must not be read past the message.
  const Bytes m = Cat({{29, 0, 27, 0}, Le32(uid), {0xC0, 0x1F, 0xFF, 0xF0, 1, 2, 3, 4, 5, 6}, longRef,
                       {0x10, 0x20, 0x21, 0x81}, {0x12, 0x13}, {0x70, 9, 0x55, 0x66}});
  // The stated length, 29, is less than the 32 bytes passed in. Records start at byte 8: the
  // unknown one takes 10 bytes (4 of reference, 4 of position, 2 of facings) and the next one 10
  // more, so the flag byte 0x70 at index 28 is the last byte inside the message.
  Receive(m, 0);
  EXPECT_EQ(v->SentX, 0x110);
  EXPECT_EQ(v->SentY, 0x220);
  EXPECT_EQ(v->SentControl, 0x81);
  EXPECT_EQ(v->SentDesiredFacing, 0x12);
  EXPECT_EQ(v->ReceivedFlags, uint32_t{kVehRecPosition | kVehRecDesired});
  EXPECT_EQ(v->SentFacing, 0);  // the cut record was not applied

  // A peer cannot move another army's vehicle, nor place one off the map.
  Receive(Cat({{12, 0, 27, 0}, Le32(uid), {0x50, 9, 0x77, 0x77}}), 0);
  EXPECT_EQ(v->SentFacing, 0x77);
  Receive(Cat({{12, 0, 27, 0}, Le32(uid), {0x50, 9, 0x33, 0x33}}), 2);
  EXPECT_EQ(mine->SentFacing, 0);
  EXPECT_EQ(v->SentFacing, 0x77);
  // Flags 0x90 mean a position by slot; three bytes of 0xFF unpack to X and Y of 4095, so the
  // earlier 0x110 has to stand.
  Receive(Cat({{14, 0, 27, 0}, Le32(uid), {0x90, 9, 0xFF, 0xFF, 0xFF, 0}}), 0);
  EXPECT_EQ(v->SentX, 0x110);
}

TEST_F(VehicleMsgTest, ReceiversCheckKindLengthVehicleAndSeats) {
  LocalArmy = 1;
  // One seat, so that a second trooper can be turned away below.
  Vehicle* v = MakeVehicle(1, 0, 400, 400, 1);
  Unit* a = MakeTrooper(0);
  Unit* b = MakeTrooper(0);
  const uint32_t vu = v->unit.item.Uid;
  const Bytes enterA = Cat({{12, 0, 36, 0}, Le32(vu), Le32(a->item.Uid)});
  Bytes longer = enterA;
  longer[0] = 13;
  longer.push_back(0);
  // Length field and byte count agree on 13 here, so it is the fixed size of kind 36 that refuses
  // it.
  Receive(longer, 0);                                   // wrong length for the kind
  Receive({enterA.begin(), enterA.end() - 1}, 0);       // stated length beyond the bytes
  Receive(enterA, 2);                                   // not the vehicle's army
  Receive(Cat({{12, 0, 36, 0}, Le32(vu + 1), Le32(a->item.Uid)}), 0);  // no such vehicle
  Receive(Cat({{12, 0, 36, 0}, Le32(vu), Le32(vu)}), 0);              // not a trooper
  // Covers the five refusals above; the unaltered message is accepted next, which shows that its
  // base form was good.
  EXPECT_EQ(VehiclePassengerCount(&v->unit.item), 0);
  Receive(enterA, 0);
  EXPECT_EQ(VehiclePassengerCount(&v->unit.item), 1);
  EXPECT_EQ(TrooperVehicleUid(&a->item), vu);
  Receive(Cat({{12, 0, 36, 0}, Le32(vu), Le32(b->item.Uid)}), 0);  // full
  EXPECT_EQ(VehiclePassengerCount(&v->unit.item), 1);
  // Raised first, so that the check below can tell that a trooper who leaves takes the vehicle's
  // altitude.
  v->unit.item.Altitude = 12;
  GridItemChanged(&v->unit.item);
  Receive(Cat({{12, 0, 37, 0}, Le32(vu), Le32(a->item.Uid)}), 0);
  EXPECT_EQ(VehiclePassengerCount(&v->unit.item), 0);
  EXPECT_EQ(TrooperVehicleUid(&a->item), 0u);
  EXPECT_EQ(a->item.Altitude, 12);

  // A fire message turns the gun before the shot.
  Receive(Cat({{24, 0, 28, 0}, Le32(vu), Le32(77), {10, 0, 20, 0, 30, 0, 0x80, 0, 0x5A, 0, 0, 0}}), 0);
  EXPECT_EQ(v->Control.FireRequest, 1);
  EXPECT_EQ(v->unit.AimFacing, 0x80);
  EXPECT_EQ(v->Control.TargetX, 10);
  EXPECT_EQ(v->Control.TargetY, 20);
  EXPECT_EQ(v->Control.TargetAltitude, 30);
  EXPECT_EQ(v->Control.TargetUid, 77u);
  EXPECT_EQ(v->unit.FireSeed, 0x5A);
  ArmyMessagesSent().clear();
  Receive(Cat({{8, 0, 99, 0}, Le32(vu)}), 0);  // unknown kind: dropped
  EXPECT_TRUE(ArmyMessagesSent().empty());
}

TEST_F(VehicleMsgTest, TheHostGrantsAPickupUpToWhatLies) {
  gpComm->isHost = 1;
  LocalArmy = 1;
  Vehicle* v = MakeVehicle(1, 0);
  Item* ammo = MakeTestWeapon(3, 20, 4, 50, 60, kItemMap);
  Receive(Cat({{28, 0, 29, 0}, Le32(v->unit.item.Uid), Le32(ammo->Uid), Le32(PackPoint(50, 60)), Le32(kWantPickup),
               Le32(50), Le32(1)}),
          0);
  // 50 asked with 20 lying: the reply carries 20 and nothing is left.
  EXPECT_EQ(WeaponItemCount(ammo), 0);
  EXPECT_EQ(LastSent(), Cat({{28, 0, 29, 0}, Le32(v->unit.item.Uid), Le32(ammo->Uid), Le32(PackPoint(50, 60)),
                             Le32(kDoPickup), Le32(20), Le32(1)}));
  // Owned items and a client's copy of the request are not granted.
  ArmyMessagesSent().clear();
  // Filled again, so that an empty item is not the reason for the refusal.
  WeaponSetTypeAndCount(ammo, 3, 20);
  ammo->Army = 1;
  Receive(Cat({{28, 0, 29, 0}, Le32(v->unit.item.Uid), Le32(ammo->Uid), Le32(0), Le32(kWantPickup), Le32(5), Le32(1)}),
          0);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  EXPECT_EQ(WeaponItemCount(ammo), 20);
}

TEST_F(VehicleMsgTest, UnlimitedAndSpecialCountsAreNotSpentByAPickup) {
  gpComm->isHost = 1;
  LocalArmy = 1;
  Vehicle* v = MakeVehicle(1, 0);
  Item* ammo = MakeTestWeapon(3, 20, 4, 50, 60, kItemMap);
  // count lying, count asked -> count granted (0: refused), count left
  const struct {
    int32_t lying, asked, granted, left;
  } cases[] = {
      {-1, 30, 30, -1},  // an unlimited item stays unlimited
      {-1, -1, -1, -1},  {20, -1, 20, 0},  {-2, 30, 0, -2},  // a special count is not ammunition
      {-2, -1, 0, -2},   {20, -2, 0, 20},  {20, 0, 0, 20},   {0, 5, 0, 0},
  };
  // Asking -1 means all there is: 20 lying gives 20 and leaves 0, while an unlimited item answers
  // -1. A -2 on either side, a request for 0 or an empty item gets no reply and changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lying << " asked " << c.asked);
    // Set anew for each row, since a granted row may have emptied the shared item.
    WeaponSetTypeAndCount(ammo, 3, c.lying);
    ArmyMessagesSent().clear();
    Receive(Cat({{28, 0, 29, 0}, Le32(v->unit.item.Uid), Le32(ammo->Uid), Le32(PackPoint(50, 60)),
                 Le32(kWantPickup), Le32(static_cast<uint32_t>(c.asked)), Le32(1)}),
            0);
    EXPECT_EQ(WeaponItemCount(ammo), c.left);
    if (c.granted == 0) {
      EXPECT_TRUE(ArmyMessagesSent().empty());
    } else {
      EXPECT_EQ(LastSent(), Cat({{28, 0, 29, 0}, Le32(v->unit.item.Uid), Le32(ammo->Uid), Le32(PackPoint(50, 60)),
                                 Le32(kDoPickup), Le32(static_cast<uint32_t>(c.granted)), Le32(1)}));
    }
  }
}

TEST_F(VehicleMsgTest, HostAndClientKeepAConvoyInStep) {
  // The host's trucks send; the client's copies take the same values.
  std::vector<Vehicle*> trucks;
  for (int i = 0; i < 40; ++i) trucks.push_back(MakeVehicle(3, 0, 100 + i * 20, 200));
  gpComm->sendTick = 5;
  SendVehicleUpdates();
  ASSERT_GE(ArmyMessagesSent().size(), 2u);  // split past the size limit
  // A message may run past the split mark, but by no more than one record.
  for (const Bytes& m : ArmyMessagesSent()) EXPECT_LE(m.size(), kVehicleBatchSplit + kVehicleRecordMax);
  std::vector<int16_t> sentX;
  for (Vehicle* t : trucks) {
    sentX.push_back(t->SentX);
    // Cleared so that the value can come back only through the messages; the same vehicles play
    // the client's copies once LocalArmy changes.
    t->SentX = 0;
  }
  LocalArmy = 1;
  for (const Bytes& m : ArmyMessagesSent()) Receive(m, 0);
  for (size_t i = 0; i < trucks.size(); ++i) EXPECT_EQ(trucks[i]->SentX, sentX[i]) << i;
  // A fixed value, 100 + 3 * 20, because two equal but wrong lists would pass the loop above.
  EXPECT_EQ(sentX[3], 160);
}

}  // namespace
