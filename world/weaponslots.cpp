/*
 * Decides whether a trooper may pick up a weapon item and where it would go. The early refusals
 * come first, then types that need no slot, then a walk over the slots in which the first one that
 * is empty, stale, of the same template or in exclusive conflict settles the answer. It changes
 * nothing but a stale slot, which it clears; the pickup itself is left to the caller.
 */
#include "world/weaponslots.h"

#include "shell/gameinfo.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "world/item.h"
#include "world/object.h"

int IsSlotlessWeaponType(int type) {
  switch (type) {
    case 14:  // hottarget
    case 22:  // medkit
    case 28:  // flakjacket
    case 66:  // adrenaline
    case 68:  // forcefield
      return 1;
    default:
      return 0;
  }
}

int IsExclusiveWeaponType(int type) {
  switch (type) {
    case 1:   // trooperrifle
    case 7:   // mediummg
    case 8:   // heavymg
    case 9:   // rifle
    case 10:  // autorifle
    case 29:  // vulcan
    case 46:  // heavylaser
      return 1;
    default:
      return 0;
  }
}

int WeaponTypeReplaces(int held, int offered) {
  // Types 1, 7 and 46 fall to the default, so once held they give way to nothing. Type 9 yields to
  // each other exclusive type.
  switch (held) {
    case 8: return offered == 29 || offered == 46;
    case 9: return offered != 9 && IsExclusiveWeaponType(offered);
    case 10: return offered == 8 || offered == 29 || offered == 46;
    case 29: return offered == 46;
    default: return 0;
  }
}

int FindWeaponSlot(Item* weapon, Item* trooper, int* slot, int* refusedOwnDrop) {
  if (!weapon || weapon->Type != kItemTypeWeapon || !trooper) return 0;
  if (weapon->Uid == TrooperLastDroppedUid(trooper)) {
    *refusedOwnDrop = 1;
    return 0;
  }
  if (WeaponPickupTime(weapon) > GameInfo.GameClockMs) return 0;
  const int type = WeaponTypeOf(weapon);
  if (IsSlotlessWeaponType(type)) {
    *slot = -1;
    return 1;
  }
  Unit* unit = AsUnit(trooper);
  if (!unit) return 0;
  uint32_t* slots = unit->SlotUids;
  for (int i = 0; i < kTrooperWeaponSlots; ++i) {
    if (slots[i] == 0) {
      *slot = i;
      return 1;
    }
    Item* held = ItemFromUid(slots[i]);
    if (!held || held->Type != kItemTypeWeapon) {
      // The uid no longer leads to a weapon, so the slot is freed in the unit itself and offered.
      slots[i] = 0;
      *slot = i;
      return 1;
    }
    if (ObjectFieldsOf(held)->templateIndex == ObjectFieldsOf(weapon)->templateIndex) {
      // A weapon of the same template ends the search either way: with nothing left in its count
      // the pickup is refused, and later slots are not tried.
      if (WeaponCount(held) <= 0) return 0;
      *slot = i;
      return 1;
    }
    const int heldType = WeaponTypeOf(held);
    if (IsExclusiveWeaponType(heldType) && IsExclusiveWeaponType(type)) {
      if (!WeaponTypeReplaces(heldType, type)) return 0;
      *slot = i;
      return 1;
    }
  }
  // Reached when the slots are full of weapons that neither match nor conflict.
  return 0;
}
