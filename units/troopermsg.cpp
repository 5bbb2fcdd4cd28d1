/*
 * Sends the local armies' troopers to the other players and applies what arrives about theirs.
 * Movement goes in batches: SendTrooperUpdates walks each local army, WriteTrooperSync appends a
 * record where position, facing or action has changed enough, and ReadTrooperSync stores it on the
 * receiver's copy. Firing, pick-ups, drops and weapon changes go as 28-byte messages that
 * troopMessageReceive checks and hands on. A trooper's Sync and Received fields hold the last
 * values sent on the owner's machine and the last values received on the others. Send sequence
 * numbers pace the records and keep them from undoing a shot.
 */
#include "units/troopermsg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "net/comm.h"
#include "net/netglobal.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "units/actions.h"
#include "units/trooper.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/unit.h"
#include "world/map.h"
#include "world/weaponslots.h"
#include "world/grid.h"

namespace {

bool NetworkGame() { return GameInfo.NetworkMode != 0; }
bool Connected() { return gpComm && gpComm->connected; }

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
int16_t GetS16(const uint8_t* p) { return static_cast<int16_t>(Get16(p)); }

void Header(uint8_t* m, uint16_t kind, uint32_t uid) {
  Put16(m, kTroopMsgSize);
  Put16(m + 2, kind);
  Put32(m + 4, uid);
}

// The trooper a received message names: it must exist, be a trooper and
// belong to the army that sent it.
Trooper* SenderTrooper(uint32_t uid, int sendingArmy) {
  Trooper* t = AsTrooper(ItemFromUid(uid));
  return t && t->unit.item.Army == sendingArmy ? t : nullptr;
}

bool OnMap(uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  return x >= 0 && y >= 0 && x < MapState.Header.PixelWidth && y < MapState.Header.PixelHeight;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kTrooperSlots; }

// The slot's weapon went away before its drop arrived.
void DropVanished(Trooper* t, int32_t slot) {
  // Slot 0 is left alone here, though ValidSlot accepts it, and a slot that holds an item still in
  // play keeps it.
  if (slot < 1 || slot >= kTrooperSlots) return;
  Item* held = ItemFromUid(t->unit.SlotUids[slot]);
  if (!held || (held->State & kStateGone)) RemoveInventoryItem(&t->unit.item, slot);
}

void SendItemMessage(uint16_t kind, Item* trooper, Item* item, uint32_t position, int32_t request,
                     bool withRequest, int quantity, int slot) {
  uint8_t m[kTroopMsgSize] = {};
  Header(m, kind, trooper->Uid);
  Put32(m + 8, item ? item->Uid : 0);
  Put32(m + 12, position);
  if (withRequest) Put32(m + 16, static_cast<uint32_t>(request));
  Put32(m + 20, static_cast<uint32_t>(quantity));
  // Only the low byte of the slot counts, taken as signed: both -1 and 255 arrive as -1, which the
  // pick-up request accepts in place of a slot.
  Put32(m + 24, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(slot))));
  ArmyMessageSend(m);
}

void ReceiveFire(const uint8_t* m, int sendingArmy) {
  Trooper* t = SenderTrooper(Get32(m + 4), sendingArmy);
  Item* weapon = WeaponFromUid(Get32(m + 20));
  if (!t || !weapon || ArmyIsLocal(t->unit.item.Army)) return;
  weapon->State |= kStateKeep;  // the remote-fire mark
  TrooperCommand& c = t->Command;
  c.DesiredFacing = t->unit.item.Facing;
  c.Held = c.FireRequest = c.FireNow = 1;
  c.TargetUid = Get32(m + 8);
  c.TargetX = GetS16(m + 12);
  c.TargetY = GetS16(m + 14);
  c.TargetAltitude = GetS16(m + 16);
  c.WeaponUid = weapon->Uid;
  for (int i = 0; i < kTrooperSlots; ++i)
    if (t->unit.SlotUids[i] == weapon->Uid) t->unit.SelectedSlot = i;
  // The owner's seed travels in the message so that both machines hold the same value for the
  // shot.
  t->unit.FireSeed = m[24];
}

void ReceiveDrop(const uint8_t* m, int sendingArmy) {
  Trooper* t = SenderTrooper(Get32(m + 4), sendingArmy);
  if (!t) return;
  const int32_t slot = static_cast<int32_t>(Get32(m + 24));
  if (!ValidSlot(slot)) return;
  const uint32_t point = Get32(m + 12);
  Item* weapon = WeaponFromUid(Get32(m + 8));
  if (!weapon) {
    DropVanished(t, slot);
    return;
  }
  if (ArmyIsLocal(t->unit.item.Army) || !OnMap(point)) return;
  const int32_t quantity = static_cast<int32_t>(Get32(m + 20));
  // Only a positive count replaces the one known here; -1, the unlimited mark, and 0 leave it.
  if (quantity > 0) WeaponSetCount(weapon, quantity);
  TrooperDropItem(&t->unit.item, slot, point);
}

void ReceiveGranted(const uint8_t* m, int sendingArmy) {
  Trooper* t = SenderTrooper(Get32(m + 4), sendingArmy);
  Item* weapon = WeaponFromUid(Get32(m + 8));
  const int32_t slot = static_cast<int32_t>(Get32(m + 24));
  const int32_t quantity = static_cast<int32_t>(Get32(m + 20));
  if (!t || !weapon || !ValidSlot(slot) || quantity < 0 || ArmyIsLocal(t->unit.item.Army)) return;
  // This is the last step of a pick-up on machines that do not own the trooper: the owner has
  // chosen the slot and reports it, so the copies fill the same one.
  TrooperRemotePickupItem(&t->unit.item, weapon, slot, quantity);
}

}  // namespace

// ---------------------------------------------------------------------------
// State batches

int WriteTrooperSync(TrooperBatch* message, Item* item) {
  Trooper* t = AsTrooper(item);
  // A record takes 9 bytes at most: flags 1, uid 3, position 3, facing 1, action 1. A batch
  // without that much room gets nothing, even if the record would be shorter.
  if (!t || item->Health <= 0 || message->length + 9 > kTroopBatchMax) return 0;
  const uint32_t n = Net().GetMySendSeq();
  const uint32_t G = static_cast<uint32_t>(std::max(0, gpComm->unitSyncInterval));
  // Small changes wait g sends, large ones G. With an interval of 4, a hero's small change may go
  // after 1 send and another trooper's after 5. The differences below are unsigned, so they stay
  // right when the sequence number wraps.
  const uint32_t g = t->Hero ? std::min<uint32_t>(G + 1, 1) : G + 1;
  // A record in the same sequence as the shot could undo it, because ReadTrooperSync clears the
  // fire request for actions other than 28 to 30.
  if (n == t->FireSeq) return 0;
  // Actions 10 to 17 are pose changes that the dive, prone and kneel keys ask for; once one has
  // gone out, no second record follows it in the same sequence.
  if (n == t->ActionSeq && t->SyncAction >= 10 && t->SyncAction <= 17) return 0;

  // The record has 12 bits for each coordinate, so the item itself is held to 0..4095, and the
  // grid is told since its place may have changed.
  item->X = static_cast<int16_t>(std::clamp<int>(item->X, 0, kSyncMaxCoordinate));
  item->Y = static_cast<int16_t>(std::clamp<int>(item->Y, 0, kSyncMaxCoordinate));
  GridItemChanged(item);
  const uint32_t position = PackPoint(item->X, item->Y);
  const int dx = std::abs(item->X - PointX(t->ReceivedPosition));
  const int dy = std::abs(item->Y - PointY(t->ReceivedPosition));
  const int facing = item->Facing;
  // A large turn is one that changes the upper four bits of the facing. From 0x12 to 0x1E is small
  // and waits g sends; from 0x1E to 0x21 is large and may go after G.
  const bool sendFacing = (n - t->FacingSeq >= g && facing != t->SyncFacing) ||
                          (n - t->FacingSeq >= G && (facing >> 4) != ((t->SyncFacing & 0xFF) >> 4));
  const bool sendAction = n - t->ActionSeq >= G && t->CurrentAction != t->SyncAction;
  // A copy steps on the actions it is told and may walk where its unit was
  // blocked; the place goes with every new action so that the copy is put
  // back where the unit stands, not left astray until the unit next moves.
  const bool sendPosition = (n - t->PositionSeq >= g && position != t->ReceivedPosition) ||
                            (n - t->PositionSeq >= G && (dx > 8 || dy > 8)) || sendAction;
  if (!sendPosition && !sendFacing && !sendAction) return 0;

  uint8_t* p = message->bytes + message->length;
  uint8_t& flags = *p++;
  flags = kSyncAction;
  // A unit with a net slot is named by one byte. Otherwise the low 21 bits of its uid go out, and
  // the reader puts the army back in from bit 21 up, taking it from the sender.
  if (t->unit.NetSlot) {
    flags |= kSyncShortRef;
    *p++ = t->unit.NetSlot;
  } else {
    *p++ = static_cast<uint8_t>((item->Uid >> 16) & 0x1F);
    *p++ = static_cast<uint8_t>(item->Uid >> 8);
    *p++ = static_cast<uint8_t>(item->Uid);
  }
  if (sendPosition) {
    // The third byte holds the upper four bits of both: x 0x123 and y 0x456 go out as 23 56 41.
    flags |= kSyncPosition;
    *p++ = static_cast<uint8_t>(item->X);
    *p++ = static_cast<uint8_t>(item->Y);
    *p++ = static_cast<uint8_t>(((item->X >> 8) & 0xF) | ((item->Y >> 8) & 0xF) << 4);
    t->ReceivedPosition = position;
    t->PositionSeq = n;
  }
  if (sendFacing) {
    flags |= kSyncFacing;
    *p++ = static_cast<uint8_t>(facing);
    t->SyncFacing = facing;
    t->FacingSeq = n;
  }
  *p++ = static_cast<uint8_t>(t->CurrentAction);
  t->SyncAction = t->CurrentAction;
  t->ActionSeq = n;
  message->length = static_cast<size_t>(p - message->bytes);
  return 1;
}

const uint8_t* ReadTrooperSync(const uint8_t* record, const uint8_t* end, int sendingArmy) {
  if (record >= end) return nullptr;
  const uint8_t flags = record[0];
  if (!(flags & kSyncAction) || (flags & 0x0F)) return nullptr;
  // The length follows from the flags alone, so it is checked before anything more is read, and a
  // record for an unknown or local trooper can be stepped over without losing the rest of the
  // batch.
  const size_t size = 1 + ((flags & kSyncShortRef) ? 1 : 3) + ((flags & kSyncPosition) ? 3 : 0) +
                      ((flags & kSyncFacing) ? 1 : 0) + 1;
  if (static_cast<size_t>(end - record) < size) return nullptr;
  const uint8_t* p = record + 1;
  Item* item = nullptr;
  if (flags & kSyncShortRef) {
    const uint8_t slot = *p++;
    if (slot != 0 && sendingArmy >= 0 && sendingArmy < 4) item = ItemFromUid(GameInfo.NetSlotUnits[sendingArmy][slot]);
  } else {
    const uint32_t uid = static_cast<uint32_t>(sendingArmy) << 21 | (p[0] & 0x1Fu) << 16 | p[1] << 8 | p[2];
    p += 3;
    item = ItemFromUid(uid);
  }
  Trooper* t = AsTrooper(item);
  if (!t || item->Army != sendingArmy || ArmyIsLocal(item->Army)) return record + size;
  uint32_t received = 0;
  if (flags & kSyncPosition) {
    const int x = p[0] | (p[2] & 0xF) << 8;
    const int y = p[1] | (p[2] >> 4) << 8;
    p += 3;
    const uint32_t point = PackPoint(x, y);
    // A place off the map is dropped by itself; its three bytes are already consumed, so facing
    // and action are still read from the right spot.
    if (OnMap(point)) {
      t->ReceivedPosition = point;
      received |= 1u << 31;
    }
  }
  if (flags & kSyncFacing) {
    t->SyncFacing = *p++;
    received |= 1u << 30;
  }
  const int action = *p++;
  if (action < kActionCount) {
    t->SyncAction = action;
    received |= 1u << 29;
  }
  t->ReceivedFlags |= received;
  // An action other than 28, 29 or 30 calls off a shot that the copy still had pending.
  if (action != 28 && action != 29 && action != 30) t->Command.FireRequest = t->Command.FireNow = 0;
  return record + size;
}

void SendSideTrooperUpdates(int army) {
  if (army < 0 || army > 3 || !ArmyForces[army]) return;
  TrooperBatch m;
  m.length = kArmyMsgHeaderSize;
  uint32_t first = 0;
  const UidList* list = ArmyForces[army];
  auto send = [&] {
    // The header is filled in last, when the length is known. Its uid is the army's first deployed
    // trooper, the same for each batch of one call.
    Put16(m.bytes, static_cast<uint32_t>(m.length));
    Put16(m.bytes + 2, kTroopMsgState);
    Put32(m.bytes + 4, first);
    ArmyMessageSend(m.bytes);
    m.length = kArmyMsgHeaderSize;
  };
  for (int32_t i = 0; i < list->count; ++i) {
    Item* item = ItemFromUid(list->array[i]);
    if (!IsTrooper(item) || (item->Flags & kItemUndeployed)) continue;
    if (!first) first = item->Uid;
    WriteTrooperSync(&m, item);
    // At 290 bytes or fewer, one more record of 9 still fits the 299; past that the batch goes out
    // and the next starts empty.
    if (m.length > kTroopBatchSplit) send();
  }
  if (m.length > kArmyMsgHeaderSize) send();
}

void SendTrooperUpdates() {
  if (!NetworkGame()) return;
  for (int army = 0; army < 4; ++army)
    if (ArmyIsLocal(army)) SendSideTrooperUpdates(army);
}

// ---------------------------------------------------------------------------
// Single messages

void SendTrooperFire(Item* trooper, Item* weapon) {
  Trooper* t = AsTrooper(trooper);
  if (!t || !weapon || !Connected()) return;
  const TrooperCommand& c = t->Command;
  uint8_t m[kTroopMsgSize] = {};
  Header(m, kTroopMsgFire, trooper->Uid);
  Put32(m + 8, c.TargetUid);
  Put16(m + 12, static_cast<uint16_t>(c.TargetX));
  Put16(m + 14, static_cast<uint16_t>(c.TargetY));
  Put16(m + 16, static_cast<uint16_t>(c.TargetAltitude));
  Put32(m + 20, weapon->Uid);
  m[24] = t->unit.FireSeed;
  ArmyMessageSend(m);
  t->Command.Held = t->Command.FireRequest = 0;
  t->FireSeq = Net().GetMySendSeq();
}

void SendTrooperDropItem(Item* trooper, Item* item, int slot, int quantity, uint32_t dropPoint) {
  if (!IsTrooper(trooper) || !NetworkGame()) return;
  SendItemMessage(kTroopMsgDrop, trooper, item, dropPoint, kDoDrop, true, quantity, slot);
}

void SendTrooperWantItem(Item* trooper, Item* item, int requestKind, int slot, int quantity) {
  if (!IsTrooper(trooper) || !item) return;
  SendItemMessage(kTroopMsgWantItem, trooper, item, PackPoint(item->X, item->Y), requestKind, true, quantity,
                  slot);
}

void SendTrooperSetWeapon(Item* trooper, uint32_t weaponUid, int slot) {
  const Trooper* t = AsTrooper(trooper);
  if (!t || !Connected()) return;
  uint8_t m[kTroopMsgSize] = {};
  Header(m, kTroopMsgSetWeapon, trooper->Uid);
  Put32(m + 8, weaponUid);
  Put32(m + 20, static_cast<uint32_t>(t->TrooperType));
  Put32(m + 24, static_cast<uint32_t>(slot));
  ArmyMessageSend(m);
}

void ReceiveTrooperSetWeapon(const uint8_t* m) {
  Trooper* t = AsTrooper(ItemFromUid(Get32(m + 4)));
  Item* weapon = WeaponFromUid(Get32(m + 8));
  const int32_t type = static_cast<int32_t>(Get32(m + 20));
  const int32_t slot = static_cast<int32_t>(Get32(m + 24));
  if (!t || !weapon || !ValidSlot(slot) || type < 0 || type >= kTrooperTypes) return;
  // The army is not compared here; troopMessageReceive does that before the call. The slot is
  // selected last, so the trooper ends on it whatever TrooperSetType does to the selection.
  t->unit.SlotUids[slot] = weapon->Uid;
  TrooperSetType(&t->unit.item, type);
  t->unit.SelectedSlot = slot;
}

void ReceiveTrooperWantItem(const uint8_t* m) {
  const int32_t request = static_cast<int32_t>(Get32(m + 16));
  const bool host = IsNetHost() != 0;
  // Wishes are for the host alone and its answers for the others. A pick-up runs as kWantPickup to
  // the host, kDoPickup back, then the trooper's owner takes the item and sends
  // kTroopMsgItemGranted for the copies.
  if (host != (request == kWantPickup || request == kWantDrop)) return;
  Trooper* t = AsTrooper(ItemFromUid(Get32(m + 4)));
  if (!t) return;
  Item* trooper = &t->unit.item;
  if ((request == kDoPickup || request == kDoDrop) && !ArmyIsLocal(trooper->Army)) return;
  const int32_t slot = static_cast<int32_t>(Get32(m + 24));
  const int32_t asked = static_cast<int32_t>(Get32(m + 20));
  Item* weapon = WeaponFromUid(Get32(m + 8));
  switch (request) {
    case kWantPickup: {
      // -1 on either side is an unlimited count; nothing else below 1 is
      // a count a peer may ask for.
      if (!weapon || weapon->Army != 4 || asked == 0 || asked < -1 || (slot != -1 && !ValidSlot(slot))) return;
      const int count = WeaponCount(weapon);
      if (count == 0 || count < -1) return;
      // With 30 left, a request for 50 or for -1 gets 30 and one for 10 gets 10; from an unlimited
      // item a request for 50 gets 50.
      const int quantity = count == -1 ? asked : asked == -1 ? count : std::min(asked, count);
      // An unlimited item stays unlimited, however much is taken from it.
      if (count != -1 && slot >= 0 && t->unit.SlotUids[slot] && !IsExclusiveWeaponType(WeaponTypeOf(weapon)))
        WeaponSetCount(weapon, count - quantity);
      SendItemMessage(kTroopMsgWantItem, trooper, weapon, PackPoint(weapon->X, weapon->Y), kDoPickup, true,
                      quantity, slot);
      return;
    }
    case kDoPickup: {
      if (!weapon || asked < -1) return;
      // The item is held for this pick-up, and a little while after it.
      WeaponSetPickupTime(weapon, GameInfo.GameClockMs);
      int chosen = -1;
      // The slot in the message is not used: the owner looks for one that suits the trooper now,
      // and reports that one in the granted message.
      if (FindWeaponSlot(weapon, trooper, &chosen, nullptr) && ValidSlot(chosen)) {
        TrooperHostApprovedPickupItem(trooper, weapon, chosen, asked);
        SendItemMessage(kTroopMsgItemGranted, trooper, weapon, PackPoint(weapon->X, weapon->Y), 0, false, asked,
                        chosen);
      }
      if (ItemFromUid(Get32(m + 8)) == weapon) WeaponSetPickupTime(weapon, GameInfo.GameClockMs + 5000);
      return;
    }
    case kDoDrop:
      if (!weapon) DropVanished(t, slot);
      return;
    default:  // a drop wish is only noted
      return;
  }
}

int troopMessageReceive(const uint8_t* message, size_t size, int sendingArmy) {
  if (!message || size < kArmyMsgHeaderSize || sendingArmy < 0 || sendingArmy > 3) return 0;
  const size_t length = Get16(message);
  const uint16_t kind = static_cast<uint16_t>(Get16(message + 2));
  if (length < kArmyMsgHeaderSize || length > size) return 0;
  if (kind == kTroopMsgState) {
    // A bad record ends the loop, but those before it have taken effect and the batch still counts
    // as taken.
    const uint8_t* p = message + kArmyMsgHeaderSize;
    const uint8_t* end = message + length;
    while (p && p < end) p = ReadTrooperSync(p, end, sendingArmy);
    return 1;
  }
  // The handlers read as far as byte 27 without checks of their own, so the size has to be settled
  // here.
  if (length != kTroopMsgSize) return 0;
  switch (kind) {
    case kTroopMsgFire:
      ReceiveFire(message, sendingArmy);
      return 1;
    case kTroopMsgItemGranted:
      ReceiveGranted(message, sendingArmy);
      return 1;
    case kTroopMsgWantItem:
      ReceiveTrooperWantItem(message);
      return 1;
    case kTroopMsgDrop:
      ReceiveDrop(message, sendingArmy);
      return 1;
    case kTroopMsgSetWeapon: {
      const Trooper* t = AsTrooper(ItemFromUid(Get32(message + 4)));
      if (t && t->unit.item.Army == sendingArmy) ReceiveTrooperSetWeapon(message);
      return 1;
    }
    default:
      return 0;
  }
}
