/*
 * Turns item changes into fixed-size messages for the other machines of a network game, and
 * applies such messages when they arrive. On the way out a sender checks that a network game is
 * running, has its writer fill a stack buffer and hands that to the army message layer. On the way
 * in, kind and length are checked first, then the item is found by its uid and the change is
 * applied; creation branches off before that lookup. Uids go through UidToNet in both directions,
 * so the code relies on that mapping undoing itself. Writers and readers each spell out the
 * offsets, so a layout change has to be made on both sides.
 */
#include "world/itemmsg.h"

#include <algorithm>
#include <cstring>

#include "missions/event.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/endian.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/explosions.h"
#include "units/vehicle.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/object.h"
#include "world/path.h"
#include "world/position.h"

namespace {

// Sizes of the definition tables the create message's subtypes index (the
// trooper types are the stats rows).
constexpr int kVehicleTypes = 17;
constexpr int kCopterTypes = 4;
constexpr int kCreatureTypes = 8;
constexpr int kWeaponTypes = 117;
constexpr int kDamageKinds = 7;
// Troopers of this subtype also go through TrooperMakeHero after they are created.
constexpr int kHeroTrooperType = 25;
constexpr int kPowerupCategory = 45;
// Copters start at this height; the altitude in their create message is not used.
constexpr int kCopterCreateAltitude = 150;
// The highest uid any army (0..4) can give.
constexpr uint32_t kMaxUid = 4u << 21 | kSerialMask;

bool Networked() { return GameInfo.NetworkMode != 0; }

// Clearing the whole buffer first makes padding and the fields a writer skips go out as zeros
// instead of leftover stack bytes. The size written includes these 8 header bytes, and the
// receiver compares it with the size it expects for the kind.
void Header(uint8_t* out, size_t size, uint16_t kind, uint32_t uid) {
  std::memset(out, 0, size);
  WriteLe16(out, static_cast<uint16_t>(size));
  WriteLe16(out + 2, kind);
  WriteLe32(out + 4, UidToNet(uid));
}

void Send(const uint8_t* message) { ArmyMessageSend(message); }

// Without a loaded map there is no size to compare with, so every point passes. Otherwise the far
// edges are excluded: on a map 1000 pixels wide, x may be 0 to 999.
bool PointOnMap(int x, int y) {
  if (!MapLoaded()) return true;
  return x >= 0 && y >= 0 && x < MapPixelWidth() && y < MapPixelHeight();
}

// Has to pass before the owning army is taken from the uid, because that army is then used for
// colour, alliance and creation.
bool UidAcceptable(uint32_t uid) { return uid >= kFirstSerial && uid <= kMaxUid; }

// Only prints the reason; the caller still has to drop the message itself.
void Refuse(const char* why, uint16_t kind, uint32_t uid) {
  DebugPrint("Item message %u for %x refused: %s\n", kind, uid, why);
}

// Reads 32-bit slot uids from offset 88 on, so slot 2 comes from offset 96. The count must match
// what WriteItemCreateMessage wrote for the type, and an item without a unit block is left alone.
void SetSlots(Item* unit, const uint8_t* m, int count) {
  Unit* u = AsUnit(unit);
  if (!u) return;
  for (int i = 0; i < count; ++i) u->SlotUids[i] = UidToNet(ReadLe32(m + 88 + 4 * i));
}

}  // namespace

size_t WriteItemGoneMessage(uint8_t* out, const Item* item) {
  Header(out, kItemGoneMsgSize, kMsgItemGone, item->Uid);
  return kItemGoneMsgSize;
}

size_t WriteItemDeployMessage(uint8_t* out, const Item* item, int fullHealth) {
  Header(out, kItemDeployMsgSize, kMsgItemDeploy, item->Uid);
  WriteLe16(out + 8, static_cast<uint16_t>(item->X));
  WriteLe16(out + 10, static_cast<uint16_t>(item->Y));
  out[12] = item->Facing;
  WriteLe16(out + 14, static_cast<uint16_t>(item->Altitude));
  out[16] = static_cast<uint8_t>(fullHealth);
  // For other item types these two bytes stay zero, and the receiver reads them for weapons only.
  if (item->Type == kItemTypeWeapon) WriteLe16(out + 18, static_cast<uint16_t>(WeaponCount(item)));
  const float vs = item->VerticalSpeed;
  // Clamped before the cast, because converting a float outside the 16-bit range is undefined in
  // C++. The cast drops the fraction, so -3.7 goes out as -3.
  const int16_t speed = vs > 32767.0f ? 32767 : vs < -32768.0f ? -32768 : static_cast<int16_t>(vs);
  WriteLe16(out + 20, static_cast<uint16_t>(speed));
  return kItemDeployMsgSize;
}

size_t WriteItemUndeployMessage(uint8_t* out, const Item* item) {
  Header(out, kItemUndeployMsgSize, kMsgItemUndeploy, item->Uid);
  return kItemUndeployMsgSize;
}

// The position is where the damage comes from: the receiver works out the direction of the hit
// from it and the item's own position there.
size_t WriteItemDamageMessage(uint8_t* out, const Item* item, uint32_t attackerUid, int amount, int kind,
                              uint32_t position) {
  Header(out, kItemDamageMsgSize, kMsgItemDamage, item->Uid);
  WriteLe32(out + 8, UidToNet(attackerUid));
  WriteLe16(out + 12, static_cast<uint16_t>(PointX(position)));
  WriteLe16(out + 14, static_cast<uint16_t>(PointY(position)));
  // The field holds 16 signed bits: a bigger hit goes as the biggest one.
  const int16_t sent = static_cast<int16_t>(std::clamp(amount, 0, 32767));
  // With the clamp, 40000 goes out as 32767 and -5 as 0, so the receiver's test for negative
  // amounts does not refuse a message written here.
  WriteLe16(out + 16, static_cast<uint16_t>(sent));
  out[18] = static_cast<uint8_t>(kind);
  return kItemDamageMsgSize;
}

size_t WriteItemKillMessage(uint8_t* out, const Item* item, uint32_t killerUid, int kind) {
  Header(out, kItemKillMsgSize, kMsgItemKill, item->Uid);
  WriteLe32(out + 8, UidToNet(killerUid));
  out[12] = static_cast<uint8_t>(kind);
  return kItemKillMsgSize;
}

// The fields up to offset 84 mean the same for each type, but the word at 88 depends on it: an
// object id, a weapon count or the first slot uid. A change to one case here needs the matching
// case in itemCreateMessageReceive.
size_t WriteItemCreateMessage(uint8_t* out, Item* item) {
  Header(out, kItemCreateMsgSize, kMsgItemCreate, item->Uid);
  // Copies 63 characters at most, so the zeroed last byte of the 64-byte field ends the name. An
  // item without a name entry sends an empty name, which the receiver turns into a null pointer.
  if (const NameTableEntry* entry = NameTableAt(item->NameIndex))
    std::memcpy(out + 8, entry->name, strnlen(entry->name, kItemCreateNameSize - 1));
  WriteLe16(out + 72, static_cast<uint16_t>(item->Type));
  WriteLe16(out + 74, static_cast<uint16_t>(item->X));
  WriteLe16(out + 76, static_cast<uint16_t>(item->Y));
  WriteLe16(out + 78, static_cast<uint16_t>(item->Altitude));
  WriteLe32(out + 80, item->Flags);
  const Unit* unit = AsUnit(item);
  switch (item->Type) {
    case kItemTypeObject: WriteLe32(out + 88, ObjectIdOf(item)); break;
    case kItemTypeWeapon:
      WriteLe16(out + 84, static_cast<uint16_t>(WeaponTypeOf(item)));
      WriteLe32(out + 88, static_cast<uint32_t>(WeaponCount(item)));
      break;
    case kItemTypeTrooper:
      WriteLe16(out + 84, static_cast<uint16_t>(TrooperTypeOf(item)));
      out[101] = unit->StatsGrade;
      WriteLe32(out + 104, static_cast<uint32_t>(UnitGetGroup(unit)));
      break;
    case kItemTypeVehicle:
    case kItemTypeCopter:
    case kItemTypeCreature: {
      WriteLe16(out + 84, static_cast<uint16_t>(UnitSubtype(item)));
      // Vehicles fill offsets 88, 92 and 96; copters and creatures only 88 and 92.
      const int count = item->Type == kItemTypeVehicle ? 3 : 2;
      for (int i = 0; i < count; ++i) WriteLe32(out + 88 + 4 * i, UidToNet(unit->SlotUids[i]));
      break;
    }
    default: break;
  }
  return kItemCreateMsgSize;
}

void itemGoneMessageSend(Item* item) {
  // The range test depends on the numeric order of the item type values, so a new type outside
  // these bounds would not be announced as gone.
  if (!Networked() || !item || item->Type < kItemTypeObject || item->Type > kItemTypeWeapon) return;
  uint8_t m[kItemGoneMsgSize];
  WriteItemGoneMessage(m, item);
  Send(m);
}

void itemDeployMessageSend(Item* item, int fullHealth) {
  if (!Networked() || !item) return;
  uint8_t m[kItemDeployMsgSize];
  WriteItemDeployMessage(m, item, fullHealth);
  Send(m);
}

void itemUnDeployMessageSend(Item* item) {
  if (!Networked() || !item) return;
  uint8_t m[kItemUndeployMsgSize];
  WriteItemUndeployMessage(m, item);
  Send(m);
}

void itemDamageMessageSend(Item* item, uint32_t attackerUid, int amount, int kind, uint32_t position, int) {
  if (!Networked() || !item) return;
  uint8_t m[kItemDamageMsgSize];
  WriteItemDamageMessage(m, item, attackerUid, amount, kind, position);
  Send(m);
}

void itemKillMessageSend(Item* item, uint32_t killerUid, int kind) {
  if (!Networked() || !item) return;
  uint8_t m[kItemKillMsgSize];
  WriteItemKillMessage(m, item, killerUid, kind);
  Send(m);
}

void itemCreateMessageSend(Item* item) {
  if (!Networked() || !item) return;
  // Lets through only the types the receiver can build. A new type needs a case here, in the
  // writer and in itemCreateMessageReceive.
  switch (item->Type) {
    case kItemTypeObject:
    case kItemTypeTrooper:
    case kItemTypeVehicle:
    case kItemTypeCopter:
    case kItemTypeWeapon:
    case kItemTypeCreature: break;
    default: return;
  }
  uint8_t m[kItemCreateMsgSize];
  WriteItemCreateMessage(m, item);
  Send(m);
}

void EventMessageNetSend(int32_t type, int32_t subject, uint32_t objectUid, int32_t subjectMask,
                         int32_t secondId, uint32_t secondUid, int32_t secondMask, int32_t removeFlag) {
  if (!Networked()) return;
  uint8_t message[kEventNetMessageSize];
  // Both uids are converted here, before the event writer sees them; the masks and ids go in
  // unchanged.
  EventNetMessageWrite(message, type, subject, UidToNet(objectUid), subjectMask, secondId,
                       UidToNet(secondUid), secondMask, removeFlag);
  ArmyMessageSend(message);
}

// Checks go from the outside in: the header must be there, the kind known and the length exact
// before a payload field is read. That is why the cases below read their fixed offsets without
// bounds checks of their own.
int itemMessageReceive(const void* message, size_t size, int) {
  if (!message || size < kArmyMsgHeaderSize) return 0;
  const uint8_t* m = static_cast<const uint8_t*>(message);
  const uint16_t length = ReadLe16(m);
  const uint16_t kind = ReadLe16(m + 2);
  const uint32_t uid = UidToNet(ReadLe32(m + 4));
  size_t expected;
  switch (kind) {
    case kMsgItemGone: expected = kItemGoneMsgSize; break;
    case kMsgItemDeploy: expected = kItemDeployMsgSize; break;
    case kMsgItemUndeploy: expected = kItemUndeployMsgSize; break;
    case kMsgItemDamage: expected = kItemDamageMsgSize; break;
    case kMsgItemCreate: expected = kItemCreateMsgSize; break;
    case kMsgItemKill: expected = kItemKillMsgSize; break;
    default: return 0;
  }
  // The length field must match exactly, while the buffer may be larger. A damage message that
  // claims 20 bytes but arrives in 18 is refused.
  if (length != expected || size < expected) {
    Refuse("wrong length", kind, uid);
    return 1;
  }
  // Handled before the lookup below, since a create message names a uid that should not exist here
  // yet.
  if (kind == kMsgItemCreate) {
    itemCreateMessageReceive(m, size);
    return 1;
  }
  Item* item = ItemFromUid(uid);
  // A message for an item this machine does not have still counts as handled and is dropped
  // without a log line.
  if (!item) return 1;
  switch (kind) {
    // Only marks the item; nothing is freed while the message is being handled.
    case kMsgItemGone: item->State |= kStateGone; break;
    case kMsgItemDeploy: {
      // The casts through int16_t bring the sign back: 0xFFFF becomes -1 rather than 65535, which
      // the map check can then refuse.
      const int x = static_cast<int16_t>(ReadLe16(m + 8)), y = static_cast<int16_t>(ReadLe16(m + 10));
      const int altitude = static_cast<int16_t>(ReadLe16(m + 14));
      if (!PointOnMap(x, y)) {
        Refuse("point off the map", kind, uid);
        break;
      }
      // An item already deployed at this very spot and height is left alone, so facing, weapon
      // count and speed from the message are ignored too.
      if (!(item->Flags & kItemUndeployed) && item->X == x && item->Y == y && item->Altitude == altitude) break;
      item->Facing = m[12];
      if (item->Type == kItemTypeWeapon) WeaponSetCount(item, static_cast<int16_t>(ReadLe16(m + 18)));
      const uint32_t uidBefore = item->Uid;
      // Facing was set from the message above, so -1 is passed to keep it. The 1 tells ItemDeploy
      // that the order came from the network.
      ItemDeploy(item, PackPoint(x, y), m[16], 1, altitude, -1);
      // The item may no longer exist after deploying, so its uid, saved beforehand, is looked up
      // again and must still lead to the same pointer before the speed is written.
      if (ItemFromUid(uidBefore) == item) item->VerticalSpeed = static_cast<int16_t>(ReadLe16(m + 20));
      break;
    }
    case kMsgItemUndeploy:
      // An item that is already undeployed or has no health left stays as it is.
      if (!(item->Flags & kItemUndeployed) && item->Health != 0) ItemUndeploy(item);
      break;
    case kMsgItemDamage: {
      const int kindOfDamage = m[18];
      // The kind comes from an unsigned byte, so only the upper bound needs a test: 0 to 6 pass.
      if (kindOfDamage >= kDamageKinds) {
        Refuse("unknown damage kind", kind, uid);
        break;
      }
      const uint32_t from = PackPoint(static_cast<int16_t>(ReadLe16(m + 12)), static_cast<int16_t>(ReadLe16(m + 14)));
      const uint32_t at = PackPoint(item->X, item->Y);
      const int amount = static_cast<int16_t>(ReadLe16(m + 16));
      // No sender writes a negative amount; applied, it would heal.
      if (amount < 0) {
        Refuse("negative damage", kind, uid);
        break;
      }
      // Two equal points give no direction, so a fixed 128 stands in for it.
      const int direction = from == at ? 128 : DirectionBetween(from, at);
      ItemDamage(item, amount, kindOfDamage, UidToNet(ReadLe32(m + 8)), direction, 1);
      break;
    }
    case kMsgItemKill: {
      if (m[12] >= kDamageKinds) {
        Refuse("unknown damage kind", kind, uid);
        break;
      }
      TriggerItemDestroyed(item, m[12], UidToNet(ReadLe32(m + 8)));
      break;
    }
    default: break;
  }
  return 1;
}

// Checks the length again because it can also be called directly. Every refusal before the switch
// leaves the world untouched, and LastCreatedItem changes only when an item was really made.
int itemCreateMessageReceive(const uint8_t* m, size_t size) {
  if (!m || size < kItemCreateMsgSize || ReadLe16(m) != kItemCreateMsgSize) return 0;
  const uint32_t uid = UidToNet(ReadLe32(m + 4));
  if (!UidAcceptable(uid)) {
    Refuse("bad uid", kMsgItemCreate, uid);
    return 0;
  }
  // A uid already in use makes no second item, so a repeated create message has no effect.
  if (ItemFromUid(uid)) return 0;
  // The army is not a field of its own in the message; it follows from the uid.
  const int army = UidOwnerSide(uid);
  char name[kItemCreateNameSize];
  std::memcpy(name, m + 8, sizeof name);
  // Ends the name even when the sender filled all 64 bytes.
  name[sizeof name - 1] = '\0';
  const char* givenName = name[0] ? name : nullptr;
  const uint16_t type = ReadLe16(m + 72);
  const int x = static_cast<int16_t>(ReadLe16(m + 74)), y = static_cast<int16_t>(ReadLe16(m + 76));
  const int altitude = static_cast<int16_t>(ReadLe16(m + 78));
  const uint32_t flags = ReadLe32(m + 80);
  const int subtype = static_cast<int16_t>(ReadLe16(m + 84));
  const uint32_t word88 = ReadLe32(m + 88);
  const int grade = m[101];
  const int32_t group = static_cast<int32_t>(ReadLe32(m + 104));
  if (!PointOnMap(x, y)) {
    Refuse("point off the map", kMsgItemCreate, uid);
    return 0;
  }
  auto subtypeIn = [&](int count) { return subtype >= 0 && subtype < count; };
  const int colour = GetArmyColor(army);
  Item* item = nullptr;
  switch (type) {
    case kItemTypeObject: {
      // Object ids fit in the low 26 bits. 0x04000000 shifted down by 26 gives 1, so it is
      // refused.
      if (word88 >> 26) {
        Refuse("bad object id", kMsgItemCreate, uid);
        return 0;
      }
      // Objects never used on this map yet get their template now.
      item = MakeObject(givenName, army, word88, PackPoint(x, y), flags, 1, uid);
      if (!item) {
        Refuse("unknown object", kMsgItemCreate, uid);
        return 0;
      }
      // This one object id also marks the area for its army, and the item is concealed when the
      // local army has no alliance with that army.
      if (word88 == MakeObjId(29, 11, 0)) {
        MarkSideArea(army, PackPoint(x, y));
        if (!GetArmyAlliance(LocalArmy, army)) ItemConceal(item, 1);
      }
      break;
    }
    case kItemTypeTrooper:
      if (!subtypeIn(kStatsTypeCount) || grade < 0 || grade > 3 || group < 0 || group > kMaxGroup) {
        Refuse("bad trooper type, grade or group", kMsgItemCreate, uid);
        return 0;
      }
      item = CreateTrooper(givenName, x, y, colour, army, flags, 1, uid, 0, -1, subtype, grade, group,
                           kGroundAltitude);
      if (item && subtype == kHeroTrooperType) TrooperMakeHero(item);
      break;
    case kItemTypeVehicle:
      if (!subtypeIn(kVehicleTypes)) {
        Refuse("bad vehicle type", kMsgItemCreate, uid);
        return 0;
      }
      item = VehicleCreate(subtype, givenName, x, y, colour, army, flags, 1, uid, -1, kGroundAltitude);
      // The slot uids are stored as plain numbers without a lookup, so the items they name need
      // not exist here yet.
      if (item) SetSlots(item, m, 3);
      break;
    case kItemTypeCopter:
      if (!subtypeIn(kCopterTypes)) {
        Refuse("bad copter type", kMsgItemCreate, uid);
        return 0;
      }
      item = CopterItemOrNull(CopterCreate(subtype, givenName, x, y, kCopterCreateAltitude, colour, army, flags, 1, uid, -1));
      if (item) SetSlots(item, m, 2);
      break;
    case kItemTypeWeapon: {
      // The subtype is range-checked before the template search; a bad subtype and a failed search
      // both end as a negative index and are refused together.
      const int templateIndex = subtypeIn(kWeaponTypes) ? FindObjectTemplate(kPowerupCategory, subtype, 0) : -1;
      if (templateIndex < 0) {
        Refuse("bad weapon type", kMsgItemCreate, uid);
        return 0;
      }
      item = WeaponCreate(givenName, army, templateIndex, PackPoint(x, y), flags, static_cast<int>(word88), 1, uid,
                          altitude);
      break;
    }
    case kItemTypeCreature:
      if (!subtypeIn(kCreatureTypes)) {
        Refuse("bad creature type", kMsgItemCreate, uid);
        return 0;
      }
      item = CreatureCreate(subtype, givenName, x, y, altitude, army, flags, 1, uid);
      if (item) SetSlots(item, m, 2);
      break;
    default: return 0;
  }
  if (!item) return 0;
  LastCreatedItem = item->Uid;
  return 1;
}
