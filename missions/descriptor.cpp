/*
 * Turns the words of a script's IF clauses and orders into the numbers the event system compares.
 * A named item becomes its name-table index, while a description such as a colour and a class
 * becomes a mask of bits. MultipleEventsFromTokens loops over the clauses of one IF, has
 * EventFromTokens read each one and adds the result to the compound. All the parsers share the
 * script cursor: on success they leave it just past what they read, and on failure they return 0.
 * The last two functions map weapon and power-up words to object type numbers.
 */
#include "missions/descriptor.h"

#include <string_view>

#include "missions/action.h"
#include "missions/compound.h"
#include "missions/event.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/tokenizer.h"
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "units/vehicle.h"
#include "world/item.h"

namespace {

// State flag: the item counts as a weapon target even without health.
constexpr uint32_t kStateHitReported = 0x100;

// Class-mask bits of the descriptor words; 0 for a word that is none.
int32_t DescriptorBits(int32_t keyword) {
  // Some words include the bits of a wider one: trooper (0xC) contains unit (0x4), and brask (0xE)
  // contains trooper. The vehicle words each have a bit of their own.
  switch (keyword) {
    case kw::kItem: return 0x2000000;
    case kw::kWeapon: return 0x1000000;
    case kw::kUnit: return 0x4;
    case kw::kTrooper: return 0xC;
    case kw::kBrask: return 0xE;
    case kw::kNpc: return 0x2000;
    case kw::kVehicle: return 0x20;
    case kw::kGroundvehicle: return 0x1000;
    case kw::kVessel: return 0x100000;
    case kw::kTank: return 0x10;
    case kw::kHalftrack: return 0x200;
    case kw::kConvoy: return 0x400;
    case kw::kBoat: return 0x800;
    case kw::kDestroyer: return 0x80000;
    case kw::kSubmarine: return 0x40000;
    case kw::kInsect: return 0x200000;
    case kw::kFlyinginsect: return 0x400000;
    case kw::kRoach: return 0x80;
    case kw::kMutantroach: return 0x40000000;
    case kw::kSlug: return 0x40;
    case kw::kMutantfly: return 0x20000000;
    case kw::kMosquito: return 0x10000000;
    case kw::kMutantwasp: return 0x8000000;
    case kw::kMutantflea: return 0x100;
    case kw::kMutantfireant: return 0x4000000;
    case kw::kPuck: return 0x800000;
    default: return 0;
  }
}

// A descriptor word, roachcoach included although it adds no bit.
bool IsDescriptorWord(const ScriptToken* t) {
  // Without the extra test roachcoach would end the descriptor, because its bits are 0, and then
  // be read as the start of the next clause.
  return t->type == kTokenReserved &&
         (DescriptorBits(t->value) != 0 || t->value == kw::kRoachcoach);
}

// These bits do not follow the army slot order: shifting 0x4000 by blue's slot, 2, would give
// 0x10000, which is grey.
int32_t ColourBits(int32_t keyword) {
  switch (keyword) {
    case kw::kGreen: return 0x4000;
    case kw::kTan: return 0x8000;
    case kw::kBlue: return 0x20000;
    case kw::kGrey: return 0x10000;
    default: return 0;
  }
}

// An item name at the cursor: its index, made as an item name when new.
int32_t ItemNameIndex(const ScriptToken* t) {
  // Lets a script mention an item before it exists: the new name starts with value 0. The result
  // is negative only if the name could not be added, which callers must test.
  int32_t index = FindNameTableName(TokenText(t));
  if (index < 0) index = AddNameTableName(TokenText(t), kNameItem, 0);
  return index;
}

// One row for each clause word about items: the event it waits for, whether BY may follow, and the
// error texts. missingBy may be null where by is false, as it is read only after BY was accepted.
struct ClauseWord {
  int32_t keyword;
  int32_t type;
  bool by;
  const char* missing;
  const char* missingBy;
};
const ClauseWord kItemClauses[] = {
    {kw::kKilled, kEventItemDestroyed, true, "Expected item name after KILLED\n",
     "Expected item name after KILLED ... BY\n"},
    {kw::kHit, kEventItemHit, true, "Expected item name after HIT\n",
     "Expected item name after HIT ... BY\n"},
    {kw::kHealed, kEventItemHealed, true, "Expected item name after HEALED\n",
     "Expected item name after HEALED ... BY\n"},
    {kw::kPickedup, kEventItemPickedup, true, "Expected item name after PICKEDUP\n",
     "Expected item name after PICKEDUP ... BY\n"},
    {kw::kDropped, kEventItemDropped, true, "Expected item name after DROPPED\n",
     "Expected item name after DROPPED ... BY\n"},
    {kw::kIgnited, kEventItemIgnited, true, "Expected item name after IGNITED\n",
     "Expected item name after IGNITED ... BY\n"},
    {kw::kLanded, kEventCopterLand, false, "Expected item name after landed\n", nullptr},
    {kw::kTookoff, kEventCopterTakeoff, false, "Expected item name after takeoff\n", nullptr},
    {kw::kDmglvlchanged, kEventDmgLvlChange, false, "Expected item name after dmglvlchanged\n",
     nullptr},
    {kw::kBeaconed, kEventBeacon, false, "Expected item name after beaconed\n", nullptr},
    {kw::kPowdered, kEventPowdered, false, "Expected item name after powdered\n", nullptr},
    {kw::kTalkingheaddone, kEventTalkingHeadDone, false,
     "Expected item name after talkingheaddone\n", nullptr},
};

// Entered with the cursor on PADON or PADOFF. Unlike an item name, a pad name is not made on
// demand: it must already be in the table with the pad kind.
int PadClause(bool on, int32_t* subject) {
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) {
    ScriptError("expected token of different type \n");
    return 0;
  }
  const int32_t index = FindNameTableName(TokenText(t));
  if (index < 0) {
    ScriptError(on ? "Name required after PADON\n" : "Name required after PADOFF\n");
    return 0;
  }
  if (NameTable.entries[index].kind != kNamePad) {
    ScriptError(on ? "PADON name was not a pad\n" : "PADOFF name was not a pad\n");
    return 0;
  }
  *subject = index;
  ++ScriptState.cursor;
  return 1;
}

}  // namespace

// Gives either a name index, which is 0 or more, or a class mask, which is negative; callers tell
// the two apart by sign. "green tank" gives the base mask with 0x4000 and 0x10 added, that is
// 0x4010.
int EventItemDescriptorFromTokens(TokenList*, int32_t* subject) {
  const ScriptToken* t = CursorToken();
  if (!t) {
    ScriptError("Unexpected end of script.\n");
    return 0;
  }
  if (t->type == kTokenString) {
    int32_t index = ItemNameIndex(t);
    if (index < 0) return 0;
    *subject = index;
    ++ScriptState.cursor;
    return 1;
  }
  int32_t mask = kDescriptorMaskBase;
  // Adds the bits and steps on. The end of the script is an error here because an IF cannot end
  // with its descriptor. t is captured by reference, so the loop below sees the new token.
  auto takeWord = [&](int32_t bits) {
    mask |= bits;
    ++ScriptState.cursor;
    t = CursorToken();
    if (t) return true;
    ScriptError("Unexpected end of script.\n");
    return false;
  };
  // One colour at most, and only in front; class words may then follow in any number and are
  // combined.
  if (t->type == kTokenReserved && ColourBits(t->value) != 0 && !takeWord(ColourBits(t->value)))
    return 0;
  while (IsDescriptorWord(t))
    if (!takeWord(DescriptorBits(t->value))) return 0;
  *subject = mask;
  return 1;
}

// Recognises three forms: a quoted name for a control event, PADON or PADOFF with a pad name, or a
// word from kItemClauses with an item descriptor. secondId stays 0, meaning anyone, unless a BY
// part is read.
int EventFromTokens(TokenList* list, int32_t* type, int32_t* subject, int32_t* secondId) {
  const ScriptToken* t = CursorToken();
  if (!t) {
    ScriptError("Unexpected end of script.\n");
    return 0;
  }
  *secondId = 0;
  if (t->type == kTokenString) {
    *type = kEventControl;
    *subject = GetEventId(TokenText(t));
    ++ScriptState.cursor;
    return 1;
  }
  if (t->type != kTokenReserved) {
    ScriptError("expected token of different type \n");
    return 0;
  }
  if (t->value == kw::kPadon || t->value == kw::kPadoff) {
    *type = t->value == kw::kPadon ? kEventPadActivated : kEventPadDeactivated;
    return PadClause(t->value == kw::kPadon, subject);
  }
  const ClauseWord* clause = nullptr;
  for (const ClauseWord& c : kItemClauses)
    if (c.keyword == t->value) clause = &c;
  // Words such as THEN also end up here, so the caller has to stop at them before calling.
  if (!clause) {
    ScriptError("Unexpected reserved word in if statement.\n");
    return 0;
  }
  *type = clause->type;
  if (!RequireNextToken("Unexpected end of script.\n")) return 0;
  if (!EventItemDescriptorFromTokens(list, subject)) {
    ScriptError(clause->missing);
    return 0;
  }
  // Only a named item can be flagged, since a mask is negative and stands for no single item. An
  // item that does not exist yet at this moment is not marked.
  if (clause->keyword == kw::kHit && *subject >= 0) {
    // Hits on it are reported even if it has no health.
    if (Item* item = ItemFromUid(ResolveScriptItem(*subject, 0))) item->State |= kStateHitReported;
  }
  // For a clause that takes no BY, the word is left at the cursor and the next round rejects it as
  // unexpected.
  if (clause->by && CursorIs(kw::kBy)) {
    if (!RequireNextToken("Unexpected end of script.\n")) return 0;
    if (!EventItemDescriptorFromTokens(list, secondId)) {
      ScriptError(clause->missingBy);
      return 0;
    }
  }
  return 1;
}

// Succeeds with the cursor still on TESTVAR, THEN or BUTNOT, or on a token that is neither a name
// nor a reserved word, so the caller can see what ended the list. On failure the clauses added so
// far remain in the compound.
int MultipleEventsFromTokens(TokenList* list, Compound* compound) {
  for (;;) {
    const ScriptToken* t = CursorToken();
    if (!t) {
      ScriptError("Unexpected end of script.\n");
      return 0;
    }
    if (t->type == kTokenReserved &&
        (t->value == kw::kTestvar || t->value == kw::kThen || t->value == kw::kButnot))
      return 1;
    if (t->type != kTokenString && t->type != kTokenReserved) return 1;
    int32_t type = 0, subject = 0, second = 0;
    if (!EventFromTokens(list, &type, &subject, &second)) return 0;
    // Fails when memory runs out or the clause array reaches its limit.
    if (!CompoundAddClause(compound, type, subject, second)) return 0;
  }
}

// Accepts an item name, ME, or LASTCREATED with an optional colour in front. For a name the colour
// is left untouched; otherwise it is an army slot from 0 to 3, or 4 for none.
int OrderItemDescriptorFromTokens(TokenList*, int32_t* generic, int32_t* nameIndex,
                                  int32_t* colour) {
  const ScriptToken* t = CursorToken();
  if (t && t->type == kTokenString) {
    int32_t index = ItemNameIndex(t);
    if (index < 0) return 0;
    *nameIndex = index;
    *generic = 0;
    ++ScriptState.cursor;
    return 1;
  }
  *nameIndex = kDescriptorMaskBase;
  // Without a colour word the colour is none rather than whatever the
  // caller's field held.
  *colour = 4;
  if (t && t->type == kTokenReserved) {
    int32_t colourIndex = -1;
    switch (t->value) {
      case kw::kGreen: colourIndex = 0; break;
      case kw::kTan: colourIndex = 1; break;
      case kw::kBlue: colourIndex = 2; break;
      case kw::kGrey: colourIndex = 3; break;
      default: break;
    }
    if (colourIndex >= 0) {
      *colour = colourIndex;
      ++ScriptState.cursor;
      t = CursorToken();
    }
    // ME already means one particular item, so a colour in front of it is refused, while "green
    // lastcreated" passes with colour 0.
    if (t && t->type == kTokenReserved &&
        ((t->value == kw::kMe && colourIndex < 0) || t->value == kw::kLastcreated)) {
      *nameIndex = t->value == kw::kMe ? kNameIndexMe : kNameIndexLastCreated;
      *generic = 0;
      ++ScriptState.cursor;
      return 1;
    }
  }
  // A colour alone also ends here, with the cursor already past it.
  ScriptMessage("Line [%4d]: Unknown item descriptor for ORDER or SETAIMODE event\n",
                ScriptState.currentLine);
  return 0;
}

// The type is a range's first number plus the word's position: bazooka is 2 + 2 = 4 and sniper 25
// + 5 = 30. Inserting a word therefore shifts those after it. Types between the ranges, such as 71
// and 85, have no word.
int32_t KeywordToObjectType(int32_t keywordId) {
  struct Range {
    int32_t firstType;
    const char* const* words;
    int count;
  };
  static const char* const k2[] = {"grenade",   "flamer",    "bazooka",  "mortar",    "largecannon",
                                   "mediummg",  "heavymg",   "rifle",    "autorifle", "mine",
                                   "explosive", "detonator", "lure",     "flag",      "greenflag",
                                   "tanflag",   "blueflag",  "greyflag", "sweeper",   "towerrifle",
                                   "medkit",    "medpack",   "airstrike"};
  static const char* const k25[] = {
      "paratroopers",  "recon",        "note",         "flak",          "vulcan",
      "sniper",        "vehiclearmor", "vehicleammo",  "vehiclenitro",  "camouflage",
      "disguisegreen", "disguisetan",  "disguiseblue", "disguisegrey",  "magnifying",
      "aerosol",       "wrench",       "m80",          "zombiehands",   "lightlaser",
      "mediumlaser",   "heavylaser",   "plasmacannon", "deathray",      "roachbite",
      "freezemortar",  "freezelaser",  "napalmmortar", "lasergatling",  "wormspit",
      "spiderbite",    "superlaser",   "bossmortar",   "napalmgrenade", "longfreezemortar",
      "glue",          "baseball",     "flyswatter",   "spacebeamers",  "napalmairstrike",
      "electricshock", "adrenaline",   "raid",         "forcefield",    "hammermine",
      "gustfall"};
  static const char* const k72[] = {"forwardgun",   "fullarmor",  "partialarmor", "armorboost",
                                    "sidegun",      "airmissile", "swarmmissile", "mirvmissile",
                                    "radarmissile", "bomb",       "clusterbomb",  "napalmbomb",
                                    "ecmchaff"};
  static const char* const k86[] = {
      "thrownfirecracker", "food",         "greenpaintbomb", "gumwad",  "smokecloud",
      "torpedo",           "depthcharge",  "sonarbuoy",      "wingmen", "plasticexplosive",
      "insecticide",       "groundmissile"};
  static const char* const k101[] = {"airblastmissile", "weaponupgrade", "whisperblades",
                                     "matches"};
  static const char* const k106[] = {"submissile",   "flyspit", "blackgostone",
                                     "whitegostone", "airmine", "heatray"};
  static const char* const k115[] = {"wextra03", "stingermissile"};
  // The counts are written by hand and must match the arrays, or the search would miss words or
  // run past the end.
  static const Range kRanges[] = {{2, k2, 23},    {25, k25, 46},  {72, k72, 13}, {86, k86, 12},
                                  {101, k101, 4}, {106, k106, 6}, {115, k115, 2}};
  const char* text = KeywordText(keywordId);
  if (keywordId <= kLastControlCharId || !*text) return kInvalidWeaponType;
  // Compares the spelling, not keyword ids, so the tables do not depend on how ids are numbered.
  for (const Range& r : kRanges)
    for (int i = 0; i < r.count; ++i)
      if (std::string_view(r.words[i]) == text) return r.firstType + i;
  return kInvalidWeaponType;
}

// For use while parsing: the weapon's data is loaded before an action needs it. An invalid type is
// passed back without loading, and the caller reports it.
int32_t KeywordToObjectTypePreload(int32_t keywordId) {
  const int32_t type = KeywordToObjectType(keywordId);
  if (type != kInvalidWeaponType) WeaponTypePreload(type);
  return type;
}
