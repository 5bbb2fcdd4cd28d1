/*
 * Parses and carries out the script actions for alliances, camera focus, object frames and states,
 * map regions, hidden groups and pad damage. ParseMapAction fills the fields of an action whose
 * code is already set, and ExecuteMapAction reads those fields back later, so the two must agree
 * on what each field means for each code. Name lookups and range checks are made again at
 * execution, because the parsed numbers are not checked against the map. The two camera actions
 * work together through a single saved focus in GameInfo.
 */
#include "missions/mapactions.h"

#include "missions/action.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "missions/pad.h"
#include "missions/tokenizer.h"
#include "missions/variables.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "world/item.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/object.h"
#include "world/region.h"

namespace {

// IsMapAction, ParseMapAction and ExecuteMapAction each switch over these codes, so a new one has
// to be added to all three. ExecuteAction does not route a code here unless IsMapAction accepts
// it.
enum : int32_t {
  kAlly = 29,
  kUnally = 30,
  kSetCameraFocus = 38,
  kRestoreCameraFocus = 39,
  kSetObjBmp = 51,
  kSetObjState = 52,
  kRegion = 53,
  kHideArea = 54,
  kSetDamagePad = 77,
};

// The numbers pass unchanged through the action's kind into the pad's damageKind.
const ActionWord kDamageKinds[] = {{"projectile", 2}, {"fire", 1}, {"crush", 4}, {"freeze", 6}, {"explosion", 3}};

int ParseAlliance(TokenList* list, ThingToDo* a) {
  a->arg1 = ArmyColorFromTokens(list, 0);
  if (a->arg1 < 0) return 0;
  // The first colour may have been the last token, so the end of the script is checked before the
  // second is read.
  if (!CursorToken()) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  a->arg2 = ArmyColorFromTokens(list, 0);
  return a->arg2 >= 0;
}

// The object's name goes to arg2, the state's name to arg1 and the optional number to value.
int ParseObjState(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg2, 0)) return 0;
  const ScriptToken* t = CursorToken();
  if (!t) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  if (t->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  const char* name = SubstituteIfLooping(TokenText(t));
  int32_t index = FindNameTableName(name);
  // An unknown state name is added to the table, so a script may use a state before anything else
  // has named it.
  if (index < 0) index = AddNameTableName(name, kNameItem, 0);
  if (index < 0) return 0;
  a->arg1 = index;
  ++ScriptState.cursor;
  OptionalIntegerFromTokens(&a->value);
  return 1;
}

// The number of a region or hidden group, as the token holds it.
int ParseNumbered(int32_t keyword, ThingToDo* a) {
  // The on and off keywords share one action code, so the keyword itself decides: these two store
  // 1, others 0.
  const bool on = keyword == FindKeyword("activateregion") || keyword == FindKeyword("hidearea");
  a->value = on ? 1 : 0;
  return IntegerFromTokens(&a->arg1, 1);
}

// Reads the pad name, the damage, an optional period, then an optional damage kind that a colour
// may follow.
int ParseDamagePad(ThingToDo* a) {
  const ScriptToken* t = CursorToken();
  const NameTableEntry* entry = t && t->type == kTokenString ? NameTableAt(FindNameTableName(TokenText(t))) : nullptr;
  if (!entry) {
    ScriptError("Name required after SetDamagePad");
    return 0;
  }
  if (entry->kind != kNamePad) {
    ScriptError("SetDamagePad name was not a pad");
    return 0;
  }
  // The name's value is the index into PadTable, which SetDamagePad checks again.
  a->arg1 = entry->value;
  if (!RequireNextToken() || !IntegerFromTokens(&a->value2)) return 0;
  if (!CursorToken()) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  a->army = 4;
  OptionalIntegerFromTokens(&a->value);
  const int32_t kind = WordFromTokens(kDamageKinds, nullptr);
  if (kind >= 0) {
    a->kind = kind;
    // The colour is read and not used.
    if (const int32_t slot = ArmyColorFromTokens(nullptr, 1); slot >= 0) a->army = slot;
  }
  return 1;
}

// Drops the controlled unit and the followed item, so the camera stays at the point. The saved
// focus is left alone; a later restore returns to what the last item focus saved.
void FocusOnPoint(uint32_t point) {
  GameInfo.ControlledUnitUid = 0;
  GameInfo.ControlledUnit = nullptr;
  MapState.CameraTarget = MapPoint{PointX(point), PointY(point)};
  GameInfo.CameraJump = 1;
  GameInfo.CameraFollowState = 0;
  GameInfo.CameraFocusItem = nullptr;
  GameInfo.CameraFocusUid = 0;
}

void SetCameraFocus(const ThingToDo& a, uint32_t eventUid) {
  if (a.varX > 0 || a.x != 0) {
    FocusOnPoint(ResolveActionPoint(a, eventUid));
    return;
  }
  Item* item = ResolveActionItem(a.arg2, eventUid);
  if (!item) {
    FocusOnPoint(0);
    return;
  }
  // The old focus must be saved before it is overwritten. One level is kept: after focusing on A,
  // then B, then C, a restore returns to B.
  GameInfo.PrevFocusItem = GameInfo.CameraFocusItem;
  GameInfo.PrevFocusUid = GameInfo.CameraFocusUid;
  // reserved6460 holds the saved follow state, which RestoreCameraFocus reads back.
  GameInfo.reserved6460 = GameInfo.CameraFollowState;
  GameInfo.CameraFocusItem = item;
  GameInfo.CameraFocusUid = item->Uid;
  GameInfo.CameraFollowState = 1;
  GameInfo.CameraJump = 1;
}

// The saved focus is copied, not swapped, so a second restore gives the same result. A unit
// released by FocusOnPoint does not become controlled again.
void RestoreCameraFocus() {
  GameInfo.CameraFocusItem = GameInfo.PrevFocusItem;
  GameInfo.CameraFocusUid = GameInfo.PrevFocusUid;
  GameInfo.CameraFollowState = GameInfo.reserved6460;
  GameInfo.CameraJump = 1;
}

void SetObjBitmap(const ThingToDo& a) {
  const NameTableEntry* entry = NameTableAt(a.arg1);
  // The fallback gives the messages below a printable name even without a table entry.
  const char* name = entry && entry->name ? entry->name : "?";
  if (!entry || entry->kind != kNameItem) {
    DebugPrint("ERROR: ScriptSetObjBitmap was called with %s which is not an item\n", name);
    return;
  }
  // Indices up to kNameIndexLastCreated yield null here, since the event's item is not passed in;
  // other names take their uid from the table.
  Item* item = a.arg1 > kNameIndexLastCreated ? ItemFromUid(static_cast<uint32_t>(entry->value)) : nullptr;
  if (!IsObjectItem(item)) {
    DebugPrint("ERROR: ScriptSetObjBitmap was called with %s which is not a valid object\n", name);
    return;
  }
  if (!ChangeObjectFrame(item, a.value, 1))
    DebugPrint("Error: ChangeObjectFrame returned false when passed %s with index %d\n", name, a.value);
}

void SetDamagePad(const ThingToDo& a) {
  if (a.arg1 < 0 || a.arg1 >= GameInfo.PadCount || a.arg1 >= kPadTableSize) return;
  PadRecord& pad = PadTable[a.arg1];
  pad.damage = a.value2;
  pad.damagePeriod = a.value;
  pad.damageKind = a.kind;
  // The flag is kept per pad number, so pads with the same number share it. Damage of 0 or less
  // leaves it as it was.
  if (a.value2 >= 1 && pad.number >= 0 && pad.number < kPadNumbers) PadLists[pad.number].damageFlag = 1;
}

}  // namespace

bool IsMapAction(int32_t code) {
  switch (code) {
    case kAlly: case kUnally: case kSetCameraFocus: case kRestoreCameraFocus: case kSetObjBmp: case kSetObjState:
    case kRegion: case kHideArea: case kSetDamagePad: return true;
    default: return false;
  }
}

int ParseMapAction(TokenList* list, int32_t keyword, ThingToDo* a) {
  switch (a->code) {
    case kAlly: case kUnally: return ParseAlliance(list, a);
    case kSetCameraFocus: return LocationFromTokens(list, a, 0);
    case kRestoreCameraFocus: return 1;
    // The object's name is in arg1 here, but in arg2 for kSetObjState.
    case kSetObjBmp: return ItemNameFromTokens(list, &a->arg1, 0) && IntegerFromTokens(&a->value);
    case kSetObjState: return ParseObjState(list, a);
    case kRegion: case kHideArea: return ParseNumbered(keyword, a);
    case kSetDamagePad: return ParseDamagePad(a);
    default: return 0;
  }
}

void ExecuteMapAction(const ThingToDo& a, uint32_t eventUid) {
  switch (a.code) {
    case kAlly: case kUnally:
      if (a.arg1 >= 0 && a.arg1 < 4 && a.arg2 >= 0 && a.arg2 < 4) SetArmyAlliance(a.arg1, a.arg2, a.code == kAlly);
      return;
    case kSetCameraFocus: SetCameraFocus(a, eventUid); return;
    case kRestoreCameraFocus: RestoreCameraFocus(); return;
    case kSetObjBmp: SetObjBitmap(a); return;
    case kSetObjState:
      // An object that no longer resolves is skipped without a message.
      if (const Item* object = ResolveActionItem(a.arg2, eventUid)) SetObjScriptState(object->Uid, a.arg1, a.value);
      return;
    case kRegion:
      if (a.arg1 < 0 || a.arg1 >= MapState.Layers.RegionCount) return;
      if (a.value)
        ActivateRegion(a.arg1);
      else
        DeactivateRegion(a.arg1);
      return;
    case kHideArea:
      // sizeof counts bytes, so this limit equals the number of elements as long as each element
      // is one byte.
      if (a.arg1 < 0 || a.arg1 >= static_cast<int32_t>(sizeof MapState.Layers.HiddenGroups)) return;
      if (a.value)
        SetHiddenGroup(a.arg1);
      else
        ClearHiddenGroup(a.arg1);
      return;
    case kSetDamagePad: SetDamagePad(a); return;
    default: return;
  }
}
