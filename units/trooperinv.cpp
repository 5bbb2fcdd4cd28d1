// The trooper's six-slot inventory: dropping, using up, selecting and the
// pick-ups that the host granted.
#include <algorithm>

#include "missions/compound.h"
#include "missions/event.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/timer.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/troopermsg.h"
#include "units/weapon.h"
#include "units/unit.h"
#include "world/itemparts.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/map.h"
#include "world/path.h"
#include "world/position.h"
#include "world/weaponslots.h"
#include "world/itemkind.h"
#include "world/mapview.h"
#include "world/grid.h"

namespace {
bool NetworkGame() { return GameInfo.NetworkMode != 0; }
// Decides which machine sends a trooper's drop message and, outside network games, which troopers
// may take a pick-up at once.
bool RunsHere(const Item* item) { return ArmyIsLocal(item->Army) != 0; }
}  // namespace

// Closes the gap by moving the later slots down one, so the filled slots stay in order and the
// last becomes empty. The weapon item itself is not touched; callers decide whether it is put down
// or marked gone.
void RemoveInventoryItem(Item* item, int slot) {
  Trooper* t = AsTrooper(item);
  if (!t || slot < 0 || slot >= kTrooperSlots) return;
  Unit& u = t->unit;
  for (int i = slot; i < kTrooperSlots - 1; ++i) u.SlotUids[i] = u.SlotUids[i + 1];
  u.SlotUids[kTrooperSlots - 1] = 0;
  // Tested after the shift, so slot 0 already holds its final weapon when a hero's message names
  // it.
  if (slot == u.SelectedSlot) {
    u.SelectedSlot = 0;
    if (t->Hero) SendTrooperSetWeapon(item, u.SlotUids[0], 0);
  } else if (slot < u.SelectedSlot) {
    // The selected weapon moved down with the others, so the index follows it: with slot 3
    // selected, removing slot 1 leaves the same weapon selected in slot 2.
    --u.SelectedSlot;
  }
}

// Slot 0 is refused here, as it is in UseInventoryItem, so the weapon in it can be neither dropped
// nor used up.
void TrooperDropItem(Item* item, int slot, uint32_t position) {
  Trooper* t = AsTrooper(item);
  if (!t || slot < 1 || slot >= kTrooperSlots) return;
  Item* weapon = ItemFromUid(t->unit.SlotUids[slot]);
  // The uid no longer leads to an item, so there is nothing to put down and the slot is just
  // closed up.
  if (!weapon) {
    RemoveInventoryItem(item, slot);
    return;
  }
  // Replaces the wanted position with the open tile found, and both the message and the deployment
  // below use the result.
  FindNearestOpenTile(PosToTileIndex(position), &position, item);
  if (RunsHere(item)) SendTrooperDropItem(item, weapon, slot, WeaponCount(weapon), position);
  RemoveInventoryItem(item, slot);
  t->DroppedUid = weapon->Uid;
  weapon->Altitude = item->Altitude;
  GridItemChanged(weapon);
  // An empty weapon leaves the slot but is not put on the map, and no drop event is raised for it.
  if (WeaponCount(weapon) != 0) {
    ItemDeploy(weapon, position, 0, 0, item->Altitude, -1);
    TriggerItemDropped(weapon, item);
  }
  // Army 4 is what TrooperTakePickup demands of a weapon on the ground, so without this nobody
  // could pick it up there.
  weapon->Army = 4;
}

// Spends one unit of a consumable. In a network game this happens on the trooper's own machine; in
// other games it runs for every army.
void UseInventoryItem(Item* item, int slot) {
  Trooper* t = AsTrooper(item);
  if (!t || slot < 1 || slot >= kTrooperSlots) return;
  if (NetworkGame() && !RunsHere(item)) return;
  Item* weapon = ItemFromUid(t->unit.SlotUids[slot]);
  if (!weapon || !WeaponTypeIsConsumable(WeaponTypeOf(weapon))) return;
  const int count = WeaponCount(weapon);
  WeaponSetCount(weapon, count - 1);
  // Tests the count from before this use: 3 becomes 2 and the weapon stays, while 1 becomes 0 and
  // the slot is given up.
  if (count > 1) return;
  RemoveInventoryItem(item, slot);
  // The drop message carries quantity 0, unlike a real drop of a weapon with some left, and gives
  // the trooper's own place as the position.
  if (RunsHere(item)) SendTrooperDropItem(item, weapon, slot, 0, PackPoint(item->X, item->Y));
  weapon->State |= kStateGone;
}

void TrooperSelectWeapon(Item* item, int slot) {
  Trooper* t = AsTrooper(item);
  if (!t || slot < 0 || slot >= kTrooperSlots) return;
  // The choice is stored even when the slot is empty; in that case the trooper's type stays as it
  // was and no message goes out.
  t->unit.SelectedSlot = slot;
  Item* weapon = ItemFromUid(t->unit.SlotUids[slot]);
  if (!weapon) return;
  TrooperTypeForWeapon(item, WeaponTypeOf(weapon));
  SendTrooperSetWeapon(item, weapon->Uid, slot);
}

// Gives -1 for a type without a voice here. Row 0 is a real row, so callers must test for >= 0.
// IntoSlot has its own rows for types 8, 10, 29 and 46.
int TrooperPickupVoiceRow(int weaponType) {
  switch (weaponType) {
    case 2: return 8;
    case 3: return 7;
    case 4: return 3;
    case 5: return 15;
    case 11: return 13;
    case 12: return 5;
    case 20: return 14;
    case 23: return 12;
    case 24: return 1;
    case 25: return 16;
    case 26: return 18;
    case 28: return 6;
    case 30: return 19;
    case 35: case 36: case 37: case 38: return 4;
    case 39: return 11;
    case 40: return 0;
    case 41: return 21;
    case 42: return 10;
    case 52: return 22;
    case 60: return 23;
    case 61: return 24;
    case 62: return 25;
    case 63: return 26;
    case 64: return 27;
    case 67: return 17;
    case 69: return 28;
    case 70: return 29;
    default: return -1;
  }
}

void TrooperPlayPickupVoice(int weaponType, int army) {
  const int row = TrooperPickupVoiceRow(weaponType);
  if (row >= 0 && army == LocalArmy) PlayVoice(row, army);
}

namespace {

// The effects of weapon types that take no slot; 1 when the type was one.
bool ApplyInstant(Trooper* t, Item* weapon, int type, bool voice) {
  Item* item = &t->unit.item;
  switch (type) {
    case 22:
      // Runs the callback over the units of the trooper's army, not just the one that picked this
      // up.
      SideForEachUnit(item->Army, MedkitHealCallback);
      if (voice) PlayVoice(36, item->Army);
      return true;
    case 28:
      // The armour is set to the weapon's count, not raised by it, so a second pick-up does not
      // add up.
      item->Armour = WeaponCount(weapon);
      if (voice) TrooperPlayPickupVoice(type, item->Army);
      return true;
    case 66:
      // The end is a game clock time, so another pick-up restarts the 15 seconds and does not
      // extend them: taken at 10000 and again at 20000, it ends at 35000.
      t->AdrenalineEnd = GameInfo.GameClockMs + 15000;
      return true;
    case 68: {
      // A fading field still showing ends now; the new one takes its place.
      if (Item* old = ItemFromUid(t->ForcefieldUid))
        if (DisplayElement* e = ItemElementCount(old) ? ItemElement(old) : nullptr) {
          if (e->command == 182) AnimSetCommand(e, 183, 1, 100);
          else if (e->command == 187) AnimSetCommand(e, 188, 1, 100);
        }
      const int trooperType = TrooperTypeOf(item);
      const int look = trooperType >= 17 && trooperType <= 19 ? 180 : 184;
      const int ground = GroundHeightAtTile(item->Tile);
      // The explosion is given the height above the ground, so the absolute altitude is set on the
      // field afterwards.
      if (Item* field = CreateExplosion(item->X, item->Y - 1, item->Altitude - ground, look, item->Army, item->Uid, 0,
                                        0, 0, 0)) {
        ItemSetAltitude(field, item->Altitude);
        t->ForcefieldUid = field->Uid;
      }
      t->ForcefieldEnd = GameInfo.GameClockMs + 15000;
      // Set even when no field could be created: the protection does not depend on the visible
      // effect.
      item->Flags |= kItemInvincible;
      return true;
    }
    default:
      return false;
  }
}

// Three outcomes: an empty slot takes the weapon, an exclusive type replaces another exclusive
// one, and otherwise the quantity is added to the weapon already held.
void IntoSlot(Trooper* t, Item* weapon, int slot, int quantity, bool voice) {
  Unit& u = t->unit;
  Item* item = &u.item;
  const int type = WeaponTypeOf(weapon);
  Item* held = ItemFromUid(u.SlotUids[slot]);
  // A uid that no longer finds an item counts as an empty slot too.
  if (!held) {
    u.SlotUids[slot] = weapon->Uid;
    WeaponSetCount(weapon, quantity);
    weapon->Army = item->Army;
    ItemRemoveFromDisplay(weapon);
    weapon->Flags |= kItemUndeployed;
    GridItemChanged(weapon);
    if (voice) TrooperPlayPickupVoice(type, item->Army);
    return;
  }
  const int heldType = WeaponTypeOf(held);
  if (IsExclusiveWeaponType(heldType) && IsExclusiveWeaponType(type)) {
    if (voice) {
      // Exclusive types outside these four change hands silently.
      const int row = type == 8 ? 9 : type == 10 ? 2 : type == 29 ? 20 : type == 46 ? 30 : -1;
      if (row >= 0) PlayVoice(row, item->Army);
    }
    held->State |= kStateGone;
    u.SlotUids[slot] = weapon->Uid;
    weapon->Army = item->Army;
    ItemRemoveFromDisplay(weapon);
    weapon->Flags |= kItemUndeployed;
    GridItemChanged(weapon);
    return;
  }
  const int max = WeaponMaxCount(weapon);
  const int count = WeaponCount(held);
  // Without a maximum the held weapon never runs out: nothing to add.
  if (max <= 0 || count < 0) return;
  if (count < max && voice) PlayVoice(31, item->Army);
  // Capped at the maximum: with 8 held, 5 picked up and a maximum of 10, the result is 10.
  WeaponSetCount(held, std::min(max, count + quantity));
}

}  // namespace

void TrooperHostApprovedPickupItem(Item* item, Item* weapon, int slot, int quantity) {
  Trooper* t = AsTrooper(item);
  if (!t || !weapon || slot < 0 || slot >= kTrooperSlots) return;
  // Read before the event, because afterwards the pointers may no longer be valid to read from.
  const uint32_t weaponUid = weapon->Uid, trooperUid = item->Uid;
  TriggerItemPickedUp(weapon, item);
  // A script listening to the pick-up may have removed either of them.
  if (ItemFromUid(weaponUid) != weapon || ItemFromUid(trooperUid) != item) return;
  const int type = WeaponTypeOf(weapon);
  // Type 14 takes no slot and has no effect here; it just leaves the map.
  if (type == 14) {
    ItemRemoveFromDisplay(weapon);
    weapon->Flags |= kItemUndeployed;
    GridItemChanged(weapon);
    return;
  }
  if (ApplyInstant(t, weapon, type, true)) return;
  IntoSlot(t, weapon, slot, quantity, true);
}

// Returns 1 when the weapon was taken and 0 when it stays where it is.
int TrooperTakePickup(Item* item, Item* weapon) {
  Trooper* t = AsTrooper(item);
  // No message asks for a pick-up; the game that grants them answers its
  // own trooper at once. A network game keeps to the host's messages.
  if (!t || !weapon || NetworkGame() || !RunsHere(item)) return 0;
  // Already carried, gone or owned by an army: not free to take.
  if ((weapon->Flags & kItemUndeployed) || (weapon->State & kStateGone) || weapon->Army != 4) return 0;
  if (GameInfo.GameClockMs < WeaponPickupTime(weapon)) return 0;
  const int count = WeaponCount(weapon);
  int slot = -1;
  if (count == 0 || !FindWeaponSlot(weapon, item, &slot, nullptr) || slot < 0 || slot >= kTrooperSlots) return 0;
  // The pick-up order is fulfilled, so its point and item are cleared before the weapon is handed
  // over.
  t->unit.PickupPoint = 0;
  t->unit.PickupItemUid = 0;
  TrooperHostApprovedPickupItem(item, weapon, slot, count);
  SpawnWeaponFromItem(weapon);
  return 1;
}

// Carries out a pick-up without voices and without raising the pick-up event, unlike
// TrooperHostApprovedPickupItem.
void TrooperRemotePickupItem(Item* item, Item* weapon, int slot, int quantity) {
  Trooper* t = AsTrooper(item);
  if (!t || !weapon || slot < 0 || slot >= kTrooperSlots) return;
  const int type = WeaponTypeOf(weapon);
  // Held back while the pick-up news settles between the machines.
  WeaponSetPickupTime(weapon, GameInfo.GameClockMs + 5000);
  if (!ApplyInstant(t, weapon, type, false)) IntoSlot(t, weapon, slot, quantity, false);
  if (GameInfo.StandaloneMission || (NetworkGame() && IsNetHost() && (GetMpFlags() & 0x8))) {
    SpawnWeaponFromItem(weapon);
    weapon->State |= kStateGone;
  }
}

// Prepares a replacement for a weapon that was taken. It works in a standalone mission, or on the
// host of a network game with flag 0x8 set, and does nothing elsewhere.
void SpawnWeaponFromItem(Item* weapon) {
  if (!weapon || !IsWeapon(weapon) || (weapon->Flags & kItemNoRespawn)) return;
  if (!GameInfo.StandaloneMission && !(NetworkGame() && IsNetHost() && (GetMpFlags() & 0x8))) return;
  int templ = -1, type = WeaponTypeOf(weapon);
  if (weapon->State & kStateRandomPowerup) {
    int ignored = 0;
    // A random power-up is drawn anew each time, so the replacement may be of another type. A draw
    // of 0 or less leaves no template, and nothing is created.
    type = PickRandomPowerup(&ignored);
    if (type > 0) templ = TemplateIndexOfId(MakeObjId(45, type, 0));
  } else if (const ObjectFields* o = ObjectFieldsOf(weapon)) {
    // The same weapon again: its own template, not its weapon type's number.
    templ = o->templateIndex;
  }
  if (templ < 0) return;
  const Weapon* w = AsWeapon(weapon);
  // Without a recorded spawn point, the replacement appears where the weapon is now.
  const uint32_t home = w && w->spawnPoint ? w->spawnPoint : PackPoint(weapon->X, weapon->Y);
  // Created undeployed for army 4, so it cannot be taken until the delayed event brings it back to
  // the map.
  if (Item* fresh = WeaponCreate(nullptr, 4, templ, home, kItemUndeployed, WeaponCount(weapon), 0)) {
    // Type 94 always waits a full minute; the others use the multiplayer setting.
    const int delay = type == 94 ? 60000 : GetMpItemRespawnMs();
    EventTrigger(kEventControl, ItemRedeployId, fresh->Uid, 0, 0, 0, 0, delay, 0, 1);
  }
  // Marks the old weapon so that a later call for it returns early and does not create a second
  // replacement.
  weapon->Flags |= kItemNoRespawn;
}
