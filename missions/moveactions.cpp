/*
 * Parses and runs the script actions that act directly on one item. While parsing, the helpers
 * read at the shared cursor in ScriptState and fill a ThingToDo, returning 0 to refuse the action.
 * At run time ExecuteMoveAction resolves the item from arg1 and the event's uid, then reads the
 * same fields back. What a field such as value, army or varX means depends on the action's code,
 * so the parser and the executing function of an action must be changed together.
 */
#include "missions/moveactions.h"

#include <iterator>

#include "missions/action.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/tokenizer.h"
#include "missions/variables.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "world/flight.h"
#include "world/force.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {

// These values are stored in ThingToDo::code and select the branch both when parsing and when
// running. A new one has to be added to IsMoveAction, ParseMoveAction and ExecuteMoveAction alike.
enum : int32_t {
  kSetForce = 23,
  kSetForceColor = 31,
  kMoveItem = 40,
  kSetFacing = 41,
  kSetGunFacing = 42,
  kFlagStrategic = 67,
  kFlagStratSquare = 68,
  kFlagInvincible = 69,
  kFlagTargetObjects = 70,
  kSetItemOwner = 71,
  kSetAirMap = 84,
  kSetAirVariance = 85,
  kLand = 86,
  kSetStep = 92,
  kDoWinch = 96,
  kSetBeacon = 109,
  kSetVelocity = 113,
};

const ActionWord kFlagWords[] = {
    {"strategic", kFlagStrategic}, {"stratsquare", kFlagStratSquare},
    {"invincible", kFlagInvincible}, {"targetobjects", kFlagTargetObjects}};
const ActionWord kForceTypes[] = {{"none", 0}, {"omni", 1}, {"rect", 2}, {"zpush", 3}};
const ActionWord kDecays[] = {{"linear", 0}, {"natural", 1}, {"wave", 2}, {"spin", 3}, {"flat", 4}, {"turbulent", 5}};
// Single bits, unlike the running numbers of the tables above; none of them is 0.
const ActionWord kAffects[] = {{"ground", 1}, {"water", 2}, {"air", 4}, {"underwater", 8}};

// Checks only and leaves the cursor where it is, so the caller can look at the token next.
int NeedToken() {
  if (CursorToken()) return 1;
  ScriptError("Unexpected end of script.");
  return 0;
}

// refvar and a declared variable into the action's variable field.
int RefVarFromTokens(ThingToDo* a, const char* error) {
  if (!RequireNextToken()) return 0;
  const ScriptToken* t = CursorToken();
  // A token that is no string gets index -1, for which NameTableAt gives null. The one test below
  // thus covers a wrong token, an unknown name and a name of another kind.
  const int32_t index = t->type == kTokenString ? FindNameTableName(TokenText(t)) : -1;
  const NameTableEntry* entry = NameTableAt(index);
  if (!entry || entry->kind != kNameVariable) {
    ScriptError(error);
    return 0;
  }
  // The executing functions read varX 0 as "no variable". That works because entry 0 of the name
  // table is the item name "all", so a declared variable has a higher index.
  a->varX = index;
  ++ScriptState.cursor;
  return 1;
}

// item (value, or refvar variable); a token that is neither stands for 0.
int ValueOrVariable(TokenList* list, ThingToDo* a, bool facing) {
  if (!ItemNameFromTokens(list, &a->arg1, 0) || !NeedToken()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type == kTokenInteger) {
    a->value = GetTokenInteger();
    // A heading is kept to one byte: 300 becomes 44 and -1 becomes 255. A variable's value gets
    // the same mask when the action runs, since it is not known yet.
    if (facing) a->value &= 0xFF;
    ++ScriptState.cursor;
    return 1;
  }
  ScriptState.keywordHint = kw::kRefvar;
  if (t->type == kTokenReserved && t->value == kw::kRefvar)
    return RefVarFromTokens(a, "expected variable name but variable  not declared");
  a->value = 0;
  ++ScriptState.cursor;
  return 1;
}

// Takes a number, a refvar variable or a place. The mask keeps a written number within 0 to 255,
// which leaves -1 free to mark a place whose direction SetFacing works out at run time.
int ParseSetFacing(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0) || !NeedToken()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type == kTokenInteger) {
    a->value = GetTokenInteger() & 0xFF;
    ++ScriptState.cursor;
    return 1;
  }
  if (t->type == kTokenReserved && t->value == kw::kRefvar)
    return RefVarFromTokens(a, "expected variable name but variable  not declared");
  a->value = -1;
  return LocationFromTokens(list, a, 1);
}

int ParseItemFlag(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0) || !NeedToken()) return 0;
  const int32_t code = WordFromTokens(kFlagWords, "Expected {strategic} in setitemflag");
  if (code < 0) return 0;
  // The action arrives with the strategic code, whichever flag follows. From here on it carries
  // the code of the flag word, and SetFlag picks the bit by it.
  a->code = code;
  return IntegerFromTokens(&a->value, code == kFlagStratSquare);
}

int ParseItemOwner(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0) || !NeedToken()) return 0;
  // An integer in place of a colour word gives army 4, whatever its value; other tokens are read
  // as a colour, and a negative result refuses the action.
  if (CursorToken()->type == kTokenInteger) {
    a->value = 4;
    ++ScriptState.cursor;
    return 1;
  }
  a->value = ArmyColorFromTokens(list, 0);
  return a->value >= 0;
}

// One Integer of setforce, each with its own message.
int ForceInteger(int32_t* out, const char* error) {
  // On failure the output keeps its old value and the cursor stays on the offending token.
  if (!NeedToken()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenInteger) {
    ScriptError(error);
    return 0;
  }
  *out = GetTokenInteger();
  ++ScriptState.cursor;
  return 1;
}

int ForceWord(const ActionWord* words, size_t n, int32_t* out, const char* error) {
  if (!NeedToken()) return 0;
  *out = WordFromTokensN(words, n, error);
  // The values in the word tables start at 0, so a negative result can only mean that no word
  // matched.
  return *out >= 0;
}

// Reads, in this order, item, type, place, heading, decay, decay rate, magnitude, maximum
// distance, affects, other, period and angle. Magnitude goes into value2 and affects into army;
// SetForce takes them from there.
int ParseSetForce(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  int32_t type;
  if (!ForceWord(kForceTypes, std::size(kForceTypes), &type, "Expected force type '")) return 0;
  // The type takes the main integer: the kind field belongs to a block's
  // state when the action stands in an onobjstate block.
  a->value = type;
  // The type "none" ends the action here: no further arguments are read, and SetForce clears the
  // force.
  if (type == 0) return 1;
  if (!NeedToken() || !LocationFromTokens(list, a, 0)) return 0;
  int32_t v;
  if (!ForceInteger(&v, "Expected force heading")) return 0;
  // The heading wraps to 0 to 255, as the angle does below. Decay rate, distance, other and period
  // are kept in 16 bits, so their range is -32768 to 32767.
  a->facing = static_cast<int16_t>(v & 0xFF);
  if (!ForceWord(kDecays, std::size(kDecays), &v, "Expected force decay ")) return 0;
  a->decayMode = static_cast<int16_t>(v);
  if (!ForceInteger(&v, "Expected force decay rate ")) return 0;
  a->decayRate = static_cast<int16_t>(v);
  if (!ForceInteger(&a->value2, "Expected force magnitude")) return 0;
  if (!ForceInteger(&v, "Expected force maxdist")) return 0;
  a->maxDistance = static_cast<int16_t>(v);
  if (!ForceWord(kAffects, std::size(kAffects), &a->army, "Expected force affects")) return 0;
  if (!NeedToken()) return 0;
  // The same slot takes a number or a variable. The variable is read each time the action runs, so
  // the force gets its value of that moment.
  if (CursorIs(kw::kRefvar)) {
    if (!RefVarFromTokens(a, "Expected force other variable ")) return 0;
  } else {
    if (!ForceInteger(&v, "Expected force other variable ")) return 0;
    a->other = static_cast<int16_t>(v);
  }
  if (!ForceInteger(&v, "Expected force period variable ")) return 0;
  a->period = static_cast<int16_t>(v);
  if (!ForceInteger(&v, "Expected force angle variable")) return 0;
  a->angle = static_cast<uint8_t>(v & 0xFF);
  return 1;
}

int ParseAirVariance(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0) || !IntegerFromTokens(&a->value)) return 0;
  if (a->value > 0) return 1;
  ScriptError("expected non-zero variance");
  return 0;
}

int32_t VariableValue(int32_t index) {
  // Stays 0 if GetVarValue does not write a value.
  int32_t value = 0;
  GetVarValue(index, &value);
  return value;
}

void MoveItem(const ThingToDo& a, uint32_t eventUid) {
  Item* item = ResolveActionItem(a.arg1, eventUid);
  if (!item) return;
  const int32_t altitude = ResolveActionAltitude(a, eventUid);
  // With no variable, no relative flag and an x of 0, the action counts as having no place: the
  // item stays where it is and only its altitude is set.
  if (a.varX != 0 || a.relative || a.x != 0) {
    ScriptMoveItem(item->Uid, ResolveActionPoint(a, eventUid), altitude, a.relative);
    return;
  }
  ScriptMoveItem(item->Uid, PackPoint(item->X, item->Y), altitude, 0);
}

// A variable wins over a written number, and the number over a place. The action is not const
// because the direction found for a place is written back into it.
void SetFacing(ThingToDo& a, uint32_t eventUid) {
  Item* item = ResolveActionItem(a.arg1, eventUid);
  if (!item) return;
  uint8_t facing;
  if (a.varX != 0) {
    facing = static_cast<uint8_t>(VariableValue(a.varX) & 0xFF);
  } else if (a.value >= 0) {
    facing = static_cast<uint8_t>(a.value);
  } else {
    facing = DirectionBetween(PackPoint(item->X, item->Y), ResolveActionPoint(a, eventUid));
    // Replaces the -1 from parsing, so the next run takes the branch above and reuses this
    // direction even if the item or the place has moved since.
    a.value = facing;
  }
  // The footprint is taken off while the item still has its old facing and stamped again with the
  // new one. Changing Facing before the removal would make the two calls work on different
  // facings.
  RemoveItemFootprint(item);
  item->Facing = facing;
  // A vehicle's gun is turned with the hull, so an earlier setgunfacing does not survive a
  // setfacing.
  if (Unit* u = AsUnit(item); u && IsVehicle(item)) u->AimFacing = facing;
  StampItemFootprint(item);
}

void SetFlag(const ThingToDo& a, Item* item) {
  const bool on = a.value != 0;
  // Any value other than 0 sets the bits and 0 clears them; the other bits of the word are kept.
  auto apply = [on](uint32_t& word, uint32_t bits) { word = on ? (word | bits) : (word & ~bits); };
  switch (a.code) {
    // Two bits change together here, while each of the other flags has one. The target flag lives
    // in State, not in Flags.
    case kFlagStrategic: apply(item->Flags, kItemStrategic | kItemStratMap); break;
    case kFlagStratSquare: apply(item->Flags, kItemStratSquare); break;
    case kFlagInvincible: apply(item->Flags, kItemInvincible); break;
    case kFlagTargetObjects: apply(item->State, kStateTargetObjects); break;
    default: break;
  }
}

void SetForce(const ThingToDo& a, Item* item, uint32_t eventUid) {
  if (a.value == 0) {
    SetItemForce(item, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return;
  }
  // A variable's value is passed on in full width; only a number written in the script went
  // through the 16-bit field.
  const int32_t other = a.varX != 0 ? VariableValue(a.varX) : a.other;
  SetItemForce(item, a.value, ResolveActionPoint(a, eventUid), 0, a.facing, a.decayMode, a.decayRate, a.value2,
               a.maxDistance, a.army, other, a.period, a.angle);
}

void SetItemImage(Item* item, int32_t colour) {
  Unit* u = AsUnit(item);
  // Refuses items that are not units, colours outside 0 to kRemapCount - 1, and unit kinds other
  // than troopers, vehicles and copters. The range check also has to come before the colour picks
  // a remap table.
  if (!u || colour < 0 || colour >= kRemapCount || !(IsTrooper(item) || IsVehicle(item) || IsCopter(item))) {
    DebugPrint("Warning: check if this script command works with this object type!\n");
    return;
  }
  u->Remap = colour;
  // A copter gets the new Remap but keeps its BaseRemap; troopers and vehicles change both.
  if (!IsCopter(item)) u->BaseRemap = colour;
  SetItemPartsRemap(&item->Parts, UnitRemapTable(colour));
  if (IsTrooper(item)) ItemSyncElements(item);
}

// Serves the codes that ExecuteMoveAction does not name itself. A parameter that does not suit the
// kind of item is dropped without a message: height map and step reach copters and creatures,
// variance balloons as well, and beacon, landing and winch copters alone.
void FlightParameter(const ThingToDo& a, Item* item) {
  Copter* copter = AsCopter(item);
  Creature* creature = AsCreature(item);
  switch (a.code) {
    case kSetAirMap:
      if (copter || creature) UnitFlyerPart(item)->flightHeights = a.value;
      return;
    case kSetAirVariance:
      if (copter || creature || IsBalloon(item)) UnitFlyerPart(item)->clearance = a.value;
      return;
    case kSetStep:
      if (copter) copter->altitudeOffset = static_cast<int16_t>(a.value);
      if (creature) creature->hoverAltitude = a.value;
      return;
    case kSetBeacon:
      if (copter) copter->beaconMode = a.value;
      return;
    case kLand:
      if (copter) CopterBeginLanding(copter);
      return;
    case kDoWinch:
      if (copter) ScriptWinchLower(copter, a.value);
      return;
    default: return;
  }
}

}  // namespace

void ScriptMoveItem(uint32_t uid, uint32_t point, int32_t altitude, int relative) {
  // Uids below 1000 are not single items: the name table gives 100 to 400 to the army names, for
  // example.
  if (uid < 1000) return;
  Item* item = ItemFromUid(uid);
  if (!item) return;
  const uint32_t here = PackPoint(item->X, item->Y);
  // An item at (100, 50) moved by (10, -5) ends at (110, 45). Only the point is relative; the
  // altitude is taken as given. The test for "already there" applies to absolute moves alone.
  if (relative) {
    point = PackPoint(static_cast<int16_t>(PointX(point) + item->X), static_cast<int16_t>(PointY(point) + item->Y));
  } else if (point == here && altitude == item->Altitude) {
    return;
  }
  ItemSetPosition(item, point);
  // The previous position is set to the new one, so the jump does not look like a step from the
  // old place. This has to follow ItemSetPosition, and the ground height below also belongs to the
  // new tile.
  item->PrevX = item->X;
  item->PrevY = item->Y;
  item->PrevTile = item->Tile;
  const int ground = GroundHeightAtTile(item->Tile);
  // An item off the ground is kept above it: with ground at 20, a wanted altitude of 15 becomes
  // 30, while 25 stays 25.
  if (item->OffGround && altitude <= ground) altitude = ground + 10;
  if (altitude != ground) ItemSetAltitude(item, altitude);
}

// All four flag codes are listed, although parsing starts from the strategic one alone, because
// ParseItemFlag can leave any of them in the action.
bool IsMoveAction(int32_t code) {
  switch (code) {
    case kSetForce: case kSetForceColor: case kMoveItem: case kSetFacing: case kSetGunFacing:
    case kFlagStrategic: case kFlagStratSquare: case kFlagInvincible: case kFlagTargetObjects:
    case kSetItemOwner: case kSetAirMap: case kSetAirVariance: case kLand: case kSetStep: case kDoWinch:
    case kSetBeacon: case kSetVelocity: return true;
    default: return false;
  }
}

int ParseMoveAction(TokenList* list, int32_t, ThingToDo* a) {
  // A result of 0 refuses the action. The three other flag codes have no case, as they are set
  // only inside ParseItemFlag.
  switch (a->code) {
    case kMoveItem: return ItemNameFromTokens(list, &a->arg1, 0) && NeedToken() && LocationFromTokens(list, a, 0);
    case kSetFacing: return ParseSetFacing(list, a);
    case kSetGunFacing: return ValueOrVariable(list, a, true);
    case kSetVelocity: return ValueOrVariable(list, a, false);
    case kFlagStrategic: return ParseItemFlag(list, a);
    case kSetItemOwner: return ParseItemOwner(list, a);
    case kSetForce: return ParseSetForce(list, a);
    case kSetForceColor: {
      if (!ItemNameFromTokens(list, &a->arg1, 0) || !NeedToken()) return 0;
      a->arg2 = TransTableColorFromTokens(list);
      return a->arg2 >= 0;
    }
    case kSetAirVariance: return ParseAirVariance(list, a);
    case kLand: return ItemNameFromTokens(list, &a->arg1, 0);
    case kSetAirMap: case kSetStep: case kDoWinch: case kSetBeacon:
      return ItemNameFromTokens(list, &a->arg1, 0) && IntegerFromTokens(&a->value);
    default: return 0;
  }
}

// MoveItem and SetFacing look up their item themselves; the rest share the look-up below. An item
// that cannot be resolved makes the action do nothing.
void ExecuteMoveAction(ThingToDo& a, uint32_t eventUid) {
  if (a.code == kMoveItem) {
    MoveItem(a, eventUid);
    return;
  }
  if (a.code == kSetFacing) {
    SetFacing(a, eventUid);
    return;
  }
  Item* item = ResolveActionItem(a.arg1, eventUid);
  if (!item) return;
  switch (a.code) {
    case kSetGunFacing:
      if (Unit* u = AsUnit(item); u && IsVehicle(item))
        u->AimFacing = static_cast<uint8_t>(a.varX != 0 ? VariableValue(a.varX) & 0xFF : a.value);
      return;
    case kSetVelocity: {
      const int32_t speed = a.varX != 0 ? VariableValue(a.varX) : a.value;
      // A negative speed, which a variable may hold, leaves the item's speed as it is.
      if (speed >= 0) item->Speed = speed;
      return;
    }
    case kFlagStrategic: case kFlagStratSquare: case kFlagInvincible: case kFlagTargetObjects: SetFlag(a, item); return;
    case kSetItemOwner: item->Army = static_cast<int8_t>(a.value); return;
    case kSetForce: SetForce(a, item, eventUid); return;
    case kSetForceColor: SetItemImage(item, a.arg2); return;
    default: FlightParameter(a, item); return;
  }
}
