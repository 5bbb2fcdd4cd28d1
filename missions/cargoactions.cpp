/*
 * Parses and runs the script actions for firing, carrying, boarding and grouping. ParseCargoAction
 * stores a statement's operands in a ThingToDo as name indexes and numbers, and ExecuteCargoAction
 * turns the names into items only when the action runs, passing eventUid to the lookup. Much of
 * the work then goes by uid to the Script routines, which look the items up again and give up when
 * one is gone. In these actions the army field holds the name index of a holder or carrier, so
 * parser and executor must agree on how each code uses the fields.
 */
#include "missions/cargoactions.h"

#include "missions/action.h"
#include "missions/executor.h"
#include "missions/nametable.h"
#include "missions/tokenizer.h"
#include "missions/variables.h"
#include "shell/army.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/selection.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/position.h"

namespace {

enum : int32_t {
  // These are the values of ThingToDo::code. A code added here has to go into all three switches
  // below: IsCargoAction would otherwise not claim it, ParseCargoAction would return 0 for it, or
  // ExecuteCargoAction would do nothing.
  kFireWeapon = 73,
  kUnitFire = 74,
  kDropItem = 75,
  kSetUnitGroup = 79,
  kSetSquadLeader = 80,
  kEnterVehicle = 81,
  kExitVehicle = 82,
  kExitVehicleAll = 83,
  kCarry = 98,
  kPickupItem = 102,
  kSelectInventoryItem = 103,
};

// Bounds the loops that walk SlotUids by index. ScriptLoadCargo walks the array by its own size
// instead, so the two have to agree.
constexpr int kSlotCount = 16;

// [facing] location: the facing's low 8 bits (-1 when left out), then a
// required location.
int FacingAndLocation(TokenList* list, ThingToDo* a) {
  // A negative value tells the firing code to aim at the target by itself.
  a->value = -1;
  int32_t facing;
  if (OptionalIntegerFromTokens(&facing)) {
    // The mask keeps a written facing apart from the -1 above: 256 becomes 0 and -1 becomes 255,
    // so a facing from the script is never negative.
    a->value = facing & 0xFF;
    if (!CursorToken()) {
      ScriptError("Unexpected end of script.");
      return 0;
    }
  }
  return LocationFromTokens(list, a, 0);
}

// A group: 1 to 12, or a variable checked when the action runs.
int GroupFromTokens(TokenList* list, ThingToDo* a) {
  if (!IntOrVarFromTokens(list, &a->value, &a->varX, 0)) return 0;
  // A varX of 0 means a literal, which can be judged now. A variable has no final value until the
  // action runs, so GroupOf repeats the range test then.
  if (a->varX == 0 && (a->value < 1 || a->value > kGroupCount)) {
    ScriptError("group must be 1 to 12");
    return 0;
  }
  return 1;
}

// The carrier's name goes into army, then comes either a slot number or an item name. A number is
// kept in value with arg1 cleared; a name is kept in arg1.
int ParseSlotChoice(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->army, 0)) return 0;
  const ScriptToken* t = CursorToken();
  if (t && t->type == kTokenInteger) {
    a->arg1 = 0;
    return IntegerFromTokens(&a->value);
  }
  // The -1 makes ScriptSelectSlot search the slots for the named item instead of taking an index.
  a->value = -1;
  return ItemNameFromTokens(list, &a->arg1, 0);
}

// A missing item becomes uid 0, so a failed lookup can be passed on to the Script routines without
// a null check at each call.
uint32_t Uid(const Item* item) { return item ? item->Uid : 0; }
uint32_t Resolve(int32_t nameIndex, uint32_t eventUid) { return Uid(ResolveActionItem(nameIndex, eventUid)); }

// The direction byte from the holder to the point.
uint8_t Toward(const Item* from, uint32_t point) { return DirectionBetween(PackPoint(from->X, from->Y), point); }

// Sets the current and the wanted facing together, so that the trooper's command does not still
// ask for the old direction. Holders that are not troopers are left as they are.
void TurnTrooper(Item* holder, uint8_t facing) {
  if (Trooper* t = AsTrooper(holder)) {
    holder->Facing = facing;
    t->Command.DesiredFacing = facing;
  }
}

int16_t GroundAt(uint32_t point) { return static_cast<int16_t>(GroundHeightAtTile(PosToTileIndex(point))); }

// Fires whatever weapon the unit has current at that moment, unlike the fire weapon action, which
// names its weapon. A unit without one does nothing.
void UnitFire(const ThingToDo& a, uint32_t eventUid) {
  Unit* u = UnitFromUid(ResolveScriptItem(a.arg1, 0));
  Item* weapon = u ? UnitCurrentWeapon(u) : nullptr;
  if (!weapon) return;
  Item* unit = &u->item;
  const int16_t top = static_cast<int16_t>(ItemTopAltitude(unit));
  // With no variable, no relative part and an x of 0, the location is an item whose name index is
  // in arg2. WeaponFire then gets the target and a zero point; otherwise it gets a point and no
  // target.
  if (a.varX == 0 && !a.relative && a.x == 0) {
    Item* target = ResolveActionItem(a.arg2, eventUid);
    if (!target) return;
    const uint8_t facing = a.value < 0 ? Toward(unit, PackPoint(target->X, target->Y)) : static_cast<uint8_t>(a.value);
    WeaponFire(weapon, unit, top, facing, 0, 0, target, 0);
    TurnTrooper(unit, facing);
    return;
  }
  const uint32_t point = ResolveActionPoint(a, eventUid);
  const uint8_t facing = a.value < 0 ? Toward(unit, point) : static_cast<uint8_t>(a.value);
  WeaponFire(weapon, unit, top, facing, point, GroundAt(point), nullptr, 0);
}

// Puts the literal or the variable's current value into group and returns true only for 1 to
// kGroupCount. The output may have been written even when the result is false, so callers must
// test the result first.
bool GroupOf(const ThingToDo& a, int32_t* group) {
  *group = a.value;
  if (a.varX != 0 && !GetVarValue(a.varX, group)) return false;
  if (*group < 1 || *group > kGroupCount) {
    DebugPrint("Event error: group %d is not 1 to 12\n", *group);
    return false;
  }
  return true;
}

void SetSquadLeader(const ThingToDo& a, uint32_t eventUid) {
  int32_t group;
  if (!GroupOf(a, &group)) return;
  Item* item = ResolveActionItem(a.arg1, eventUid);
  if (!IsTrooper(item)) {
    DebugPrint("Event error: setsquadleader only works on troopers\n");
    return;
  }
  if (!GroupSetLeader(group, item)) DebugPrint("Event error: setsquadleader failed\n");
}

// An item that exists but is not a vehicle is reported, while a name that resolves to nothing is
// passed over silently.
void ExitVehicleAll(Item* item) {
  Vehicle* v = AsVehicle(item);
  if (!v) {
    if (item) DebugPrint("Event error: exitvehicleall arg must be vehicle\n");
    return;
  }
  // Counts down because unloading can shorten the passenger list: with three aboard the order is
  // 2, 1, 0, and no passenger still to be visited moves to another index.
  for (int32_t i = v->Passengers.count - 1; i >= 0; --i) {
    uint32_t out = 0;
    VehicleUnloadPassenger(item, i, &out);
  }
}

// Does nothing unless both items resolve. The kind of the carrier decides whether the load goes on
// a winch or is attached to a balloon.
void Carry(const ThingToDo& a, uint32_t eventUid) {
  Item* carrier = ResolveActionItem(a.arg1, eventUid);
  Item* load = ResolveActionItem(a.arg2, eventUid);
  if (!carrier || !load) return;
  if (Copter* c = AsCopter(carrier)) {
    CopterWinchAttach(c, load);
  } else if (IsBalloon(carrier)) {
    BalloonAttachCargo(carrier, load);
  } else {
    DebugPrint("Event error: carry arg must be copter or balloon\n");
  }
}

// Gives a printable name for messages, with "?" when the item, its name table entry or the name
// itself is missing, so the result can go straight to a %s.
const char* ScriptNameOf(const Item* item) {
  const NameTableEntry* entry = item ? NameTableAt(item->NameIndex) : nullptr;
  return entry && entry->name ? entry->name : "?";
}

}  // namespace

// A negative facing aims from the shooter to the target; any other is cut to its low 8 bits.
void ScriptFireAtItem(uint32_t weaponUid, uint32_t holderUid, int facing, uint32_t targetUid) {
  Item* weapon = WeaponFromUid(weaponUid);
  Unit* holder = UnitFromUid(holderUid);
  Item* target = ItemFromUid(targetUid);
  if (!weapon || !holder || !target) return;
  Item* shooter = &holder->item;
  const uint8_t direction = facing < 0 ? Toward(shooter, PackPoint(target->X, target->Y)) : static_cast<uint8_t>(facing);
  // The weapon takes the shooter's army for the length of the shot and gets its own back
  // afterwards. The restore must stay after WeaponFire on every path, or the weapon would change
  // sides for good.
  const int8_t army = weapon->Army;
  weapon->Army = shooter->Army;
  WeaponFire(weapon, shooter, static_cast<int16_t>(ItemTopAltitude(shooter)), direction, 0, 0, target, 0);
  weapon->Army = army;
  TurnTrooper(shooter, direction);
}

void ScriptFireAtPoint(uint32_t weaponUid, uint32_t holderUid, int facing, uint32_t point) {
  Item* weapon = WeaponFromUid(weaponUid);
  Unit* holder = UnitFromUid(holderUid);
  if (!weapon || !holder) return;
  Item* shooter = &holder->item;
  const uint8_t direction = facing < 0 ? Toward(shooter, point) : static_cast<uint8_t>(facing);
  const int8_t army = weapon->Army;
  weapon->Army = shooter->Army;
  WeaponFire(weapon, shooter, static_cast<int16_t>(ItemTopAltitude(shooter)), direction, point, GroundAt(point),
             nullptr, 0);
  weapon->Army = army;
  TurnTrooper(shooter, direction);
}

// Only the machine to which the carrier's army is local makes the change. The first slot holding
// the uid is handled and the search ends there.
void ScriptDropCargo(uint32_t carrierUid, uint32_t itemUid) {
  Unit* carrier = UnitFromUid(carrierUid);
  Item* item = ItemFromUid(itemUid);
  if (!carrier || !item || !ArmyIsLocal(carrier->item.Army)) return;
  for (int i = 1; i < kSlotCount; ++i) {
    if (carrier->SlotUids[i] != itemUid) continue;
    if (IsTrooper(&carrier->item)) {
      TrooperDropItem(&carrier->item, i, PackPoint(carrier->item.X, carrier->item.Y));
    } else if (Copter* c = AsCopter(&carrier->item)) {
      CopterDropItem(c, i);
      // The slot is emptied and the ride link cut before CompactCopterCargo runs, so that the
      // compaction sees the slot as free. RideUid is cleared only if it still names this copter.
      carrier->SlotUids[i] = 0;
      if (Trooper* t = AsTrooper(item); t && t->RideUid == carrierUid) t->RideUid = 0;
      CompactCopterCargo(c);
    }
    return;
  }
}

// Takes only deployed weapons and troopers, and refuses an item the carrier already holds, so a
// repeated action cannot fill two slots with one uid.
void ScriptLoadCargo(uint32_t carrierUid, uint32_t itemUid) {
  Unit* carrier = UnitFromUid(carrierUid);
  Item* item = ItemFromUid(itemUid);
  if (!carrier || !item || !ArmyIsLocal(carrier->item.Army)) return;
  if ((item->Flags & kItemUndeployed) || (!IsWeapon(item) && !IsTrooper(item))) return;
  for (uint32_t uid : carrier->SlotUids)
    if (uid == itemUid) return;
  if (Copter* c = AsCopter(&carrier->item)) {
    CopterPickUpItem(c, item);
    return;
  }
  // Carriers other than copters get the uid in the first empty slot, and only then is the item
  // undeployed. With no slot free the item stays where it is on the map.
  for (uint32_t& slot : carrier->SlotUids)
    if (slot == 0) {
      slot = itemUid;
      ItemUndeploy(item);
      return;
    }
}

void ScriptSelectSlot(uint32_t carrierUid, uint32_t itemUid, int index) {
  Unit* carrier = UnitFromUid(carrierUid);
  if (!carrier) return;
  Copter* copter = AsCopter(&carrier->item);
  // A copter keeps its chosen slot a second time in aiSlot, so both are set here to stay in step.
  auto select = [&](int slot) {
    carrier->SelectedSlot = slot;
    if (copter) copter->aiSlot = static_cast<uint8_t>(slot);
  };
  // An index from 0 to 15 is taken directly, but an empty slot leaves the old choice standing. An
  // index of 16 or more falls through and is dropped by the next test.
  if (index >= 0 && index < kSlotCount) {
    if (carrier->SlotUids[index] != 0) select(index);
    return;
  }
  // Only -1 asks for the search by item, and only this search is limited to local armies.
  if (index != -1 || !ArmyIsLocal(carrier->item.Army)) return;
  Item* item = ItemFromUid(itemUid);
  if (!IsWeapon(item) && !IsTrooper(item)) return;
  for (int i = 1; i < kSlotCount; ++i)
    if (carrier->SlotUids[i] == itemUid) {
      select(i);
      return;
    }
}

void ScriptEnterVehicle(uint32_t trooperUid, uint32_t vehicleUid) {
  // Uids below 1000 are turned away before the lookup. This includes the 0 that Uid gives for an
  // item that was not found, so an unresolved name ends in this message.
  if (trooperUid < 1000 || vehicleUid < 1000) {
    DebugPrint("bad args to: entervehicle\n");
    return;
  }
  Item* first = ItemFromUid(trooperUid);
  Item* second = ItemFromUid(vehicleUid);
  if (!first || !second) return;
  if (IsTrooper(first)) {
    if (IsVehicle(second))
      VehicleBoard(first, second);
    else if (Copter* c = AsCopter(second))
      CopterBoardUnit(first, c);
    else
      DebugPrint("Event error: entervehicle second arg must be vehicle or copter\n");
    return;
  }
  // A vehicle sent to a vehicle does not board it: the first just records the second's uid as the
  // one to guard.
  if (IsVehicle(first) && IsVehicle(second)) {
    AsUnit(first)->RadarGuardUid = second->Uid;
    return;
  }
  DebugPrint("Event error: entervehicle first arg must be trooper\n");
}

void ScriptExitVehicle(uint32_t trooperUid, uint32_t vehicleUid) {
  Item* trooper = ItemFromUid(trooperUid);
  Item* vehicle = ItemFromUid(vehicleUid);
  if (!IsTrooper(trooper)) {
    DebugPrint("Event error: exitvehicle first arg must be trooper\n");
    return;
  }
  Vehicle* v = AsVehicle(vehicle);
  if (!v) {
    DebugPrint("Event error: exitvehicle second arg must be vehicle\n");
    return;
  }
  // The loop returns straight after unloading, so it does not go on through a passenger list that
  // may have changed.
  for (int32_t i = 0; i < v->Passengers.count; ++i)
    if (v->Passengers.array[i] == trooperUid) {
      uint32_t out = 0;
      VehicleUnloadPassenger(vehicle, i, &out);
      return;
    }
  DebugPrint("Event error: exitvehicle : trooper %s is not in vehicle %s\n", ScriptNameOf(trooper),
             ScriptNameOf(vehicle));
}

bool IsCargoAction(int32_t code) {
  switch (code) {
    case kFireWeapon: case kUnitFire: case kDropItem: case kSetUnitGroup: case kSetSquadLeader:
    case kEnterVehicle: case kExitVehicle: case kExitVehicleAll: case kCarry: case kPickupItem:
    case kSelectInventoryItem: return true;
    default: return false;
  }
}

// The operands are read in the order they are written, and && stops at the first that fails, so
// the result is non-zero only when all of them were read.
int ParseCargoAction(TokenList* list, int32_t, ThingToDo* a) {
  switch (a->code) {
    case kFireWeapon:
      return ItemNameFromTokens(list, &a->arg1, 0) && ItemNameFromTokens(list, &a->army, 0) &&
             FacingAndLocation(list, a);
    case kUnitFire: return ItemNameFromTokens(list, &a->arg1, 0) && FacingAndLocation(list, a);
    case kDropItem: case kPickupItem:
      return ItemNameFromTokens(list, &a->army, 0) && ItemNameFromTokens(list, &a->arg1, 0);
    case kSetUnitGroup: case kSetSquadLeader:
      return ItemNameFromTokens(list, &a->arg1, 0) && GroupFromTokens(list, a);
    case kEnterVehicle: case kExitVehicle: case kCarry:
      return ItemNameFromTokens(list, &a->arg1, 0) && ItemNameFromTokens(list, &a->arg2, 0);
    case kExitVehicleAll: return ItemNameFromTokens(list, &a->arg1, 0);
    case kSelectInventoryItem: return ParseSlotChoice(list, a);
    default: return 0;
  }
}

void ExecuteCargoAction(const ThingToDo& a, uint32_t eventUid) {
  switch (a.code) {
    case kFireWeapon: {
      const uint32_t weapon = ResolveScriptItem(a.arg1, 0);
      const uint32_t holder = Resolve(a.army, eventUid);
      // This is the same test as in UnitFire: it tells a target item from a map point.
      if (a.varX == 0 && !a.relative && a.x == 0)
        ScriptFireAtItem(weapon, holder, a.value, Resolve(a.arg2, eventUid));
      else
        ScriptFireAtPoint(weapon, holder, a.value, ResolveActionPoint(a, eventUid));
      return;
    }
    case kUnitFire: UnitFire(a, eventUid); return;
    case kDropItem: ScriptDropCargo(Resolve(a.army, eventUid), Resolve(a.arg1, eventUid)); return;
    case kPickupItem: ScriptLoadCargo(Resolve(a.army, eventUid), Resolve(a.arg1, eventUid)); return;
    case kSetUnitGroup: {
      int32_t group;
      // The unit is resolved first, so when it is missing the group is not looked at and no group
      // error is printed.
      if (Unit* u = AsUnit(ResolveActionItem(a.arg1, eventUid)); u && GroupOf(a, &group)) UnitSetGroup(u, group);
      return;
    }
    case kSetSquadLeader: SetSquadLeader(a, eventUid); return;
    case kEnterVehicle: ScriptEnterVehicle(Resolve(a.arg1, eventUid), Resolve(a.arg2, eventUid)); return;
    case kExitVehicle: ScriptExitVehicle(Resolve(a.arg1, eventUid), Resolve(a.arg2, eventUid)); return;
    case kExitVehicleAll: ExitVehicleAll(ResolveActionItem(a.arg1, eventUid)); return;
    case kCarry: Carry(a, eventUid); return;
    case kSelectInventoryItem: ScriptSelectSlot(Resolve(a.army, eventUid), Resolve(a.arg1, eventUid), a.value); return;
    default: return;
  }
}
