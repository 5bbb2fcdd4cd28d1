/*
 * Compiles and runs the script actions that put new things on the map. While a script is read,
 * ParseCreationAction picks a parser by the action's code; the parser walks the shared token
 * cursor and fills a ThingToDo. When the action runs, ExecuteCreationAction turns that record into
 * a point and an altitude and calls the matching creator. The fields of ThingToDo are reused
 * between actions, so a parser and its creator must agree on what value, value2, army and facing
 * hold. Creators that call MadeItem also set the item that later actions see as the last created.
 */
#include "missions/creation.h"

#include <cstdlib>

#include "missions/action.h"
#include "missions/descriptor.h"
#include "missions/event.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "missions/variables.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/explosions.h"
#include "units/puck.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/VehParse.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "units/winchable.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/position.h"
#include "world/wobject.h"

// Declared here too: its header and the item messages' both define the
// army message header size.
void SendTrooperSetWeapon(Item* trooper, uint32_t weaponUid, int slot);

namespace {

// Matched against ThingToDo::code. A new code has to be added here, in IsCreationAction, and in
// the switches that parse and run it.
enum : int32_t {
  kCreateExplosion = 20,
  kCreatePowerup = 24,
  kMakeSmoke = 65,
  kMakeFlame = 66,
  kCreateUnit = 78,
  kCreateObject = 112,
  kCreateVehicle = 21,
  kCreateCopter = 22,
  kCreateInsect = 25,
  kCreateBalloon = 97,
  kCreateWinchable = 106,
};

enum UnitClass : int32_t { kClassTrooper = 0, kClassVehicle = 1, kClassPuck = 5, kClassAirmine = 6 };

// The same number KeywordToObjectType gives for "rifle": first type 2 plus position 7.
constexpr int32_t kRifleObjectType = 9;
constexpr int kPowerupCategory = 45;
constexpr int kPowerupSoundRow = 28;

// The position of a word is the trooper type handed to the animation loader and to CreateTrooper,
// so the order matters: grenadier is 2, zombie is 7.
const char* const kTrooperWords[] = {"rifleman",    "bazookaman",  "grenadier",   "flamerman",      "mortarman",
                                     "sweeperman",  "m80man",      "zombie",      "scientist",      "spacewomanp",
                                     "spacewomanm", "spacemang",   "spacemanm",   "alienworm",      "alienspider",
                                     "ant",         "humanoid",    "fieldcommander", "alienboss",   "eyeball",
                                     "robot",       "stingerguy",  "extra1",      "extra2",         "extra3"};
// Must keep the same order as the table in VehicleTypeOfKeyword: both yield the type number given
// to VehicleCreate, so boat is 4 by either route.
const char* const kVehicleWords[] = {"jeep",        "tank",        "halftrack",   "convoy",     "boat",
                                     "lighthover",  "heavyhover",  "roachcoach",  "destroyer",  "submarine",
                                     "ackackbase",  "ackackgunsm", "ackackgunlg", "arbalest",   "destroyergun",
                                     "destroyerradar", "destroyerrockets"};

// Position of the token's word in a table whose length the compiler deduces, or -1 for no token, a
// token that is not a reserved word, or a word not in the table. Callers can therefore try one
// table after another on the same token.
template <size_t N>
int WordIndex(const ScriptToken* t, const char* const (&words)[N]) {
  if (!t || t->type != kTokenReserved) return -1;
  for (size_t i = 0; i < N; ++i)
    if (FindKeyword(words[i]) == t->value) return static_cast<int>(i);
  return -1;
}

bool IsInteger(const ScriptToken* t) { return t && t->type == kTokenInteger; }
bool IsColourWord(const ScriptToken* t) {
  return t && t->type == kTokenReserved &&
         (t->value == kw::kGreen || t->value == kw::kTan || t->value == kw::kBlue || t->value == kw::kGrey ||
          t->value == kw::kNone);
}

// Returns 0 so that a parser can report the error and fail in one return statement.
int Expected() {
  ScriptError("expected token of different type ");
  return 0;
}

// Leaves the cursor where it is on failure. It moves only after the copy, because CopyActionText
// is given no token and has to find the name at the cursor.
int NameFromTokens(ThingToDo* a) {
  if (!CursorToken() || CursorToken()->type != kTokenString) return Expected();
  a->text = CopyActionText();
  if (!a->text) return 0;
  ++ScriptState.cursor;
  return 1;
}

// Reads a location, a type (a literal from 0 to 999, or refvar and a variable name), then an
// optional integer and an optional colour. "20 5 green" after the location gives value 20 and
// value2 5, with the army taken from the colour.
int ParseExplosion(TokenList* list, ThingToDo* a) {
  if (!LocationFromTokens(list, a, 0)) return 0;
  const ScriptToken* t = CursorToken();
  // Army 4 stands for no army and holds unless a colour is read further down.
  a->army = 4;
  if (!t) return Expected();
  if (IsInteger(t)) {
    a->value = GetTokenInteger();
    if (a->value < 0 || a->value > kExplosionTypeMax) {
      ScriptError("Illegal explosion type ");
      return 0;
    }
    // Only a literal type is known while parsing; one held in a variable gets its range check in
    // CreateExplosionAt instead.
    PreloadExplosionSound(a->value);
    ++ScriptState.cursor;
  } else if (t->type == kTokenReserved && t->value == kw::kRefvar) {
    if (!RequireNextToken()) return 0;
    const int32_t index = FindNameTableName(TokenText(CursorToken()));
    // A token that is not a string yields no entry, so it ends in the same error as an undeclared
    // name or a name of another kind.
    const NameTableEntry* entry = CursorToken()->type == kTokenString ? NameTableAt(index) : nullptr;
    if (!entry || entry->kind != kNameVariable) {
      ScriptError("expected variable name but variable not declared");
      return 0;
    }
    // Keeps the name index, not the variable's present value: the variable is read each time the
    // action runs.
    a->varType = index;
    ++ScriptState.cursor;
  } else {
    ++ScriptState.cursor;  // not a type: skipped, the type stays 0
    return 1;
  }
  // The colour is looked for only after this integer, so without it the army stays 4.
  if (!IsInteger(CursorToken())) return 1;
  a->value2 = GetTokenInteger();
  ++ScriptState.cursor;
  if (IsColourWord(CursorToken())) {
    const int32_t slot = ArmyColorFromTokens(list, 1);
    if (slot >= 0) a->army = slot;
  }
  return 1;
}

// Reads name, class word, location and colour, then an optional weapon word, grade and group. The
// group can be given only after a grade, since both are plain integers told apart by their order.
int ParseUnit(TokenList* list, ThingToDo* a) {
  if (!NameFromTokens(a)) return 0;
  const ScriptToken* t = CursorToken();
  if (!t) return RequireNextToken();
  if (t->type != kTokenReserved) return Expected();
  int type;
  // The tables are tried in turn, and the position found becomes the type. Each branch also loads
  // its class's data now, before an action creates the unit.
  if ((type = WordIndex(t, kTrooperWords)) >= 0) {
    a->kind = kClassTrooper;
    LoadTrooperAnimations(type);
  } else if ((type = WordIndex(t, kVehicleWords)) >= 0) {
    a->kind = kClassVehicle;
    VehicleTypeLoad(type);
  } else if (t->value == kw::kPuck) {
    a->kind = kClassPuck;
    type = 0;
    LoadPuckAnim(0);
  } else if (t->value == FindKeyword("airmine")) {
    a->kind = kClassAirmine;
    type = 0;
    AirmineLoadAnims(0);
  } else {
    ScriptError("Illegal unit specifier ");
    return 0;
  }
  a->value = type;
  // Defaults for the optional parts: a rifle, grade 1 and group 1.
  a->objectType = kRifleObjectType;
  a->facing = 1;  // the grade, with the facing field's offset
  a->value2 = 1;
  if (!RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  a->army = ArmyColorFromTokens(list, 0);
  if (a->army < 0) return 0;
  t = CursorToken();
  // A reserved word here may already belong to the next statement or action. Without these two
  // tests it would be taken for a weapon and rejected as an illegal one. A puck takes no weapon
  // word.
  if (t && t->type == kTokenReserved && a->kind != kClassPuck && !IsStatementStart(t->type, t->value) &&
      ActionCodeOfKeyword(t->value) == 0) {
    a->objectType = KeywordToObjectTypePreload(t->value);
    if (a->objectType == kInvalidWeaponType) {
      ScriptError("Illegal weapon type ");
      return 0;
    }
    ++ScriptState.cursor;
  }
  if (IsInteger(CursorToken())) {
    // Only the low byte is kept, so a grade of 300 becomes 44.
    a->facing = static_cast<int16_t>(GetTokenInteger() & 0xFF);
    ++ScriptState.cursor;
    if (IsInteger(CursorToken())) {
      a->value2 = GetTokenInteger();
      ++ScriptState.cursor;
    }
  }
  return 1;
}

// The name is optional, and so is everything after the type word. Both a missing and an illegal
// type fail the action.
int ParsePowerup(TokenList* list, ThingToDo* a) {
  if (CursorToken()->type == kTokenString && !NameFromTokens(a)) return 0;
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) return Expected();
  a->objectType = KeywordToObjectTypePreload(t->value);
  if (a->objectType == kInvalidWeaponType) {
    ScriptError("Illegal powerup type ");
    return 0;
  }
  ++ScriptState.cursor;
  t = CursorToken();
  // The end of the script, a comma or the start of another statement closes the action without a
  // location; the cursor stays on that token for the caller.
  if (!t || (t->type == kTokenControl && t->value == kw::kComma) || IsStatementStart(t->type, t->value)) return 1;
  if (!LocationFromTokens(list, a, 0)) return 0;
  if (IsInteger(CursorToken())) {
    // Passed to WeaponCreate as the count; without the integer the field keeps what the caller put
    // there.
    a->value = GetTokenInteger();
    ++ScriptState.cursor;
  }
  return 1;
}

// Reads an optional name, two integers for category and number, a location and an optional speed.
int ParseObject(TokenList* list, ThingToDo* a) {
  const ScriptToken* t = CursorToken();
  if (t->type == kTokenString) {
    if (!NameFromTokens(a)) return 0;
  } else if (!IsInteger(t)) {
    return Expected();
  }
  if (!IsInteger(CursorToken())) {
    ScriptError("Missing category in CreateObject");
    return 0;
  }
  // For this action the army field carries the object's category, which ExecuteCreationAction
  // hands to SpawnObjectAt; it is not an army slot.
  a->army = GetTokenInteger();
  ++ScriptState.cursor;
  if (!IsInteger(CursorToken())) {
    ScriptError("Missing number in CreateObject");
    return 0;
  }
  a->value = GetTokenInteger();
  if (!RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  if (IsInteger(CursorToken())) {
    a->value2 = GetTokenInteger();
    ++ScriptState.cursor;
  }
  return 1;
}

int ParseEffect(TokenList* list, ThingToDo* a) {
  if (!LocationFromTokens(list, a, 0)) return 0;
  if (IsInteger(CursorToken())) {
    a->value = GetTokenInteger();
    ++ScriptState.cursor;
  }
  return 1;
}

int16_t GroundAt(uint32_t point) { return MapTileGroundHeight(PosToTileIndex(point)); }

// A failed creation stores 0, so a later reference to the last created item does not fall back to
// an older one.
void MadeItem(Item* item) { LastCreatedItem = item ? item->Uid : 0; }

// A unit carried over from the last mission under the action's name.
Item* CarriedOverUnit(const char* name) {
  const NameTableEntry* entry = NameTableAt(FindNameTableName(name));
  // An item name's value is used as a uid only from 1000 up. TakeBackCopter sets the value to 0,
  // after which this test keeps the old copter from being found again.
  if (!entry || entry->kind != kNameItem || entry->value < 1000) return nullptr;
  Item* item = ItemFromUid(static_cast<uint32_t>(entry->value));
  const Unit* unit = AsUnit(item);
  return unit && unit->CarriedOver ? item : nullptr;
}

// The point packs x in the low 16 bits and y in the high 16, both signed: 0x00C80064 is x 100, y
// 200.
void CreateUnit(const ThingToDo& a, uint32_t point, int altitude) {
  const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
  if (a.army < 0 || a.army > 4) return;
  const int colour = GetArmyColor(a.army);
  // A carried-over unit stands in for a new one and keeps its own type, weapon and grade; only the
  // group is taken from the action. A copter is also deployed at the point.
  if (Item* reused = a.text ? CarriedOverUnit(a.text) : nullptr) {
    if (IsCopter(reused)) ItemDeploy(reused, point, 0, 0, -10000, -1);
    UnitSetGroup(AsUnit(reused), a.value2);
    MadeItem(reused);
    return;
  }
  switch (a.kind) {
    case kClassTrooper: {
      Item* trooper = CreateTrooper(a.text, x, y, colour, a.army, 0, 0, 0, 1, 0, a.value, a.facing, a.value2,
                                    altitude);
      // Called before the null test so that a failure clears the last created item. The weapon
      // made below is not recorded, so the trooper remains the last created.
      MadeItem(trooper);
      if (!trooper) return;
      const int templateIndex = FindObjectTemplate(kPowerupCategory, a.objectType, 0);
      // A carried stone needs a count of its own, or it would be taken for a board square.
      const bool stone = a.objectType == 108 || a.objectType == 109;
      // The two stone types are blackgostone (106 + 2) and whitegostone (106 + 3); other weapons
      // are created with -1 as their count.
      Item* weapon = WeaponCreate("", a.army, templateIndex, 0, 4, stone ? 0 : -1, 0, 0, 0);
      if (!weapon) return;
      weapon->Army = static_cast<int8_t>(a.army);
      Unit* unit = AsUnit(trooper);
      unit->SlotUids[0] = weapon->Uid;
      // The local army's troopers always get 3; those of the other armies follow the game's
      // difficulty setting.
      unit->StatsDifficulty = a.army == LocalArmy ? 3 : GameInfo.Difficulty;
      TrooperSetType(trooper, a.value);
      SendTrooperSetWeapon(trooper, weapon->Uid, 0);
      UnitSetGroup(unit, a.value2);
      return;
    }
    case kClassVehicle: {
      Item* vehicle = VehicleCreate(a.value, a.text, x, y, colour, a.army, 0, 0, 0, 0, altitude);
      MadeItem(vehicle);
      if (vehicle) UnitSetGroup(AsUnit(vehicle), a.value2);
      return;
    }
    case kClassPuck: MadeItem(MakePuck(0, a.text, x, y, altitude, colour, a.army, 0, 0, 0, 0)); return;
    // Unlike a puck, an airmine leaves the last created item as it was.
    case kClassAirmine: AirmineCreate(0, a.text, x, y, altitude, colour, a.army, 0, 0, 0, 0); return;
    default: return;
  }
}

void CreateExplosionAt(const ThingToDo& a, uint32_t point, uint32_t eventUid) {
  int32_t type = a.value;
  if (a.varType >= 1) {
    // The type is zeroed first, so a read that stores nothing leaves type 0, not a stale number.
    type = 0;
    GetVarValue(a.varType, &type);
  }
  // A type from a variable is checked as a literal one is when compiled.
  if (type < 0 || type > kExplosionTypeMax) {
    ScriptMessage("createexplosion: no explosion type %d\n", type);
    return;
  }
  // At an item off the ground (a flying copter) the blast is at the height
  // its image is drawn at.
  int height = 28;
  // Looks for an item only when the location has neither an x nor a variable for it. An item
  // resting on the ground, or one with no display element, keeps the default height of 28.
  if (a.x == 0 && a.varX == 0)
    if (const Item* item = ResolveActionItem(a.arg2, eventUid))
      if (item->Altitude != GroundAt(PackPoint(item->X, item->Y)))
        if (const DisplayElement* element = ItemElement(item)) height = element->lift;
  const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
  CreateExplosion(x, y, height, type, a.army, 0, 0, a.value2, 0, 0);
}

// Returns -1 when the keyword is no vehicle. ParseCreateVehicle stores the result and tests it
// before loading the type.
int VehicleTypeOfKeyword(int32_t keyword) {
  static const char* const kVehicles[] = {"jeep",
                                          "tank",
                                          "halftrack",
                                          "convoy",
                                          "boat",
                                          "lighthover",
                                          "heavyhover",
                                          "roachcoach",
                                          "destroyer",
                                          "submarine",
                                          "ackackbase",
                                          "ackackgunsm",
                                          "ackackgunlg",
                                          "arbalest",
                                          "destroyergun",
                                          "destroyerradar",
                                          "destroyerrockets"};
  for (int i = 0; i < static_cast<int>(sizeof kVehicles / sizeof kVehicles[0]); ++i)
    if (FindKeyword(kVehicles[i]) == keyword) return i;
  return -1;
}

// Reads name, type word, location and colour, in that order. The colour is required: a negative
// army fails the action.
int ParseCreateVehicle(TokenList* list, ThingToDo* a) {
  if (CursorToken()->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  a->text = CopyActionText();
  if (!a->text || !RequireNextToken()) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenReserved) {
    ScriptError("expected token of different type ");
    return 0;
  }
  a->value = VehicleTypeOfKeyword(t->value);
  if (a->value < 0) {
    ScriptError("Illegal vehicle type ");
    return 0;
  }
  VehicleTypeLoad(a->value);
  if (!RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  a->army = ArmyColorFromTokens(list, 0);
  return a->army >= 0;
}

// Like WordIndex, but for tables passed as pointers; count must match the table's length, as the
// loop has no other bound.
int KindOfKeyword(int32_t keyword, const char* const* words, int count) {
  for (int i = 0; i < count; ++i)
    if (FindKeyword(words[i]) == keyword) return i;
  return -1;
}

const char* const kInsectWords[] = {"roach",     "mutantroach", "slug",       "mutantfly",
                                    "mosquito",  "mutantwasp",  "mutantflea", "mutantfireant"};
// Shared by balloons and copters: "attack" is kind 2 for both, and TakeBackCopter compares that
// number with a copter's subtype.
const char* const kBalloonWords[] = {"scout", "utility", "attack", "bigbertha"};

// kind, name, location, colour: createinsect, createcopter and createballoon.
int ParseKindNameCreate(TokenList* list, ThingToDo* a, const char* const* words, int count, const char* error) {
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) {
    ScriptError("expected token of different type ");
    return 0;
  }
  a->value = KindOfKeyword(t->value, words, count);
  if (a->value < 0) {
    ScriptError(error);
    return 0;
  }
  if (!RequireNextToken()) return 0;
  if (CursorToken()->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  a->text = CopyActionText();
  if (!a->text || !RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  a->army = ArmyColorFromTokens(list, 0);
  // Relies on code being set before parsing starts. 25 is kCreateInsect and 22 is kCreateCopter;
  // what remains is a balloon.
  if (a->code == 25) CreatureLoadAnims(a->value);
  else if (a->code == 22) CopterLoadType(a->value);
  else BalloonLoadAnims(a->value);
  return a->army >= 0;
}

// log, name, location.
int ParseCreateWinchable(TokenList* list, ThingToDo* a) {
  // "log" is the only word accepted, so the type is always 0.
  if (!CursorIs(FindKeyword("log"))) {
    ScriptError("Illegal winchable specifier");
    return 0;
  }
  if (!RequireNextToken()) return 0;
  a->text = CopyActionText();
  if (!a->text || !RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  a->value = 0;
  WinchableTypeLoad(0);
  return 1;
}


// A unit carried over under the copter's name comes back at the point. The
// player's copter of the asked type is handed back to the player (1: done);
// one of another type leaves the map with its load and frees the name for
// the new copter.
int TakeBackCopter(const ThingToDo& a, uint32_t point, int altitude) {
  Item* item = CarriedOverUnit(a.text);
  if (!item) return 0;
  // The copter must be on the map before its altitude and flight state are set. An altitude below
  // the surface is replaced by -10000: with the surface at 40, 30 is replaced and 60 is kept.
  ItemDeploy(item, point, 0, 0, -10000, -1);
  ItemSetAltitude(item, altitude < SurfaceHeightAt(point) ? -10000 : altitude);
  Copter* copter = AsCopter(item);
  if (!copter) return 0;
  // Uses the altitude now held by the item, since the argument may have been replaced above. With
  // ground 20 and platform 50, a copter at 45 counts as landed.
  const bool low = item->Altitude <= GroundAt(point) || item->Altitude <= copter->flyer.platformHeight;
  copter->flightState = low ? kLanded : kTakeOff;
  if (!copter->isPlayerCopter) return 0;
  if (copter->flyer.subtype == a.value) {
    CopterAssignToPlayer(item);
    MadeItem(item);
    CopterClearOrders(copter);
    return 1;
  }
  // The load goes first, then the copter. The flag tests keep an item that is already off the map
  // from being undeployed twice.
  for (uint32_t uid : copter->unit.SlotUids)
    if (Item* load = uid ? ItemFromUid(uid) : nullptr) {
      if (!(load->Flags & kItemUndeployed)) ItemUndeploy(load);
    }
  if (!(item->Flags & kItemUndeployed)) ItemUndeploy(item);
  // Detaches the name from the old copter so that the one CreateKind makes next can take it.
  SetItemNameValue(FindNameTableName(a.text), 0);
  return 0;
}

// createvehicle, createcopter, createinsect, createballoon, createwinchable.
void CreateKind(const ThingToDo& a, uint32_t point, int altitude) {
  const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
  switch (a.code) {
    case kCreateVehicle:
      MadeItem(VehicleCreate(a.value, a.text, x, y, GetArmyColor(a.army), a.army, 0, 0, 0, 0, altitude));
      break;
    case kCreateCopter: {
      if (a.text && TakeBackCopter(a, point, altitude)) break;
      Copter* made = CopterCreate(a.value, a.text, x, y, altitude, GetArmyColor(a.army), a.army, 0, 0, 0, 0);
      // The null test comes first because the item is a member inside the copter, and its address
      // must not be formed from a null pointer.
      MadeItem(made ? &made->unit.item : nullptr);
      break;
    }
    case kCreateInsect: MadeItem(CreatureCreate(a.value, a.text, x, y, altitude, a.army, 0, 0, 0)); break;
    case kCreateBalloon:
      MadeItem(BalloonCreate(a.value, a.text, x, y, altitude, GetArmyColor(a.army), a.army, 0, 0, 0, 0));
      break;
    case kCreateWinchable: {
      // The last created item stays.
      auto* record = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
      // The record is allocated here and freed here if creation fails; on success it must stay
      // alive and is not freed.
      if (record && !WinchableCreate(record, 0, a.text, x, y, altitude, 0, 0, 0, 0, 0)) std::free(record);
      break;
    }
    default: break;
  }
}

}  // namespace

bool IsCreationAction(int32_t code) {
  return code == kCreateExplosion || code == kCreatePowerup || code == kMakeSmoke || code == kMakeFlame ||
         code == kCreateUnit || code == kCreateObject || code == kCreateVehicle || code == kCreateCopter ||
         code == kCreateInsect || code == kCreateBalloon || code == kCreateWinchable;
}

// Dispatches on action->code, which the caller must have set; the keyword argument is ignored.
// Optional parts left out of the script leave their fields untouched, so the action should arrive
// zeroed. When this returns 0, text may already hold a copied name.
int ParseCreationAction(TokenList* list, int32_t, ThingToDo* a) {
  switch (a->code) {
    case kCreateExplosion: return ParseExplosion(list, a);
    case kCreatePowerup: return ParsePowerup(list, a);
    case kMakeSmoke: case kMakeFlame: return ParseEffect(list, a);
    case kCreateUnit: return ParseUnit(list, a);
    case kCreateObject: return ParseObject(list, a);
    case kCreateVehicle: return ParseCreateVehicle(list, a);
    case kCreateInsect: return ParseKindNameCreate(list, a, kInsectWords, 8, "Illegal insect specifier ");
    case kCreateBalloon: return ParseKindNameCreate(list, a, kBalloonWords, 4, "Illegal balloon specifier '%s'");
    // The copter types share the balloons' words.
    case kCreateCopter: return ParseKindNameCreate(list, a, kBalloonWords, 4, "Illegal copter specifier '%s'");
    case kCreateWinchable: return ParseCreateWinchable(list, a);
    default: return 0;
  }
}

void ExecuteCreationAction(const ThingToDo& a, uint32_t eventUid) {
  const uint32_t point = ResolveActionPoint(a, eventUid);
  // An x of 0 means that no point was found, and then nothing is created for any of the codes.
  if (static_cast<int16_t>(point & 0xFFFF) == 0) return;
  const int altitude = ResolveActionAltitude(a, eventUid);
  switch (a.code) {
    case kCreateExplosion: CreateExplosionAt(a, point, eventUid); break;
    case kCreateUnit: CreateUnit(a, point, altitude); break;
    case kCreatePowerup: {
      const int templateIndex = FindObjectTemplate(kPowerupCategory, a.objectType, 0);
      // Power-ups belong to no army, hence the 4, and an unnamed one gets an empty name in place
      // of a null pointer.
      MadeItem(WeaponCreate(a.text ? a.text : "", 4, templateIndex, point, 0, a.value, 0, 0, altitude));
      PlaySfx(kPowerupSoundRow, 0, 0, static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>(point >> 16));
      break;
    }
    case kCreateObject: {
      Item* object = SpawnObjectAt(a.army, a.value, point, a.text, 1);
      if (!object) break;
      // In a network game only the machine that owns the object's army announces it, which avoids
      // duplicate messages.
      if (GameInfo.NetworkMode != 0 && ArmyIsLocalNet(object->Army)) itemCreateMessageSend(object);
      object->Speed = a.value2;
      MadeItem(object);
      break;
    }
    case kMakeSmoke: SpawnSmokeEmitter(point, 0, a.value); break;
    // Fire is set at ground height, so the altitude resolved above does not apply to it.
    case kMakeFlame: SpawnBurningFire(point, 0, 0, GroundAt(point), a.value, 1, 15); break;
    default: CreateKind(a, point, altitude); break;
  }
}
