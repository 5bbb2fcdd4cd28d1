/*
 * Compiles and carries out the script actions on a unit's health, its presence on the map, its
 * orders and its AI. ParseUnitAction picks a parser by the code already in the ThingToDo and fills
 * the other fields from the tokens at the shared cursor; ExecuteUnitAction switches on the same
 * code and reads those fields back. Items are held as operands and looked up when the action runs,
 * so the handlers have to cope with one that cannot be found. The parsers move ScriptState.cursor,
 * so arguments must be read in script order.
 */
#include "missions/unitactions.h"

#include <iterator>

#include "missions/action.h"
#include "missions/descriptor.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/actions.h"
#include "units/copter.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/object.h"
#include "world/objdefs.h"

namespace {

// IsUnitAction, ParseUnitAction and ExecuteUnitAction each switch on these, so a new action has to
// be added to all three.
enum : int32_t {
  kHeal = 16,
  kBeam = 17,
  kSetMaxHealth = 18,
  kDamage = 19,
  kDeploy = 26,
  kUndeploy = 27,
  kResurrect = 28,
  kOrderGoto = 32,
  kOrderFollow = 34,
  kSuspendAi = 36,
  kReviveAi = 37,
  kSetAiMode = 58,
  kSetAiPose = 59,
  kSetSpeed = 60,
  kSetNpc = 61,
  kSetM80 = 62,
  kSetZombie = 63,
  kSetScientist = 64,
  kAddExp = 72,
  kIgnoreTarget = 91,
  kSetItemTarget = 99,
  kSetLocationTarget = 100,
  kRadarGuards = 116,
};

// The one VehicleType that radarguards accepts for its first item.
constexpr int32_t kDestroyerRadar = 15;

const ActionWord kDamageKinds[] = {{"projectile", 2}, {"fire", 1}, {"crush", 4}, {"freeze", 6}, {"explosion", 3}};
// The numbers are AI modes handed to SetModeRule, so a word must have the same number here and in
// kAiModes; only setaimode also takes wander.
const ActionWord kOrderModes[] = {{"attack", 0}, {"defend", 1}, {"ignore", 4}, {"standfire", 3}};
const ActionWord kAiModes[] = {{"attack", 0}, {"defend", 1}, {"ignore", 4}, {"standfire", 3}, {"wander", 5}};
const ActionWord kPoses[] = {{"stand", 1}, {"kneel", 2}, {"prone", 3}, {"none", 0}};
const ActionWord kSpeeds[] = {{"slow", 1}, {"normal", 0}};

// A target: a name, me, or lastcreated with a colour word before it; the
// colour is accepted and not used.
int TargetFromTokens(TokenList* list, ThingToDo* a) {
  int32_t colour = 4;
  if (!OrderItemDescriptorFromTokens(list, &a->kind, &a->arg1, &colour)) return 0;
  // kind was only lent to the descriptor parser as an output; it is cleared so that arg1 alone
  // carries the target.
  a->kind = 0;
  return 1;
}

// item then a required Integer (stored: the token's own value).
int ItemAndValue(TokenList* list, ThingToDo* a, int stored = 0) {
  return ItemNameFromTokens(list, &a->arg1, 0) && IntegerFromTokens(&a->value, stored);
}

// An optional item: a String, me or lastcreated.
int OptionalItem(TokenList* list, ThingToDo* a) {
  // With no item to read, this succeeds and leaves both the cursor and arg1 alone; SuspendOrRevive
  // takes an arg1 of 0 to mean the whole AI.
  const ScriptToken* t = CursorToken();
  if (!t) return 1;
  if (t->type == kTokenString ||
      (t->type == kTokenReserved && (t->value == kw::kMe || t->value == kw::kLastcreated)))
    return ItemNameFromTokens(list, &a->arg1, 0);
  return 1;
}

// Handles both forms of order. ParseUnitAction comes here with kOrderGoto alone, and the word
// after the target decides whether the code stays 32 or becomes 34 for follow, which is why
// ExecuteUnitAction has a case that ParseUnitAction lacks.
int ParseOrder(TokenList* list, ThingToDo* a) {
  if (!TargetFromTokens(list, a)) return 0;
  // -1 stands for no inmode clause; OrderGoto and OrderFollow change the mode only for values of 0
  // or more.
  a->value = -1;
  const ScriptToken* t = CursorToken();
  if (!t) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  if (t->type != kTokenReserved || (t->value != kw::kFollow && t->value != kw::kGoto)) return 0;
  const bool follow = t->value == kw::kFollow;
  a->code = follow ? kOrderFollow : kOrderGoto;
  if (!RequireNextToken()) return 0;
  if (follow ? !ItemNameFromTokens(list, &a->arg2, 0) : !LocationFromTokens(list, a, 0)) return 0;
  ScriptState.keywordHint = kw::kInmode;
  if (!CursorIs(kw::kInmode)) return 1;
  if (!RequireNextToken()) return 0;
  // Once inmode is written a known mode word must follow: "inmode defend" gives 1, and a negative
  // result fails the whole action.
  a->value = WordFromTokens(kOrderModes, nullptr);
  return a->value >= 0;
}

// A location may follow the name: a string there that is not one is an
// error; anything else is left for what follows, with no location.
int OptionalLocationFromTokens(TokenList* list, ThingToDo* a) {
  const ScriptToken* t = CursorToken();
  if (!t) return 1;
  // A failed attempt at a location may already have moved the cursor and filled some fields, so
  // the cursor is put back and the location fields are zeroed before the next argument is read.
  const int32_t saved = ScriptState.cursor;
  if (LocationFromTokens(list, a, 1)) return 1;
  // t is still the first token of the attempt, so the decision rests on how the argument began,
  // not on where the parser stopped.
  if (t->type == kTokenString) return 0;
  ScriptState.cursor = saved;
  a->x = a->y = a->z = 0;
  a->varX = a->varY = a->varZ = 0;
  a->relative = 0;
  return 1;
}

int ParseDeploy(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  // -1 means no facing was given, the same value Resurrect passes to ItemDeploy. It is set before
  // the early return so that a script ending after the name still gets it.
  a->facing = -1;
  if (!CursorToken()) return 1;
  if (!OptionalLocationFromTokens(list, a)) return 0;
  int32_t facing;
  if (OptionalIntegerFromTokens(&facing)) a->facing = static_cast<int16_t>(facing);
  return 1;
}

// Two forms: an item name, or two integers giving an object category and subtype. "undeploy 3 12"
// stores 3 in other and 12 in value and does not write arg1, and an arg1 of 0 is what sends
// Undeploy to its walk over the world.
int ParseUndeploy(TokenList* list, ThingToDo* a) {
  const ScriptToken* t = CursorToken();
  if (t && t->type == kTokenInteger) {
    int32_t category;
    if (!IntegerFromTokens(&category)) return 0;
    a->other = static_cast<int16_t>(category);
    return IntegerFromTokens(&a->value);
  }
  return ItemNameFromTokens(list, &a->arg1, 0);
}

int ParseResurrect(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  return OptionalLocationFromTokens(list, a);
}

// With target set, the item may have a colour word before it; otherwise only a plain item name is
// read. The chosen word's number lands in value, and a word outside the table fails the action.
int ParseWordAction(TokenList* list, ThingToDo* a, const ActionWord* words, size_t n, const char* error,
                    bool target) {
  if (!(target ? TargetFromTokens(list, a) : ItemNameFromTokens(list, &a->arg1, 0))) return 0;
  a->value = WordFromTokensN(words, n, error);
  return a->value >= 0;
}

int ParseSetM80(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  if (!CursorToken()) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  // A bad colour is reported and the action still compiled, for no army.
  a->army = ArmyColorFromTokens(list, 0);
  if (a->army < 0) a->army = 4;
  return 1;
}

// The order in the script is kept: the first item goes to arg1, the second to arg2. For
// radarguards these are the radar and then the unit.
int ParseTwoItems(TokenList* list, ThingToDo* a, bool target) {
  if (!(target ? TargetFromTokens(list, a) : ItemNameFromTokens(list, &a->arg1, 0))) return 0;
  return ItemNameFromTokens(list, &a->arg2, 0);
}

Item* Target(const ThingToDo& a, uint32_t eventUid) { return ResolveActionItem(a.arg1, eventUid); }

// A unit in beacon mode keeps that mode through goto and follow orders and through setaimode;
// setaipose is the action here that takes a trooper out of it.
bool InBeaconMode(const Item* item) {
  const Unit* u = AsUnit(item);
  return u && u->AiMode == kAiBeacon;
}

// Keeps the current mode as the previous one; a unit put on defence without
// a point to defend defends where it stands.
void SetModeRule(Item* item, int32_t mode) {
  Unit* u = AsUnit(item);
  // A mode outside 0 to kAiModeCount - 1 changes nothing, so the saved mode is not overwritten
  // either.
  if (!u || mode < 0 || mode >= kAiModeCount) return;
  u->SavedAiMode = u->AiMode;
  u->AiMode = mode;
  // A Destination of 0 counts as no point, so a unit already heading somewhere defends that point
  // instead.
  if (mode == kAiDefend && u->Destination == 0) u->Destination = PackPoint(item->X, item->Y);
}

// Puts a trooper under timed autonomy in ignore mode with action 1. An unselected trooper is
// handed to the AI; if it is the controlled unit, the troopers selected with it lose their targets
// and are sent to the place it is leaving from.
void ScriptBeamTrooper(Item* item, int32_t duration) {
  Trooper* t = AsTrooper(item);
  if (!t) return;
  Unit& u = t->unit;
  if (!(item->State & kStateSelected)) {
    u.AiControlled = 1;
  } else if (item == GameInfo.ControlledUnit) {
    int count = 0;
    const uint32_t* members = SelectionGet(&count);
    for (int i = 0; i < count; ++i) {
      Item* member = ItemFromUid(members[i]);
      if (!IsTrooper(member)) continue;
      UnitSetTarget(member, nullptr);
      AsUnit(member)->Destination = PackPoint(item->X, item->Y);
    }
  }
  u.TimedAutonomy = 1;
  // The end is a time on the game clock in milliseconds: a duration of 5000 at clock 60000 ends at
  // 65000.
  u.TimedAutonomyEnd = GameInfo.GameClockMs + static_cast<uint32_t>(duration);
  // The mode must be saved before the next line replaces it with ignore.
  u.SavedAiMode = u.AiMode;
  u.AiMode = kAiIgnore;
  SetAction(item, 1);
  t->Command.Action = 1;
  // This comes after the selection loop because the loop may have given this trooper its own
  // position as a destination.
  u.Destination = 0;
}

void OrderGoto(const ThingToDo& a, uint32_t eventUid) {
  Item* unit = Target(a, eventUid);
  if (!AsUnit(unit)) return;
  // The mode is applied before the destination is known, so it stays changed even if the named
  // place is not found below.
  if (a.value >= 0 && !InBeaconMode(unit)) SetModeRule(unit, a.value);
  uint32_t destination;
  // A location counts as given when it has a variable x, is relative or has a nonzero x; otherwise
  // the destination is the item in arg2.
  if (a.varX != 0 || a.relative || a.x != 0) {
    destination = ResolveActionPoint(a, eventUid);
    // A relative point is an offset from where the unit stands now: an offset of 10, -5 for a unit
    // at 200, 300 gives 210, 295.
    if (a.relative)
      destination = PackPoint(static_cast<int16_t>(PointX(destination) + unit->X),
                              static_cast<int16_t>(PointY(destination) + unit->Y));
  } else {
    const Item* place = ResolveActionItem(a.arg2, eventUid);
    if (!place) return;
    destination = PackPoint(place->X, place->Y);
  }
  if (IsTrooper(unit)) {
    if (InBeaconMode(unit)) return;
    // 0 is the number of "none" in kPoses, so a pose set by setaipose does not outlast a move
    // order.
    AsTrooper(unit)->TrooperPose = 0;
  }
  UnitOrderMoveTo(unit, destination);
}

void OrderFollow(const ThingToDo& a, uint32_t eventUid) {
  Item* unit = Target(a, eventUid);
  if (!AsUnit(unit)) return;
  if (a.value >= 0 && !InBeaconMode(unit)) SetModeRule(unit, a.value);
  Item* followed = ResolveActionItem(a.arg2, eventUid);
  // A trooper in beacon mode follows nobody and keeps its pose.
  if (!followed || (IsTrooper(unit) && InBeaconMode(unit))) return;
  if (Trooper* t = AsTrooper(unit)) t->TrooperPose = 0;
  UnitSetTarget(unit, followed);
}

void Undeploy(const ThingToDo& a, uint32_t eventUid) {
  if (a.arg1 != 0) {
    if (Item* item = Target(a, eventUid)) ItemUndeploy(item);
    return;
  }
  // Taking an item off the map does not take it out of the index, so the
  // walk sees every entry once.
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    // Items already off the map are passed over, so they are not undeployed twice.
    if (!IsObjectItem(item) || (item->Flags & kItemUndeployed)) continue;
    const ObjectId id = ObjectIdOf(item);
    if (ObjIdCategory(id) == a.other && ObjIdSubtype(id) == a.value) ItemUndeploy(item);
  }
}

// Brings back an item that is off the map, or dead on it. A dead one still on the map is taken off
// first, because only an undeployed item goes on to ItemDeploy; a living one on the map is left as
// it is.
void Resurrect(const ThingToDo& a, uint32_t eventUid) {
  Item* item = Target(a, eventUid);
  if (!item) return;
  uint32_t point = ResolveActionPoint(a, eventUid);
  // Zero in the low 16 bits of the point is read as no location, and the item's own position is
  // used.
  if (static_cast<int16_t>(point & 0xFFFF) == 0) point = PackPoint(item->X, item->Y);
  if (!(item->Flags & kItemUndeployed) && item->Health == 0) ItemUndeploy(item);
  if (!(item->Flags & kItemUndeployed)) return;
  ItemDeploy(item, point, 1, 0, -10000, -1);
}

void SuspendOrRevive(const ThingToDo& a, uint32_t eventUid, bool suspend) {
  if (a.arg1 == 0) {
    GameInfo.AiSuspended = suspend ? 1 : 0;
    // The camera object is marked awake when the whole AI is suspended. Reviving clears only the
    // global flag and leaves that mark.
    if (suspend)
      if (Item* camera = ItemFromUid(GameInfo.CameraObjectUid)) camera->State |= kStateAwake;
    return;
  }
  Item* item = Target(a, eventUid);
  if (!item) return;
  if (suspend)
    item->State &= ~kStateAwake;
  else
    item->State |= kStateAwake;
}

void SetNpc(Item* item, int32_t value) {
  Unit* u = AsUnit(item);
  if (!u) return;
  // A unit handed to the AI must not stay among the player's selected units; a value of 0 leaves
  // the selection alone.
  if (value != 0 && (item->State & kStateSelected)) SelectionRemove(item, 1);
  u->AiControlled = static_cast<uint32_t>(value);
  Copter* c = AsCopter(item);
  // Only the value 1 halts the player's copter. Its speed, target, move goal and destination are
  // all cleared so that no earlier order carries on under the AI.
  if (c && c->isPlayerCopter && value == 1) {
    item->Speed = 0;
    u->OrderTargetUid = 0;
    u->MoveGoal = 0;
    u->Destination = 0;
  }
}

void RadarGuards(const ThingToDo& a, uint32_t eventUid) {
  Item* radar = Target(a, eventUid);
  Item* unit = ResolveActionItem(a.arg2, eventUid);
  if (!radar || !unit) {
    DebugPrint("bad args to: radarguards\n");
    return;
  }
  const Vehicle* v = AsVehicle(radar);
  if (!v || v->VehicleType != kDestroyerRadar) {
    DebugPrint("Event error: radarguards first arg must be a radar vehicle\n");
    return;
  }
  Unit* u = AsUnit(unit);
  if (!u) {
    DebugPrint("Event error: radarguards 2nd arg must be a unit\n");
    return;
  }
  // The radar is remembered by its Uid, not by a pointer to the item.
  u->RadarGuardUid = radar->Uid;
}

}  // namespace

bool IsUnitAction(int32_t code) {
  switch (code) {
    case kHeal: case kBeam: case kSetMaxHealth: case kDamage: case kDeploy: case kUndeploy: case kResurrect:
    case kOrderGoto: case kOrderFollow: case kSuspendAi: case kReviveAi: case kSetAiMode: case kSetAiPose:
    case kSetSpeed: case kSetNpc: case kSetM80: case kSetZombie: case kSetScientist: case kAddExp:
    case kIgnoreTarget: case kSetItemTarget: case kSetLocationTarget: case kRadarGuards: return true;
    default: return false;
  }
}

bool UnitActionMayEndScript(int32_t code) { return code == kSuspendAi || code == kReviveAi; }

// The keyword argument is ignored; the code in the action must be set before the call. The result
// is 1 when the arguments were read and 0 when they were not.
int ParseUnitAction(TokenList* list, int32_t, ThingToDo* a) {
  switch (a->code) {
    case kHeal: case kSetMaxHealth: case kSetNpc: case kAddExp: return ItemAndValue(list, a);
    case kBeam: return ItemAndValue(list, a, 1);
    case kDamage:
      if (!ItemAndValue(list, a)) return 0;
      // The kind word is optional: "fire" sets kind to 1, and without a known word kind keeps the
      // value it had.
      if (const int32_t kind = WordFromTokens(kDamageKinds, nullptr); kind >= 0) a->kind = kind;
      return 1;
    case kDeploy: return ParseDeploy(list, a);
    case kUndeploy: return ParseUndeploy(list, a);
    case kResurrect: return ParseResurrect(list, a);
    case kOrderGoto: return ParseOrder(list, a);
    case kSuspendAi: case kReviveAi: return OptionalItem(list, a);
    case kSetAiMode:
      return ParseWordAction(list, a, kAiModes, std::size(kAiModes),
                             "Expected {attack|defend|ignore|standfire|wander} in setaimode", true);
    case kSetAiPose:
      return ParseWordAction(list, a, kPoses, std::size(kPoses), "Expected {stand|kneel|prone|none} in setaipose",
                             false);
    case kSetSpeed:
      return ParseWordAction(list, a, kSpeeds, std::size(kSpeeds), "Expected {slow|normal} in setspeed", false);
    // Animations are loaded while the script is compiled, before the arguments are read, and not
    // when the action runs. The next two cases do the same.
    case kSetM80: LoadTrooperAnimations(6); return ParseSetM80(list, a);
    case kSetZombie: LoadTrooperAnimations(7); return ItemNameFromTokens(list, &a->arg1, 0);
    case kSetScientist: LoadTrooperAnimations(8); return ItemNameFromTokens(list, &a->arg1, 0);
    case kIgnoreTarget: case kSetItemTarget: return ParseTwoItems(list, a, true);
    case kSetLocationTarget: return TargetFromTokens(list, a) && LocationFromTokens(list, a, 0);
    case kRadarGuards: return ParseTwoItems(list, a, false);
    default: return 0;
  }
}

void ExecuteUnitAction(ThingToDo& a, uint32_t eventUid) {
  switch (a.code) {
    case kHeal:
      if (Item* item = Target(a, eventUid)) ItemHeal(item, a.value, nullptr);
      return;
    case kBeam: ScriptBeamTrooper(Target(a, eventUid), a.value); return;
    case kSetMaxHealth:
      // Health is a 16-bit field, so larger values are capped: 40000 becomes 32767 instead of
      // wrapping to a negative number.
      if (Item* item = Target(a, eventUid)) item->FullHealth = static_cast<int16_t>(a.value < 32768 ? a.value : 32767);
      return;
    case kDamage:
      // Items off the map or already at no health take no damage.
      if (Item* item = Target(a, eventUid); item && !(item->Flags & kItemUndeployed) && item->Health >= 1)
        ItemDamage(item, a.value, a.kind, 0, 0, 0);
      return;
    case kDeploy:
      if (Item* item = Target(a, eventUid)) {
        uint32_t point = ResolveActionPoint(a, eventUid);
        if (static_cast<int16_t>(point & 0xFFFF) == 0) point = PackPoint(item->X, item->Y);
        ItemDeploy(item, point, 0, 0, ResolveActionAltitude(a, eventUid), a.facing);
      }
      return;
    case kUndeploy: Undeploy(a, eventUid); return;
    case kResurrect: Resurrect(a, eventUid); return;
    case kOrderGoto: OrderGoto(a, eventUid); return;
    case kOrderFollow: OrderFollow(a, eventUid); return;
    case kSuspendAi: SuspendOrRevive(a, eventUid, true); return;
    case kReviveAi: SuspendOrRevive(a, eventUid, false); return;
    case kSetAiMode:
      if (Item* item = Target(a, eventUid); AsUnit(item) && !InBeaconMode(item)) SetModeRule(item, a.value);
      return;
    case kSetAiPose:
      if (Trooper* t = AsTrooper(Target(a, eventUid))) {
        // The mode is written directly, not through SetModeRule, so SavedAiMode and Destination
        // stay as they were.
        if (t->unit.AiMode == kAiBeacon) t->unit.AiMode = kAiDefend;
        t->TrooperPose = a.value;
      }
      return;
    case kSetSpeed:
      if (Unit* u = AsUnit(Target(a, eventUid))) u->MovePace = a.value;
      return;
    case kSetNpc: SetNpc(Target(a, eventUid), a.value); return;
    case kSetM80:
      if (Item* item = Target(a, eventUid); IsTrooper(item)) TrooperSetM80(item, a.army);
      return;
    case kSetZombie:
      if (Item* item = Target(a, eventUid); IsTrooper(item)) TrooperSetZombie(item);
      return;
    case kSetScientist:
      if (Item* item = Target(a, eventUid); IsTrooper(item)) TrooperSetScientist(item);
      return;
    case kIgnoreTarget:
      if (Item* item = Target(a, eventUid)) {
        const Item* other = ResolveActionItem(a.arg2, eventUid);
        // If the second item cannot be found, the 0 stored here clears any earlier ignored target.
        item->IgnoredTarget = other ? other->Uid : 0;
      }
      return;
    case kSetItemTarget:
      if (Copter* c = AsCopter(Target(a, eventUid))) CopterSetAutoTarget(c, 0, ResolveActionItem(a.arg2, eventUid));
      return;
    case kRadarGuards: RadarGuards(a, eventUid); return;
    default: return;  // addexp and setlocationtarget change nothing
  }
}
