/*
 * Keeps vehicles in step between the peers of a network game by packing changed state into compact
 * batches and exchanging fixed-size messages for firing, boarding, leaving and items. On the
 * sending side each local army's units are walked, and a vehicle adds a record only for the parts
 * that have changed and waited long enough. On the receiving side one entry point checks lengths,
 * then feeds batch records or single messages to their handlers. The vehicle's Sent fields link
 * both halves: they hold the last values sent for a local vehicle and the last values received for
 * a remote one.
 */
#include "units/vehiclemsg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/item.h"
#include "world/map.h"

namespace {
// Stores the low 16 bits, low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
// Higher bits are dropped, which Put32 relies on when it passes its whole value for the lower
// half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
// Returns 32 unsigned bits so that Get32 can shift the upper half left by 16 without signed
// overflow. Neither reader checks bounds; the caller must have done so.
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

// Lays out the eight bytes that start every message: length at 0, kind at 2, uid at 4. Payload
// fields therefore begin at offset 8.
void PutHeader(uint8_t* m, size_t length, uint16_t kind, uint32_t uid) {
  Put16(m, static_cast<uint32_t>(length));
  Put16(m + 2, kind);
  Put32(m + 4, UidToNet(uid));
}

bool NetGame() { return GameInfo.NetworkMode != 0; }

// A vehicle of the sending army, or null: a peer speaks only for its own.
Vehicle* SendersVehicle(uint32_t uid, int sendingArmy) {
  Vehicle* v = VehicleFromUid(uid);
  return v && v->unit.item.Army == sendingArmy ? v : nullptr;
}

// BodyAction fills the low three bits and the three flags sit at the top, so bits 0x08 and 0x10
// stay clear. BodyAction 2 while turning in reverse gives 0xC2.
uint8_t ControlByte(const Vehicle* v) {
  return static_cast<uint8_t>((v->BodyAction & 7) | (v->Control.Slowing ? 0x20 : 0) |
                              (v->Control.Turning ? 0x40 : 0) | (v->Control.Reverse ? 0x80 : 0));
}

// A coarse test for a large turn: 0x20 to 0x2F does not count, 0x20 to 0x35 does. Only bits 4 to 7
// are compared.
bool HighNibbleDiffers(int a, int b) { return ((a ^ b) & 0xF0) != 0; }
}  // namespace

// ---------------------------------------------------------------------------
// State batch

int vehicleUpdateMessageAppend(VehicleBatch* message, Item* vehicle) {
  // Adds at most one record to the batch and returns 1, or returns 0 and leaves both the batch and
  // the Sent fields untouched. A change that could not be added therefore stays due for a later
  // call.
  Vehicle* v = AsVehicle(vehicle);
  if (!v || vehicle->Health <= 0) return 0;
  // One record per sent packet: wait until the last one has gone out.
  if (gpComm->lastFlushTime < v->LastRecordTick) return 0;
  const uint32_t n = gpComm->sendTick;
  // Two waiting times, in send ticks, drive all the tests below: G for large changes and g for
  // small ones. With an interval of 3, an ordinary vehicle has G 3 and g 4, while one driven by a
  // hero has g 1 and so reports any change on the next tick.
  const uint32_t G = static_cast<uint32_t>(std::max(gpComm->unitSyncInterval, 0));
  const uint32_t g = VehicleDriverIsHero(vehicle) ? std::min<uint32_t>(G + 1, 1) : G + 1;

  // Positions travel in 12 bits.
  const int x = std::clamp<int>(vehicle->X, 0, 4095), y = std::clamp<int>(vehicle->Y, 0, 4095);
  const uint8_t control = ControlByte(v);
  // Unsigned subtraction keeps the age right even when the tick counter wraps past zero.
  const uint32_t sincePos = n - v->SentPositionSeq;
  const bool moved = x != v->SentX || y != v->SentY;
  // With G 3 and g 4, a move of 9 pixels on either axis is due after 3 ticks, a move of 2 pixels
  // after 4.
  bool position = (sincePos >= g && moved) ||
                  (sincePos >= G && (std::abs(x - v->SentX) > 8 || std::abs(y - v->SentY) > 8));
  // The control byte travels only inside the position part, so a changed control byte forces that
  // part out even for a vehicle standing still.
  if (n - v->SentControlSeq >= G && control != v->SentControl) position = true;

  const int facing = vehicle->Facing, gun = v->unit.AimFacing;
  // The last clause repeats the facing every g ticks while it still differs from the last desired
  // facing sent, even if the facing itself has not changed since.
  auto facingDue = [&](int value, int32_t sent, uint32_t seq, int32_t desiredSent) {
    const uint32_t since = n - seq;
    return (since >= g && value != sent) || (since >= G && HighNibbleDiffers(value, sent)) ||
           (since >= g && value != desiredSent);
  };
  const bool facings = facingDue(facing, v->SentFacing, v->SentFacingSeq, v->SentDesiredFacing) ||
                       facingDue(gun, v->SentGunFacing, v->SentGunFacingSeq, v->SentDesiredGunFacing);
  const int desired = v->Control.DesiredFacing, desiredGun = v->Control.DesiredGunFacing;
  auto desiredDue = [&](int value, int32_t sent, uint32_t seq) {
    const uint32_t since = n - seq;
    return (since >= g && value != sent) || (since >= G && HighNibbleDiffers(value, sent));
  };
  const bool desiredPart = desiredDue(desired, v->SentDesiredFacing, v->SentDesiredFacingSeq) ||
                           desiredDue(desiredGun, v->SentDesiredGunFacing, v->SentDesiredGunFacingSeq);
  if (!position && !facings && !desiredPart) return 0;

  uint8_t* m = message->bytes;
  size_t length = Get16(m);
  // Room is checked against the largest record, not this one's real size, and before any field is
  // marked as sent. Otherwise a change could be recorded as sent without being in the batch.
  if (length < kVehicleMsgHeaderSize || length + kVehicleRecordMax > sizeof(message->bytes)) return 0;
  // This stamp is compared with lastFlushTime, so it must come from that clock. The Seq fields
  // count sendTick instead, and the two must not be mixed.
  v->LastRecordTick = ReadTimerMs();
  uint8_t* p = m + length;
  // Held as a reference because the short-reference bit is added to this byte after the write
  // position has moved on.
  uint8_t& flags = *p++;
  flags = static_cast<uint8_t>((position ? kVehRecPosition : 0) | (facings ? kVehRecFacings : 0) |
                               (desiredPart ? kVehRecDesired : 0));
  // A nonzero NetSlot names the vehicle in one byte. Otherwise the low 21 bits of the uid go out
  // in three, and the receiver restores the army bits from the sender: 0x212345 is sent as 01 23
  // 45 and army 1 puts 0x200000 back.
  if (v->unit.NetSlot) {
    flags |= kVehRecShortRef;
    *p++ = v->unit.NetSlot;
  } else {
    const uint32_t uid = vehicle->Uid;
    *p++ = static_cast<uint8_t>((uid >> 16) & 0x1F);
    *p++ = static_cast<uint8_t>(uid >> 8);
    *p++ = static_cast<uint8_t>(uid);
  }
  // Low bytes first, then both high nibbles in one byte: x 1000 (0x3E8) and y 700 (0x2BC) become
  // E8 BC 23, followed by the control byte.
  if (position) {
    *p++ = static_cast<uint8_t>(x);
    *p++ = static_cast<uint8_t>(y);
    *p++ = static_cast<uint8_t>(((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4));
    *p++ = control;
    // The clamped values are remembered, so a vehicle beyond 4095 does not look as if it had moved
    // on every later check.
    v->SentX = static_cast<int16_t>(x);
    v->SentY = static_cast<int16_t>(y);
    v->SentPositionSeq = n;
    v->SentControl = control;
    v->SentControlSeq = n;
  }
  // Body and gun facings always go together, so one being due resets the age of both. The desired
  // pair below works the same way.
  if (facings) {
    *p++ = static_cast<uint8_t>(facing);
    *p++ = static_cast<uint8_t>(gun);
    v->SentFacing = facing;
    v->SentFacingSeq = n;
    v->SentGunFacing = gun;
    v->SentGunFacingSeq = n;
  }
  if (desiredPart) {
    *p++ = static_cast<uint8_t>(desired);
    *p++ = static_cast<uint8_t>(desiredGun);
    v->SentDesiredFacing = desired;
    v->SentDesiredFacingSeq = n;
    v->SentDesiredGunFacing = desiredGun;
    v->SentDesiredGunFacingSeq = n;
  }
  // The length in the header doubles as the write position for the next record, so it is updated
  // last, once the record is complete.
  Put16(m, static_cast<uint32_t>(p - m));
  return 1;
}

void SendSideVehicleUpdates(int army) {
  if (army < 0 || army > 3 || !ArmyForces[army]) return;
  VehicleBatch message{};
  PutHeader(message.bytes, kVehicleMsgHeaderSize, kVehicleMsgState, 0);
  bool headerSet = false;
  const UidList* units = ArmyForces[army];
  for (int i = 0; i < units->count; ++i) {
    Item* item = ItemFromUid(units->array[i]);
    if (!IsVehicle(item) || !(item->Flags & kItemMap) || (item->Flags & kItemUndeployed)) continue;
    // The header carries the uid of the first vehicle on the map, even if that vehicle adds no
    // record. The batch receiver takes its vehicles from the records, not from this field.
    if (!headerSet) {
      Put32(message.bytes + 4, UidToNet(item->Uid));
      headerSet = true;
    }
    vehicleUpdateMessageAppend(&message, item);
    // Sending early leaves room for the next vehicle. Resetting only the length keeps the kind and
    // uid in place while new records overwrite the old ones.
    if (Get16(message.bytes) > kVehicleBatchSplit) {
      ArmyMessageSend(message.bytes);
      Put16(message.bytes, kVehicleMsgHeaderSize);
    }
  }
  // A batch holding nothing but its header is not sent.
  if (Get16(message.bytes) > kVehicleMsgHeaderSize) ArmyMessageSend(message.bytes);
}

void SendVehicleUpdates() {
  if (!NetGame()) return;
  for (int army = 0; army < 4; ++army)
    if (ArmyIsLocal(army)) SendSideVehicleUpdates(army);
}

// Decodes one record and returns the bytes it used, or 0 when it cannot be read. Values go into
// the Sent fields, with ReceivedFlags marking which parts arrived.
size_t VehicleUpdateRecordApply(const uint8_t* record, size_t size, int sendingArmy) {
  if (size < 1 || sendingArmy < 0 || sendingArmy > 3) return 0;
  const uint8_t flags = record[0];
  const size_t refSize = (flags & kVehRecShortRef) ? 1 : 3;
  const size_t length = 1 + refSize + ((flags & kVehRecPosition) ? 4 : 0) + ((flags & kVehRecFacings) ? 2 : 0) +
                        ((flags & kVehRecDesired) ? 2 : 0);
  // The length follows from the flags alone: a short reference with position and facings takes 1 +
  // 1 + 4 + 2 = 8 bytes. Checking it here covers all the reads below.
  if (length > size) return 0;
  const uint8_t* p = record + 1;
  uint32_t uid = 0;
  if (flags & kVehRecShortRef) {
    uid = GameInfo.NetSlotUnits[sendingArmy][p[0]];
  } else {
    uid = (static_cast<uint32_t>(sendingArmy) << 21) | ((p[0] & 0x1Fu) << 16) | (p[1] << 8) | p[2];
  }
  p += refSize;
  Vehicle* v = SendersVehicle(uid, sendingArmy);
  // An unknown vehicle, or one of another army, still reports its length so that the caller can
  // step over it to the next record.
  if (!v) return length;
  if (flags & kVehRecPosition) {
    const int x = p[0] | ((p[2] & 0xF) << 8), y = p[1] | ((p[2] >> 4) << 8);
    // A point off the map is not taken.
    if (x < MapState.Header.PixelWidth && y < MapState.Header.PixelHeight) {
      v->SentX = static_cast<int16_t>(x);
      v->SentY = static_cast<int16_t>(y);
      v->SentControl = p[3];
      v->ReceivedFlags |= kVehRecPosition;
    }
    // The four bytes are skipped even when the point was refused, since the facings are read from
    // here.
    p += 4;
  }
  if (flags & kVehRecFacings) {
    v->SentFacing = p[0];
    v->SentGunFacing = p[1];
    v->ReceivedFlags |= kVehRecFacings;
    p += 2;
  }
  if (flags & kVehRecDesired) {
    v->SentDesiredFacing = p[0];
    v->SentDesiredGunFacing = p[1];
    v->ReceivedFlags |= kVehRecDesired;
  }
  return length;
}

// ---------------------------------------------------------------------------
// Single messages

void SendVehicleFire(Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  // Without directPlay this returns before the request is cleared, so FireRequest stays set.
  if (!v || !gpComm->directPlay) return;
  uint8_t m[kVehicleFireSize] = {};
  PutHeader(m, sizeof m, kVehicleMsgFire, vehicle->Uid);
  Put32(m + 8, UidToNet(v->Control.TargetUid));
  // Coordinates go out as 16-bit two's complement and the receiver casts them back to int16_t, so
  // -5 travels as 0xFFFB and arrives as -5.
  Put16(m + 12, static_cast<uint16_t>(v->Control.TargetX));
  Put16(m + 14, static_cast<uint16_t>(v->Control.TargetY));
  Put16(m + 16, static_cast<uint16_t>(v->Control.TargetAltitude));
  Put16(m + 18, v->unit.AimFacing);
  m[20] = v->unit.FireSeed;
  ArmyMessageSend(m);
  // Cleared once the message is handed over, so that one request yields one message. The receiving
  // peer sets its own copy to 1.
  v->Control.FireRequest = 0;
}

namespace {
void SendRider(uint16_t kind, Item* vehicle, Item* trooper) {
  if (!vehicle || !trooper) return;
  uint8_t m[kVehicleRiderSize] = {};
  PutHeader(m, sizeof m, kind, vehicle->Uid);
  Put32(m + 8, UidToNet(trooper->Uid));
  ArmyMessageSend(m);
}

// The wire order is request kind, quantity, slot, which differs from the parameter order. The item
// is read without a null test, so callers must check it first.
void PutItemMessage(uint8_t* m, uint16_t kind, uint32_t vehicleUid, const Item* item, int requestKind, int slot,
                    int quantity) {
  PutHeader(m, kVehicleItemSize, kind, vehicleUid);
  Put32(m + 8, UidToNet(item->Uid));
  Put32(m + 12, PackPoint(item->X, item->Y));
  Put32(m + 16, static_cast<uint32_t>(requestKind));
  Put32(m + 20, static_cast<uint32_t>(quantity));
  Put32(m + 24, static_cast<uint32_t>(slot));
}
}  // namespace

void SendVehicleEnter(Item* vehicle, Item* trooper) { SendRider(kVehicleMsgEnter, vehicle, trooper); }
void SendVehicleExit(Item* vehicle, Item* trooper) { SendRider(kVehicleMsgExit, vehicle, trooper); }

void SendVehicleWantItem(Item* vehicle, Item* item, int requestKind, int slot, int quantity) {
  if (!vehicle || !item) return;
  uint8_t m[kVehicleItemSize] = {};
  PutItemMessage(m, kVehicleMsgWantItem, vehicle->Uid, item, requestKind, slot, quantity);
  ArmyMessageSend(m);
}

// ---------------------------------------------------------------------------
// Receiving

void VehicleEnterReceive(const uint8_t* m, int sendingArmy) {
  Vehicle* v = SendersVehicle(Get32(m + 4), sendingArmy);
  const uint32_t trooperUid = Get32(m + 8);
  // A full vehicle takes nobody more, whatever the sender says.
  if (!v || !IsTrooper(ItemFromUid(trooperUid)) || v->Passengers.count >= v->Capacity) return;
  VehicleBoardRemote(trooperUid, &v->unit.item);
}

void VehicleExitReceive(const uint8_t* m, int sendingArmy) {
  Vehicle* v = SendersVehicle(Get32(m + 4), sendingArmy);
  if (v) VehicleUnloadRemote(Get32(m + 8), &v->unit.item);
}

void VehicleDropItemReceive(const uint8_t* m, int) {
  const uint16_t kind = static_cast<uint16_t>(Get16(m + 2));
  Vehicle* v = VehicleFromUid(Get32(m + 4));
  Item* item = ItemFromUid(Get32(m + 8));
  if (!v || kind != kVehicleMsgItem31) return;
  if (ArmyIsLocal(v->unit.item.Army)) DebugPrint("\tDrop Item already handled (it's my unit)\n");
  const Item* slot0 = ItemFromUid(v->unit.SlotUids[0]);
  if (!item && slot0 && (slot0->State & kStateGone))
    DebugPrint("Weapon destroyed before dropping; but we handled it\n");
}

namespace {
void WantItemReceive(const uint8_t* m) {
  Vehicle* v = VehicleFromUid(Get32(m + 4));
  Item* item = WeaponFromUid(Get32(m + 8));
  if (!v || !item) return;
  const int32_t request = static_cast<int32_t>(Get32(m + 16));
  const int32_t quantity = static_cast<int32_t>(Get32(m + 20));
  const int32_t slot = static_cast<int32_t>(Get32(m + 24));
  const bool local = ArmyIsLocal(v->unit.item.Army) != 0;
  switch (request) {
    case kWantPickup: {
      // -1 on either side is an unlimited count; nothing else below 1 is a
      // count a peer may ask for, nor one an item may give.
      if (!IsNetHost() || item->Army != 4 || quantity == 0 || quantity < -1 || slot < 0 || slot >= 16) return;
      const int32_t count = WeaponItemCount(item);
      if (count == 0 || count < -1) return;
      // Asking for 50 from a count of 30 grants 30 and leaves 0; asking for -1 takes all 30. An
      // unlimited item grants whatever was asked, -1 included, and its count is not reduced.
      const int32_t granted = count == -1 ? quantity : quantity == -1 ? count : std::min(quantity, count);
      if (count != -1) WeaponSetCount(item, count - granted);
      uint8_t answer[kVehicleItemSize] = {};
      // The answer reuses the request's message kind with kDoPickup as its request. That case only
      // prints on arrival, so an answer never triggers another answer.
      PutItemMessage(answer, kVehicleMsgWantItem, v->unit.item.Uid, item, kDoPickup, slot, granted);
      ArmyMessageSend(answer);
      DebugPrint("Request pickup item received & OKed; ammo %d\n", granted);
      return;
    }
    case kWantDrop:
      if (IsNetHost()) DebugPrint("Request drop item received; ammo %d\n", quantity);
      return;
    case kDoPickup:
      if (!IsNetHost() && local) DebugPrint("Tell pickup item received; ammo %d\n", quantity);
      return;
    case kDoDrop:
      if (!IsNetHost() && local) DebugPrint("Tell Drop item received; ammo %d\n", quantity);
      return;
    default:
      return;
  }
}

// Returns 0 for a kind it does not know. State batches vary in length and are handled before this
// is asked.
size_t ExpectedSize(uint16_t kind) {
  switch (kind) {
    case kVehicleMsgFire: return kVehicleFireSize;
    case kVehicleMsgWantItem:
    case kVehicleMsgItem30:
    case kVehicleMsgItem31: return kVehicleItemSize;
    case kVehicleMsgEnter:
    case kVehicleMsgExit: return kVehicleRiderSize;
    default: return 0;
  }
}
}  // namespace

void VehicleMessageReceive(const uint8_t* m, size_t size, int sendingArmy) {
  if (!m || size < kVehicleMsgHeaderSize || sendingArmy < 0 || sendingArmy > 3) return;
  const size_t length = Get16(m);
  const uint16_t kind = static_cast<uint16_t>(Get16(m + 2));
  // The stated length must lie within what arrived and hold the header.
  if (length < kVehicleMsgHeaderSize || length > size) return;
  if (kind == kVehicleMsgState) {
    // Never past the message: a record that does not fit ends the batch.
    for (size_t at = kVehicleMsgHeaderSize; at < length;) {
      const size_t used = VehicleUpdateRecordApply(m + at, length - at, sendingArmy);
      if (!used) break;
      at += used;
    }
    return;
  }
  const size_t expected = ExpectedSize(kind);
  if (!expected) {
    DebugPrint("Unknown Vehicle Message of type %d Received\n", kind);
    return;
  }
  // The handlers below read fixed offsets and are not given a size, so this exact match is what
  // keeps their reads inside the message. A new kind needs its size in ExpectedSize before it can
  // reach the switch.
  if (length != expected) return;
  switch (kind) {
    case kVehicleMsgFire: {
      Vehicle* v = SendersVehicle(Get32(m + 4), sendingArmy);
      if (!v) return;
      v->Control.FireRequest = 1;
      v->Control.TargetUid = Get32(m + 8);
      v->Control.TargetX = static_cast<int16_t>(Get16(m + 12));
      v->Control.TargetY = static_cast<int16_t>(Get16(m + 14));
      v->Control.TargetAltitude = static_cast<int16_t>(Get16(m + 16));
      // Only the low byte of the 16-bit aim field is taken; the seed follows at offset 20.
      v->unit.AimFacing = m[18];
      v->unit.FireSeed = m[20];
      return;
    }
    case kVehicleMsgWantItem: WantItemReceive(m); return;
    case kVehicleMsgItem30:
    case kVehicleMsgItem31: VehicleDropItemReceive(m, sendingArmy); return;
    case kVehicleMsgEnter: VehicleEnterReceive(m, sendingArmy); return;
    case kVehicleMsgExit: VehicleExitReceive(m, sendingArmy); return;
    default: return;
  }
}
