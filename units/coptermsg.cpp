// The copter army messages: the state batch (kind 38) and the pick-up,
// drop and winch requests and answers (kind 39).
#include <algorithm>
#include <cstring>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/orders.h"
#include "units/selection.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/position.h"

namespace {

uint32_t Now() { return GameInfo.GameClockMs; }
bool Connected() { return gpComm && gpComm->connected; }
bool IsHost() { return gpComm && gpComm->isHost; }

// Stores the low byte first whatever the machine's own order, so 0x1234 becomes 0x34, 0x12.
// Writing bytes also frees p from any alignment. Get16 and Get32 must mirror this.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
// High byte first, unlike Put16 and Put32. Fire records use it for their uids, and the decoder
// reads them back with GetBE24.
void PutBE24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}
uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
uint32_t GetBE24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]; }

constexpr uint32_t kRequestLapseMs = 1000;
// Both tables are indexed by the fire record number that CopterRecordFire picks. A fire byte of
// 0x12 means a shot from record 1 (2) together with that record's new contents (0x10).
constexpr uint8_t kShotBits[3] = {1, 2, 4};
constexpr uint8_t kRecordBits[3] = {8, 0x10, 0x20};

// Bytes of the parts an entry's flags and fire byte call for.
size_t PartsSize(uint32_t flags) {
  // The fire part is left out because its length depends on the fire byte itself;
  // CopterDecodeState adds it separately.
  size_t n = 0;
  if (flags & kNetPosition) n += 4;
  if (flags & kNetFacing) n += 1;
  if (flags & kNetHeading) n += 1;
  if (flags & kNetState) n += 2;
  if (flags & kNetAltitude) n += 5;
  return n;
}

// Returns -1 when no slot holds the uid. The search starts at 1, as slot 0 is no valid slot for a
// drop either.
int SlotOf(const Copter* c, uint32_t uid) {
  for (int s = 1; s < kMaxCopterSlots; ++s)
    if (c->unit.SlotUids[s] == uid) return s;
  return -1;
}

// The kind is reset to -1, not 0, because CopterSendAction accepts 0 as a real kind. Slot, point
// and height keep stale values, which is harmless while pendingAction is 0.
void ClearPending(Copter* c) {
  c->pendingAction = 0;
  c->pendingKind = -1;
  c->pendingUid = 0;
}

}  // namespace

// Packs flight state in bits 0-2, winch state in bits 3-5, thrust in bit 6 and blades in bit 7.
// Flight state 2 with winch state 1, thrust on and blades off gives 2 + 8 + 64 = 74.
uint8_t CopterNetStateByte(const Copter* c) {
  const bool blades = c->bladesUntil > Now();
  return static_cast<uint8_t>((c->flightState & 7) | (c->winchState & 7) << 3 | (c->flyer.thrust ? 64 : 0) |
                              (blades ? 128 : 0));
}

// Appends one entry at m + length and returns the new length, or the old one if there is nothing
// to send. On the sending side the net fields hold the values last sent, so a part is written only
// when it differs from them. The caller must leave room for a full entry: 4 head bytes, 13 for the
// plain parts, 1 fire byte and 24 for the records, 42 in all.
size_t CopterEncodeState(uint8_t* m, size_t length, Copter* c) {
  Item* self = CopterItem(c);
  if (self->Health <= 0) return length;
  // One entry per sent packet: wait until the last one has gone out.
  if (gpComm && gpComm->lastFlushTime < c->lastSendTick) return length;
  uint32_t flags = 0;
  const uint8_t state = CopterNetStateByte(c);
  if (self->X != c->netPos[0] || self->Y != c->netPos[1]) flags |= kNetPosition;
  if (self->Facing != c->netFacing) flags |= kNetFacing;
  if (c->flyer.travelHeading != c->netHeading) flags |= kNetHeading;
  if (state != c->netStateByte || c->smokeLevel != c->netSmokeLevel) flags |= kNetState;
  // Only whether flightHeights is zero is compared and sent, so a change between two non-zero
  // values doesn't trigger this part.
  if ((c->flyer.flightHeights != 0) != (c->netFlightHeightsFlag != 0) || c->altitudeOffset != c->netAltOffset ||
      self->Altitude != c->netAltitude)
    flags |= kNetAltitude;
  if (c->fireBits) flags |= kNetFire;
  if (!flags) return length;
  // Stamped only when an entry is really written, so a copter with nothing new is not held back by
  // the flush test above.
  c->lastSendTick = ReadTimerMs();
  uint8_t* p = m + length;
  // Flags and the low 21 bits of the uid share one word. The army bits above them are dropped, and
  // the receiver puts them back from the sender's army.
  const uint32_t head = flags | (self->Uid & 0x1FFFFF);
  p[0] = static_cast<uint8_t>(head >> 24);
  p[1] = static_cast<uint8_t>(head >> 16);
  p[2] = static_cast<uint8_t>(head >> 8);
  p[3] = static_cast<uint8_t>(head);
  p += 4;
  // The parts carry no tags, so their order here has to match the order in which CopterDecodeState
  // reads them.
  if (flags & kNetPosition) {
    Put16(p, static_cast<uint16_t>(self->X));
    Put16(p + 2, static_cast<uint16_t>(self->Y));
    c->netPos[0] = self->X;
    c->netPos[1] = self->Y;
    p += 4;
  }
  if (flags & kNetFacing) *p++ = c->netFacing = self->Facing;
  if (flags & kNetHeading) *p++ = c->netHeading = c->flyer.travelHeading;
  if (flags & kNetState) {
    *p++ = c->netStateByte = state;
    *p++ = c->netSmokeLevel = c->smokeLevel;
  }
  if (flags & kNetAltitude) {
    *p++ = c->netFlightHeightsFlag = c->flyer.flightHeights ? 1 : 0;
    Put16(p, static_cast<uint16_t>(c->altitudeOffset));
    Put16(p + 2, static_cast<uint16_t>(self->Altitude));
    c->netAltOffset = c->altitudeOffset;
    c->netAltitude = self->Altitude;
    p += 4;
  }
  if (flags & kNetFire) {
    *p++ = c->fireBits;
    for (int r = 0; r < 3; ++r) {
      // A shot whose record is unchanged sends just its shot bit; the peer still has the record
      // from an earlier entry.
      if (!(c->fireBits & kRecordBits[r])) continue;
      const CopterFireRecord& rec = c->fireRecords[r];
      // All 24 bits are kept, army included, since a target need not belong to the sending army.
      PutBE24(p, rec.weaponUid & 0xFFFFFF);
      PutBE24(p + 3, rec.targetUid & 0xFFFFFF);
      p += 6;
      // Only record 0 carries an aim point, which makes it 12 bytes long instead of 6. The
      // decoder's size sum relies on this.
      if (r == 0) {
        for (int i = 0; i < 3; ++i) Put16(p + 2 * i, static_cast<uint16_t>(rec.aim[i]));
        p += 6;
      }
    }
    // Cleared once written, so each shot goes out a single time.
    c->fireBits = 0;
  }
  return static_cast<size_t>(p - m);
}

void CopterSendSideStates(int army) {
  if (army < 0 || army > 3 || !ArmyForces[army]) return;
  // An entry is only started while length is at most kCopterBatchSplit, so the buffer needs room
  // for one largest entry beyond that point.
  uint8_t m[kCopterBatchSplit + kCopterMaxEntrySize + 8];
  size_t length = 8;
  uint32_t first = 0;
  Put16(m + 2, kCopterStateMsg);
  Put32(m + 4, 0);
  UidList* list = ArmyForces[army];
  for (int i = 0; i < list->count; ++i) {
    Copter* c = AsCopter(ItemFromUid(list->array[i]));
    if (!c || (CopterItem(c)->Flags & kItemUndeployed)) continue;
    if (!first) {
      // The header names the first deployed copter of the army, even in later messages of the same
      // batch. The state branch of copterMessageReceive starts at byte 8 and doesn't read it.
      first = CopterItem(c)->Uid;
      Put32(m + 4, first);
    }
    length = CopterEncodeState(m, length, c);
    if (length > kCopterBatchSplit) {
      Put16(m, static_cast<uint16_t>(length));
      ArmyMessageSend(m);
      length = 8;
    }
  }
  // A length of 8 is a bare header, so an army with no changes sends nothing.
  if (length > 8) {
    Put16(m, static_cast<uint16_t>(length));
    ArmyMessageSend(m);
  }
}

void CopterSendStates() {
  for (int army = 0; army < 4; ++army)
    if (ArmyIsLocalNet(army)) CopterSendSideStates(army);
}

// Returns the bytes the entry takes up, or 0 if it is cut short, which makes the caller give up on
// the message. An entry that is complete but unusable still returns its size, so the entries after
// it can be read.
size_t CopterDecodeState(const uint8_t* e, size_t size, int senderArmy) {
  if (size < 4 || senderArmy < 0 || senderArmy > 3) return 0;
  const uint32_t head = static_cast<uint32_t>(e[0]) << 24 | e[1] << 16 | e[2] << 8 | e[3];
  const uint32_t flags = head & kNetFlagMask;
  // Position and facing alone need 4 + 4 + 1 = 9 bytes. With a fire byte of 0x09 as well, 1 + 12
  // are added, making 22.
  size_t need = 4 + PartsSize(flags);
  uint8_t fire = 0;
  if (flags & kNetFire) {
    if (size < need + 1) return 0;
    fire = e[need];
    need += 1 + ((fire & 8) ? 12 : 0) + ((fire & 0x10) ? 6 : 0) + ((fire & 0x20) ? 6 : 0);
  }
  if (size < need) return 0;
  // Rebuilds the full uid with the sender's army in bits 21 and up: low bits 5 from army 2 give
  // 0x400005. An entry can therefore only name a copter in the sender's own uid range.
  const uint32_t uid = static_cast<uint32_t>(senderArmy) << 21 | (head & 0x1FFFFF);
  Copter* c = AsCopter(ItemFromUid(uid));
  if (!c || CopterItem(c)->Army != senderArmy) return need;  // skipped by its flags
  // Check the values that index tables before storing anything.
  const uint8_t* p = e + 4;
  const uint8_t* statePart = nullptr;
  {
    const uint8_t* q = p;
    if (flags & kNetPosition) q += 4;
    if (flags & kNetFacing) q += 1;
    if (flags & kNetHeading) q += 1;
    if (flags & kNetState) {
      statePart = q;
      // One value out of range drops the whole entry, before any field of the copter has changed.
      if ((q[0] & 7) >= kFlightStateCount || ((q[0] >> 3) & 7) >= kWinchStateCount || q[1] > 2) return need;
    }
  }
  (void)statePart;
  // Bits pile up over several entries until CopterApplyRemoteMotion uses and clears them.
  c->receivedBits |= flags;
  if (flags & kNetPosition) {
    // On the receiving side netPos is a target to move to, not the last value sent. The cast to
    // int16_t restores the sign of negative coordinates.
    c->netPos[0] = static_cast<int16_t>(Get16(p));
    c->netPos[1] = static_cast<int16_t>(Get16(p + 2));
    p += 4;
  }
  if (flags & kNetFacing) c->netFacing = *p++;
  if (flags & kNetHeading) c->netHeading = *p++;
  if (flags & kNetState) {
    c->netStateByte = *p++;
    c->netSmokeLevel = *p++;
  }
  if (flags & kNetAltitude) {
    c->netFlightHeightsFlag = *p++ ? 1 : 0;
    c->netAltOffset = static_cast<int16_t>(Get16(p));
    c->netAltitude = static_cast<int16_t>(Get16(p + 2));
    p += 4;
  }
  if (flags & kNetFire) {
    // Or-ing keeps shots from an earlier entry that are still waiting. The record bits are not
    // stored; they only tell which records follow.
    c->fireBits |= static_cast<uint8_t>(fire & 7);
    ++p;
    for (int r = 0; r < 3; ++r) {
      if (!(fire & kRecordBits[r])) continue;
      CopterFireRecord& rec = c->fireRecords[r];
      // 24-bit uids carry the army in bits 21..23.
      rec.weaponUid = GetBE24(p);
      rec.targetUid = GetBE24(p + 3);
      p += 6;
      if (r == 0) {
        for (int i = 0; i < 3; ++i) rec.aim[i] = static_cast<int16_t>(Get16(p + 2 * i));
        p += 6;
      }
    }
  }
  c->unit.MoveGoal = 0;
  return need;
}

// Notes a shot for the next state entry. The record bit is set only if weapon, target or, for
// record 0, aim point changed; it stays set until sent, so after several changes the newest record
// goes out.
void CopterRecordFire(Copter* c, Item* weapon) {
  if (!Connected() || !c || !weapon) return;
  const int type = WeaponItemType(weapon);
  const int r = type == 76 ? 1 : type == 112 ? 2 : 0;
  CopterFireRecord& rec = c->fireRecords[r];
  const FlightControl& k = c->flyer.control;
  const bool aimDiffers = r == 0 && std::memcmp(rec.aim, k.aimPoint, sizeof rec.aim) != 0;
  if (rec.targetUid != c->unit.AttackTargetUid || rec.weaponUid != weapon->Uid || aimDiffers)
    c->fireBits |= kRecordBits[r];
  rec.targetUid = c->unit.AttackTargetUid;
  std::memcpy(rec.aim, k.aimPoint, sizeof rec.aim);
  rec.weaponUid = weapon->Uid;
  c->fireBits |= kShotBits[r];
  // Reached only when connected; otherwise the early return leaves fireRequest as it was.
  c->flyer.control.fireRequest = 0;
}

int copterMessageReceive(const uint8_t* m, size_t size, int senderArmy) {
  if (!m || size < 8 || senderArmy < 0 || senderArmy > 3) return 0;
  const uint32_t length = Get16(m);
  const uint32_t kind = Get16(m + 2);
  // The stated length may be shorter than the buffer but not longer, and it must cover the 8
  // header bytes.
  if (length < 8 || length > size) return 0;
  if (kind == kCopterStateMsg) {
    size_t at = 8;
    // Entries are applied as they are read, so those before a malformed one stay in effect
    // although the result is 0.
    while (at < length) {
      const size_t used = CopterDecodeState(m + at, length - at, senderArmy);
      if (!used) return 0;
      at += used;
    }
    return 1;
  }
  if (kind == eCOPTER_PICKUP_MESSAGE) {
    // A peer asks only for its own army's copters.
    if (length >= kCopterActionMsgSize) {
      // Messages too short for these fields, and wants whose copter isn't found, pass through here
      // and are turned down by CopterReceiveAction.
      const int32_t request = static_cast<int32_t>(Get32(m + 20));
      const bool want = request == WANT_PICKUP || request == WANT_DROP || request == WANT_WINCHON || request == WANT_WINCHOFF;
      const Item* copter = ItemFromUid(Get32(m + 4));
      if (want && copter && copter->Army != senderArmy) return 0;
    }
    return CopterReceiveAction(m, length);
  }
  DebugPrint("Unknown Copter Message of type %d Received\n", static_cast<int>(kind));
  return 0;
}

// Wants go from a peer to the host, and DO_ answers go from the host to the peers. The slot
// argument is a slot number for drops but a count for pick-ups.
void CopterSendAction(Copter* c, Item* item, int kind, int slot) {
  if (!Connected() || !c || !item || kind < 0 || kind >= kPickupRequestCount) return;
  // A request the host refused gets no answer: it lapses after a while.
  if (c->pendingKind == kind && c->pendingUid == item->Uid && Now() - c->requestTime < kRequestLapseMs) return;
  const bool want = kind == WANT_PICKUP || kind == WANT_DROP || kind == WANT_WINCHON || kind == WANT_WINCHOFF;
  if (!IsHost() && !want) return;
  c->pendingKind = kind;
  c->pendingUid = item->Uid;
  c->requestTime = Now();
  Item* self = CopterItem(c);
  const int height = c->flyer.platformHeight > 0 ? c->flyer.platformHeight : GroundHeightAtTile(self->Tile);
  // The host's own wants are not sent. They are stored as if received and wait for
  // CopterRunPendingAction, with the position and height of this moment. pendingAction stays 0 for
  // a want that is sent, so the answer to it isn't refused as a second action.
  if (IsHost() && want && ArmyIsLocal(self->Army)) {
    c->pendingAction = 1;
    c->pendingPoint = PackPoint(self->X, self->Y);
    c->pendingHeight = height;
    c->pendingSlot = slot;
    return;
  }
  uint8_t m[kCopterActionMsgSize];
  // CopterReceiveAction reads the same offsets, so both must change together.
  Put16(m, kCopterActionMsgSize);
  Put16(m + 2, eCOPTER_PICKUP_MESSAGE);
  Put32(m + 4, self->Uid);
  Put32(m + 8, item->Uid);
  Put16(m + 12, static_cast<uint16_t>(self->X));
  Put16(m + 14, static_cast<uint16_t>(self->Y));
  Put32(m + 16, static_cast<uint32_t>(height));
  Put32(m + 20, static_cast<uint32_t>(kind));
  Put32(m + 24, static_cast<uint32_t>(slot));
  ArmyMessageSend(m);
  // An answer from the host settles the request; a want about another
  // machine's copter stays pending until then.
}

int CopterReceiveAction(const uint8_t* m, size_t size) {
  if (!m || size < kCopterActionMsgSize || Get16(m) != kCopterActionMsgSize || Get16(m + 2) != eCOPTER_PICKUP_MESSAGE)
    return 0;
  const int kind = static_cast<int32_t>(Get32(m + 20));
  if (kind < 0 || kind >= kPickupRequestCount) return 0;
  const bool want = kind == WANT_PICKUP || kind == WANT_DROP || kind == WANT_WINCHON || kind == WANT_WINCHOFF;
  // The host accepts only wants and the other machines only answers, so a DO_DROP that reaches the
  // host is refused.
  if (IsHost() ? !want : want) return 0;
  const uint32_t copterUid = Get32(m + 4), itemUid = Get32(m + 8);
  Copter* c = AsCopter(ItemFromUid(copterUid));
  if (!c) {
    DebugPrint("Received want message: copter %08x not found\n", copterUid);
    return 0;
  }
  Item* item = ItemFromUid(itemUid);
  if (!item || item == CopterItem(c)) {
    DebugPrint("Received want message: item %08x not found\n", itemUid);
    return 0;
  }
  // There is room for one action per copter. A newcomer is dropped, not queued, and its sender can
  // ask again after the lapse time.
  if (c->pendingAction) {
    DebugPrint("suppressed--- already pending a pickup action\n");
    return 0;
  }
  const int slot = static_cast<int32_t>(Get32(m + 24));
  // A drop's slot is used as an index, so it is checked against the table. A pick-up's is a count
  // and has only a lower bound.
  if ((kind == WANT_DROP || kind == DO_DROP) && (slot < 1 || slot >= kMaxCopterSlots)) return 0;
  if ((kind == WANT_PICKUP || kind == DO_PICKUP) && slot < -2) return 0;
  c->pendingAction = 1;
  c->pendingKind = kind;
  c->pendingUid = itemUid;
  c->pendingSlot = slot;
  c->pendingPoint = PackPoint(static_cast<int16_t>(Get16(m + 12)), static_cast<int16_t>(Get16(m + 14)));
  c->pendingHeight = static_cast<int32_t>(Get32(m + 16));
  CopterRunPendingAction(c);
  return 1;
}

// Carries out the stored action, whether it came from the network or from the host's own want.
// Want cases check the rules, answer the peers and change this machine; DO_ cases just repeat what
// the host decided.
void CopterRunPendingAction(Copter* c) {
  if (!c || !c->pendingAction) return;
  const int kind = c->pendingKind;
  const int slot = c->pendingSlot;
  const uint32_t point = c->pendingPoint;
  const int height = c->pendingHeight;
  Item* item = ItemFromUid(c->pendingUid);
  // Cleared once the values are copied, so every early return below leaves nothing pending.
  ClearPending(c);
  if (!item) return;
  const bool weapon = item->Type == kItemTypeWeapon;
  const bool offMap = (item->Flags & kItemUndeployed) != 0;
  const bool waiting = weapon && Now() < WeaponPickupTime(item);
  // A want names the item it is about: a drop must name what the slot holds.
  auto slotHolds = [&](int s) { return s >= 1 && s < kMaxCopterSlots && c->unit.SlotUids[s] == item->Uid; };
  switch (kind) {
    case WANT_PICKUP: {
      if (waiting || offMap || SlotOf(c, item->Uid) >= 0 || !CopterCanPickUp(CopterItem(c), item)) return;
      // The peer's count is a wish: 0 is refused, anything else gets what
      // the item holds and the slot has room for.
      if (weapon && slot == 0) return;
      const int count = weapon ? CopterPickupCount(c, item) : slot;
      // The slots are filled before the answer goes out, so a failure here sends nothing and
      // leaves the item where it is.
      if (!CopterAddToSlots(c, item, count)) return;
      // Sends the count the host settled on, not the one asked for: if a peer wants 5 and 3 fit,
      // all machines add 3.
      CopterSendAction(c, item, DO_PICKUP, count);
      ItemUndeploy(item);
      if (weapon) SpawnWeaponFromItem(item);
      break;
    }
    case WANT_DROP:
      if (!slotHolds(slot)) return;
      CopterSendAction(c, item, DO_DROP, slot);
      CopterEmptySlot(c, slot);
      CopterReleaseItem(c, item);
      break;
    case DO_PICKUP:
      CopterAddToSlots(c, item, slot);
      break;
    case DO_DROP:
      // The slot is emptied only if it still holds the named item, so a late answer can't remove
      // something else.
      if (slotHolds(slot)) CopterEmptySlot(c, slot);
      break;
    case WANT_WINCHON:
      // Refuses an item that is already carried, and a copter that already has a load.
      if (waiting || offMap || (item->State & kStateCarried) || c->carriedUid) return;
      CopterSendAction(c, item, DO_WINCHON, 0);
      CopterWinchGrab(c, item);
      break;
    case DO_WINCHON:
      CopterWinchGrab(c, item);
      break;
    case WANT_WINCHOFF:
      if (!(item->State & kStateCarried) || c->carriedUid != item->Uid) return;
      CopterSendAction(c, item, DO_WINCHOFF, 0);
      // Point and height are those stored with the request, not the copter's present ones.
      WinchReleaseItem(c, item, point, height);
      break;
    case DO_WINCHOFF:
      WinchReleaseItem(c, item, point, height);
      break;
    default:
      break;
  }
  // The answer sent above is not a pending request of this machine.
  ClearPending(c);
}

// Moves a copter run by another machine towards the last state received. The net fields keep their
// values between entries, so calling this without new data applies the same state again.
void CopterApplyRemoteMotion(Copter* c) {
  Item* self = CopterItem(c);
  const uint8_t s = c->netStateByte;
  c->altitudeOffset = c->netAltOffset;
  c->flyer.flightHeights = c->netFlightHeightsFlag;
  c->flyer.thrust = (s & 64) ? 1 : 0;
  c->winchState = std::min<int>((s >> 3) & 7, kWinchStateCount - 1);
  c->flightState = std::min<int>(s & 7, kFlightStateCount - 1);
  c->smokeLevel = std::min<uint8_t>(c->netSmokeLevel, 2);
  // The peer sends only on or off, so each call with the bit set moves the end time 10 seconds
  // ahead. Without it the end time is now, which CopterNetStateByte counts as off.
  c->bladesUntil = (s & 128) ? Now() + 10000 : Now();
  // An X of 0 marks that no target is left; both branches that finish the move set it.
  if (c->netPos[0] != 0) {
    const uint32_t target = PackPoint(c->netPos[0], c->netPos[1]);
    const int dx = c->netPos[0] - self->X, dy = c->netPos[1] - self->Y;
    const int d = OctDistance(dx, dy);
    if (d == 0) {
      c->netPos[0] = c->netPos[1] = 0;
    } else if (d <= 200 && self->Speed != 0) {
      const uint8_t dir = DirectionOfDelta(dx, dy);
      // Closes the gap at 300 units a second without pushing past it: in a frame of 0.05 s the
      // push is 15 units, but only 10 if 10 remain.
      const float push = std::min(300.0f * GameInfo.FrameSeconds, static_cast<float>(d));
      self->XRemainder += DirectionDX(dir) * push;
      self->YRemainder += DirectionDYScaled(dir) * push;
    } else {
      // More than 200 units off, or with no speed, the copter is put on the target at once.
      ItemSetPosition(self, target);
      c->netPos[0] = c->netPos[1] = 0;
    }
  }
  // Altitude is set only when a new one has arrived, unlike the fields above, which are applied on
  // each call.
  if (c->receivedBits & kNetAltitude) ItemSetAltitude(self, c->netAltitude);
  c->flyer.control.desiredFacing = c->netFacing;
  c->flyer.control.desiredHeading = c->netHeading;
  c->receivedBits = 0;
  // Comes last so that the winch works from the state, position and altitude just set.
  CopterWinchUpdate(c);
}
