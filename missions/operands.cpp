/*
 * Parses the operands of test clauses, evaluates them while the mission runs, and runs the action
 * blocks of compounds. OperandFromTokens reduces an operand to a kind and two numbers, and
 * EvalOperand turns those three back into a value. Items are kept as name-table indexes and looked
 * up again at each evaluation, so a clause follows whatever item the name stands for at that time.
 * TestClausesHold compares pairs of such values, and RunActionBlock chooses which actions run
 * according to the block's order.
 */
#include "missions/operands.h"

#include "missions/action.h"
#include "missions/compound.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/tokenizer.h"
#include "net/placement.h"
#include "shell/army.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "shell/timer.h"
#include "units/copter.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "world/item.h"
#include "world/object.h"

namespace {

// The operand keywords and the arguments each takes.
enum class Args { kItem, kPad, kTwoItems, kColour, kTwoColours, kItemPad };
// One row ties a keyword to the kind stored in the clause and to the shape of its arguments, which
// picks the parser in OperandFromTokens.
struct OperandWord {
  const char* word;
  int32_t kind;
  Args args;
};
// A new operand needs a row here and a case in EvalOperand, whose range test on the kinds must
// also let it through.
constexpr OperandWord kOperandWords[] = {
    {"getdmglvl", kOperandDamageLevel, Args::kItem},
    {"gethealth", kOperandHealth, Args::kItem},
    {"getdisguise", kOperandDisguise, Args::kItem},
    {"getpadstatus", kOperandPadStatus, Args::kPad},
    {"hasitem", kOperandHasItem, Args::kTwoItems},
    {"iscoloringame", kOperandColourInGame, Args::kColour},
    {"isinvehicle", kOperandInVehicle, Args::kTwoItems},
    {"getcrewnum", kOperandCrewCount, Args::kItem},
    {"isally", kOperandAlly, Args::kTwoColours},
    {"teamscore", kOperandTeamScore, Args::kColour},
    {"itemtopaddistance", kOperandItemToPad, Args::kItemPad},
    {"itemtoitemdistance", kOperandItemToItem, Args::kTwoItems},
    {"getplasticvalue", kOperandPlasticValue, Args::kItem},
    {"getelevation", kOperandElevation, Args::kItem},
    {"getx", kOperandX, Args::kItem},
    {"gety", kOperandY, Args::kItem},
    {"getz", kOperandZ, Args::kItem},
};

const OperandWord* OperandWordOf(const ScriptToken* t) {
  // Only reserved words qualify. They are matched by keyword id, not by text, so a word has to be
  // known to the tokenizer as well as listed above.
  if (!t || t->type != kTokenReserved) return nullptr;
  for (const OperandWord& w : kOperandWords)
    if (FindKeyword(w.word) == t->value) return &w;
  return nullptr;
}

// A colour argument: its army slot, -1 after an error.
int ColourFromTokens(TokenList* list, int32_t* slot) {
  *slot = ArmyColorFromTokens(list, 0);
  // Slot 0 is a valid colour, so only a negative slot means failure.
  return *slot >= 0;
}

// The pad name at the cursor for getpadstatus; the cursor then on the token
// after it, which must exist.
int PadStatusName(int32_t* index) {
  // The token exists, because OperandFromTokens has stepped onto it with RequireNextToken. The
  // result stays a name-table index, which EvalOperand turns into a pad later.
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  *index = FindNameTableName(TokenText(t));
  // A name that was not found is -1, for which the lookup gives null.
  const NameTableEntry* entry = NameTableAt(*index);
  if (!entry) {
    ScriptError("Name required after PADSTATUS");
    return 0;
  }
  if (entry->kind != kNamePad) {
    ScriptError("PADSTATUS name was not a pad");
    return 0;
  }
  return RequireNextToken();
}

int DistancePadName(int32_t* index) {
  // The null test matters here: the item name before this argument may have been the last token.
  // Unlike PadStatusName, this one replaces the name's index with the pad index itself, and
  // accepts that nothing follows the name.
  const ScriptToken* t = CursorToken();
  *index = t && t->type == kTokenString ? FindNameTableName(TokenText(t)) : -1;
  const NameTableEntry* entry = NameTableAt(*index);
  if (!entry) {
    ScriptError("Pad name required for GetItemToPadDistance");
    return 0;
  }
  if (entry->kind != kNamePad) {
    ScriptError("GetItemToPadDistance name was not a pad");
    return 0;
  }
  *index = entry->value;
  ++ScriptState.cursor;
  return 1;
}

// Gives null for an index outside PadTable, so callers need only one test.
const PadRecord* PadOfIndex(int32_t padIndex) {
  return padIndex >= 0 && padIndex < kPadTableSize ? &PadTable[padIndex] : nullptr;
}

bool UidListHolds(const UidList* list, uint32_t uid) {
  if (!list || !list->array) return false;
  for (int32_t i = 0; i < list->count; ++i)
    if (list->array[i] == uid) return true;
  return false;
}

int32_t HasItem(Item* holder, const Item* item) {
  // An item that resolves to nothing is held by nobody; this also guards the uid reads below.
  if (!item) return 0;
  // A unit is searched slot by slot, while a copter carries a single item. Any other holder gives
  // 0.
  if (const Unit* unit = AsUnit(holder))
    for (uint32_t slot : unit->SlotUids)
      if (slot == item->Uid) return 1;
  if (const Copter* copter = AsCopter(holder)) return copter->carriedUid == item->Uid ? 1 : 0;
  return 0;
}

int32_t InVehicle(Item* trooperItem, int32_t vehicleName, uint32_t eventUid) {
  const Trooper* trooper = AsTrooper(trooperItem);
  if (!trooper) return 0;
  // The predefined "all" name asks whether the trooper rides in any vehicle or copter, answered
  // from his own ride uid, where 0 means none.
  if (vehicleName == kNameIndexAll) {
    const Item* ride = trooper->RideUid ? ItemFromUid(trooper->RideUid) : nullptr;
    return ride && (IsVehicle(ride) || IsCopter(ride)) ? 1 : 0;
  }
  Item* vehicle = ResolveActionItem(vehicleName, eventUid);
  if (!IsVehicle(vehicle) || VehiclePassengerCount(vehicle) < 1) return 0;
  // For a named vehicle the answer comes from its passenger list, not from the trooper's ride uid.
  return UidListHolds(VehiclePassengers(vehicle), trooperItem->Uid) ? 1 : 0;
}

bool Compare(int32_t a, int32_t b, int32_t comparison) {
  switch (comparison) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a < b;
    case 3: return a > b;
    case 4: return a <= b;
    case 5: return a >= b;
    // An unknown comparison is false, so its clause fails and with it the whole test.
    default: return false;
  }
}

// ONOBJSTATE: the first action tagged with the object's current state.
void RunObjStateBlock(Compound* c, uint32_t eventUid) {
  // In this kind of block an action's kind field is read as a name-table index. That entry's value
  // is a state's position in the object's script: with the object in state 2, the first action
  // whose name has value 2 runs.
  Item* object = ResolveActionItem(c->stateItem, eventUid);
  if (!object || (object->Type != kItemTypeObject && object->Type != kItemTypeWeapon)) return;
  const ObjectFields* o = ObjectFieldsOf(object);
  if (!o || o->scriptIndex < 0 || o->scriptIndex >= static_cast<int32_t>(ObjScripts.size())) return;
  const int32_t stateCount = static_cast<int32_t>(ObjScripts[static_cast<size_t>(o->scriptIndex)].states.size());
  for (int32_t i = 0; i < c->actionCount; ++i) {
    const NameTableEntry* entry = NameTableAt(c->actions[i].kind);
    if (!entry || entry->kind != kNameItem) continue;
    // A state name from a longer script can point past this one's states; such an action is
    // skipped and the search goes on.
    if (entry->value < 0 || entry->value >= stateCount) {
      DebugPrint("Tried to switch on invalid state.\n");
      continue;
    }
    if (entry->value == o->scriptState) {
      ExecuteAction(&c->actions[i], eventUid);
      // Leaving at once keeps later actions for the same state from running, and the object is not
      // touched again after an action that may have removed it.
      return;
    }
  }
}

}  // namespace

int OperandFromTokens(TokenList* list, int32_t* kind, int32_t* first, int32_t* second) {
  const ScriptToken* t = CursorToken();
  *second = 0;
  // Tried in order: a number, the name of a variable, then a keyword. A name of another kind falls
  // through to the error, since the keyword lookup takes reserved words only.
  if (t && t->type == kTokenInteger) {
    *kind = kOperandInteger;
    *first = GetTokenInteger();
    ++ScriptState.cursor;
    return 1;
  }
  if (t && t->type == kTokenString) {
    const int32_t index = FindNameTableName(TokenText(t));
    const NameTableEntry* entry = NameTableAt(index);
    if (entry && entry->kind == kNameVariable) {
      *kind = kOperandVariable;
      *first = index;
      ++ScriptState.cursor;
      return 1;
    }
  }
  const OperandWord* word = OperandWordOf(t);
  if (!word) {
    ScriptError("Unrecognized operand in testvar clause.");
    return 0;
  }
  *kind = word->kind;
  // Each keyword takes at least one argument, so a script that ends here is an error.
  if (!RequireNextToken()) return 0;
  switch (word->args) {
    case Args::kItem: return ItemNameFromTokens(list, first, 0);
    case Args::kPad: return PadStatusName(first);
    // The arguments are read left to right from the same cursor, and the second is not tried once
    // the first has failed.
    case Args::kTwoItems: return ItemNameFromTokens(list, first, 0) && ItemNameFromTokens(list, second, 0);
    case Args::kColour: return ColourFromTokens(list, first);
    case Args::kTwoColours: return ColourFromTokens(list, first) && ColourFromTokens(list, second);
    case Args::kItemPad: return ItemNameFromTokens(list, first, 0) && DistancePadName(second);
  }
  return 0;
}

int32_t EvalOperand(int32_t kind, int32_t first, int32_t second, uint32_t eventUid) {
  switch (kind) {
    case kOperandInteger: return first;
    case kOperandVariable: {
      // The table's bounds are checked; the entry's kind is not, as before.
      const NameTableEntry* entry = NameTableAt(first);
      return entry ? entry->value : 0;
    }
    case kOperandPadStatus: {
      const NameTableEntry* entry = NameTableAt(first);
      const PadRecord* pad = entry && entry->kind == kNamePad ? PadOfIndex(entry->value) : nullptr;
      return pad ? pad->active : 0;
    }
    // The colour operands accept slots 0 to 3 and answer 0 for anything else, which keeps a bad
    // slot away from the army lookups.
    case kOperandColourInGame: return first >= 0 && first < 4 ? ArmyPlayerKind(first) : 0;
    case kOperandAlly:
      return first >= 0 && first < 4 && second >= 0 && second < 4 && GetArmyAlliance(first, second) ? 1 : 0;
    case kOperandTeamScore: return first >= 0 && first < 4 ? GetArmyTeamScore(first) : 0;
    case kOperandItemToItem: {
      const Item* a = ResolveActionItem(first, eventUid);
      const Item* b = ResolveActionItem(second, 0);
      // A result of 0 means either that an item is missing or that both are at the same point.
      return a && b ? PointDistance(PackPoint(a->X, a->Y), PackPoint(b->X, b->Y)) : 0;
    }
    default: break;
  }
  // The kinds from damage level to Z need an item, looked up below; a kind outside that range
  // gives back its first number unchanged.
  if (kind < kOperandDamageLevel || kind > kOperandZ) return first;
  Item* item = ResolveActionItem(first, eventUid);
  // Handled ahead of the null test because its answer without a trooper is 5, not the 0 the other
  // item operands give.
  if (kind == kOperandDisguise) {
    const Trooper* trooper = AsTrooper(item);
    return trooper ? trooper->unit.DisguiseColor : 5;
  }
  if (!item) return 0;
  switch (kind) {
    case kOperandDamageLevel:
      return item->Type == kItemTypeObject || item->Type == kItemTypeWeapon ? ObjectDamageVariant(item) : 0;
    case kOperandHealth: return item->Health;
    case kOperandHasItem: return HasItem(item, ResolveActionItem(second, eventUid));
    case kOperandInVehicle: return InVehicle(item, second, eventUid);
    case kOperandCrewCount: return IsVehicle(item) ? VehiclePassengerCount(item) : 0;
    case kOperandItemToPad: {
      // Here the second number is already a pad index. The distance runs to the centre of the area
      // that shares the pad's number, not to the single pad.
      const PadRecord* pad = PadOfIndex(second);
      if (!pad || pad->number < 0 || pad->number >= kPadNumbers) return 0;
      const PadList& area = PadLists[pad->number];
      return PointDistance(PackPoint(item->X, item->Y), PackPoint(area.centreX, area.centreY));
    }
    // Whole-number division drops the remainder: a value of 47 gives 4.
    case kOperandPlasticValue: return PlacementValue(item) / 10;
    case kOperandElevation:
    case kOperandZ: return item->Altitude;
    case kOperandX: return item->X;
    case kOperandY: return item->Y;
    default: return 0;
  }
}

int TestClausesHold(Compound* compound, uint32_t eventUid) {
  // All clauses must hold and the first false one ends the test, so later operands are not
  // evaluated. A compound without clauses passes.
  for (int32_t i = 0; i < compound->testCount; ++i) {
    const TestClause& t = compound->tests[i];
    const int32_t a = EvalOperand(t.kindA, t.firstA, t.secondA, eventUid);
    const int32_t b = EvalOperand(t.kindB, t.firstB, t.secondB, eventUid);
    if (!Compare(a, b, t.comparison)) return 0;
  }
  return 1;
}

void RunActionBlock(Compound* compound, uint32_t eventUid) {
  const int32_t count = compound->actionCount;
  // Guards the remainders below as well, which would divide by zero on an empty block.
  if (!compound->actions || count <= 0) return;
  switch (compound->actionOrder) {
    case kActionOrderAll:
      for (int32_t i = 0; i < count; ++i) ExecuteAction(&compound->actions[i], eventUid);
      break;
    case kActionOrderRandom:
      ExecuteAction(
          &compound->actions[static_cast<uint32_t>(GameRand()) % static_cast<uint32_t>(count)],
          eventUid);
      break;
    case kActionOrderSequential: {
      // The index lives in the field's low byte, read as signed. A stored
      // index outside the block (a damaged saved game) starts it over; the
      // next index is set first so that a nested run moves on.
      int32_t index = static_cast<int8_t>(compound->nextIndex & 0xFF);
      if (index < 0 || index >= count) index = 0;
      // With three actions, a stored 2 runs the third and leaves (2 + 1) % 3 = 0, so the next run
      // begins again at the first.
      compound->nextIndex = static_cast<uint8_t>((index + 1) % count);
      ExecuteAction(&compound->actions[index], eventUid);
      break;
    }
    case kActionOrderObjState: RunObjStateBlock(compound, eventUid); break;
    default: break;
  }
}
