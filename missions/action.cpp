/*
 * Turns the tokens of one script action into a ThingToDo, and converts such records to and from a
 * fixed little-endian layout. ThingToDoFromTokens maps the keyword to a code, steps past it and
 * hands over to the parser of the family that claims the code. The readers for numbers, names,
 * colours and places share the cursor in ScriptState: each looks at the token under it and moves
 * on once the token is accepted. Failure is a result of 0 or -1, usually with a ScriptError unless
 * the caller asked for quiet.
 */
#include "missions/action.h"

#include <cstring>

#include "missions/creation.h"
#include "missions/presentation.h"
#include "missions/unitactions.h"
#include "missions/cargoactions.h"
#include "missions/mapactions.h"
#include "missions/moveactions.h"
#include "missions/variables.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "missions/tokenizer.h"
#include "shell/army.h"
#include "shell/endian.h"
#include "shell/memory.h"

namespace {

// Keywords may share a code: activateregion and inactivateregion both give 53, which is why the
// map parser is handed the keyword id as well. A code of -1 sends the action to
// TriggerActionFromTokens instead of a family parser.
struct KeywordCode {
  const char* keyword;
  int32_t code;
};

// Action keywords and their codes; order, setitemflag and setglobalflag take
// their final code from the word that follows.
const KeywordCode kActionKeywords[] = {
    {"showmessage", 1},
    {"showbitmap", 2},
    {"showbitmapnopause", 3},
    {"showfailure", 4},
    {"showpda", 5},
    {"playsound", 6},
    {"playitemsound", 7},
    {"addsoundorigin", 8},
    {"subsoundorigin", 9},
    {"setsoundradius", 10},
    {"setsoundvolume", 11},
    {"playmusic", 12},
    {"playtalkinghead", 13},
    {"stoptalkinghead", 14},
    {"tracevar", 15},
    {"heal", 16},
    {"beam", 17},
    {"setmaxhealth", 18},
    {"damage", 19},
    {"createexplosion", 20},
    {"createvehicle", 21},
    {"createcopter", 22},
    {"setforce", 23},
    {"createpowerup", 24},
    {"createinsect", 25},
    {"deploy", 26},
    {"undeploy", 27},
    {"resurrect", 28},
    {"ally", 29},
    {"unally", 30},
    {"setforcecolor", 31},
    {"order", 32},
    {"suspendai", 36},
    {"reviveai", 37},
    {"setcamerafocus", 38},
    {"restorecamerafocus", 39},
    {"moveitem", 40},
    {"setfacing", 41},
    {"setgunfacing", 42},
    {"addvar", 43},
    {"mulvar", 44},
    {"divvar", 45},
    {"absvar", 46},
    {"sqrtvar", 47},
    {"sinvar", 48},
    {"cosvar", 49},
    {"setvar", 50},
    {"setobjbmp", 51},
    {"setobjstate", 52},
    {"activateregion", 53},
    {"inactivateregion", 53},
    {"hidearea", 54},
    {"unhidearea", 54},
    {"setbriefing", 55},
    {"setbriefvo", 56},
    {"setstratmap", 57},
    {"setaimode", 58},
    {"setaipose", 59},
    {"setspeed", 60},
    {"setnpc", 61},
    {"setm80", 62},
    {"setzombie", 63},
    {"setscientist", 64},
    {"makesmoke", 65},
    {"makeflame", 66},
    {"setitemflag", 67},
    {"setitemowner", 71},
    {"addexp", 72},
    {"fireweapon", 73},
    {"unitfire", 74},
    {"dropitem", 75},
    {"setuilock", 76},
    {"setdamagepad", 77},
    {"createunit", 78},
    {"setunitgroup", 79},
    {"setsquadleader", 80},
    {"entervehicle", 81},
    {"exitvehicle", 82},
    {"exitvehicleall", 83},
    {"setairmap", 84},
    {"setairvariance", 85},
    {"land", 86},
    {"trace", 87},
    {"addscoresymbol", 88},
    {"removescoresymbol", 89},
    {"clearscoresymbols", 90},
    {"ignoretarget", 91},
    {"setstep", 92},
    {"setmissionobjective", 94},
    {"removemissionobjective", 95},
    {"dowinch", 96},
    {"createballoon", 97},
    {"carry", 98},
    {"setitemtarget", 99},
    {"setlocationtarget", 100},
    {"pickupitem", 102},
    {"selectinventoryitem", 103},
    {"currentdebugitem", 104},
    {"setglobalflag", 105},
    {"createwinchable", 106},
    {"makegomove", 107},
    {"setbeacon", 109},
    {"startheatwave", 110},
    {"stopheatwave", 111},
    {"createobject", 112},
    {"setvelocity", 113},
    {"setmissioninfo", 114},
    {"savegame", 115},
    {"radarguards", 116},
    {"stopusersave", 117},
    {"trigger", -1},
    {"triggerdelay", -1},
};

// Action codes by keyword id, built once from the keyword texts.
struct CodeTable {
  // Zero stands for "not an action", so an id without an entry needs no separate marker.
  int32_t codes[512] = {};
  CodeTable() {
    for (const KeywordCode& k : kActionKeywords) {
      int32_t id = FindKeyword(k.keyword);
      // An id outside 1..511 is skipped without notice. If keyword ids grow past that, enlarge the
      // array and change the same bound in ActionCodeOfKeyword.
      if (id > 0 && id < 512) codes[id] = k.code;
    }
  }
};

// Built on the first call, so the keyword lookups do not run during static initialisation.
const CodeTable& Codes() {
  static const CodeTable table;
  return table;
}

// Field offsets of the saved record.
struct Field32 {
  // The offset is a byte position in the saved record, independent of how the struct lies in
  // memory. The same tables drive writing and reading, so an entry added here is handled in both
  // directions. Changing an offset makes records already saved read back wrongly.
  size_t offset;
  int32_t ThingToDo::*field;
};
const Field32 kFields32[] = {
    {0, &ThingToDo::eventId},   {4, &ThingToDo::eventType}, {8, &ThingToDo::delayMs},
    {20, &ThingToDo::code},     {24, &ThingToDo::arg1},     {28, &ThingToDo::arg2},
    {40, &ThingToDo::relative}, {44, &ThingToDo::varX},     {48, &ThingToDo::varY},
    {52, &ThingToDo::varZ},     {56, &ThingToDo::varType},  {64, &ThingToDo::objectType},
    {68, &ThingToDo::value},    {72, &ThingToDo::value2},   {76, &ThingToDo::army},
    {80, &ThingToDo::kind},
};
struct Field16 {
  size_t offset;
  int16_t ThingToDo::*field;
};
const Field16 kFields16[] = {
    {32, &ThingToDo::x},           {34, &ThingToDo::y},         {36, &ThingToDo::z},
    {84, &ThingToDo::facing},      {86, &ThingToDo::decayMode}, {88, &ThingToDo::decayRate},
    {90, &ThingToDo::maxDistance}, {92, &ThingToDo::other},     {94, &ThingToDo::period},
};
// Holds only a 1 or 0 for whether a text exists; the characters are not part of the record.
constexpr size_t kTextOffset = 60;
constexpr size_t kAngleOffset = 96;

bool IsCoordinateStart(const ScriptToken* t) {
  return t->type == kTokenInteger || (t->type == kTokenReserved && t->value == kw::kRefvar);
}

// One coordinate: an integer, or refvar and a declared variable.
int CoordinateFromTokens(int16_t* value, int32_t* variable) {
  // The token is used without a null test, so callers must have made sure that one is there;
  // LocationFromTokens does so with RequireNextToken before each coordinate.
  ScriptToken* t = CursorToken();
  if (t->type == kTokenInteger) {
    *value = static_cast<int16_t>(GetTokenInteger());
    // A comma or closing bracket has to follow a coordinate, so the end of the tokens is already
    // an error here.
    return RequireNextToken();
  }
  if (!IsCoordinateStart(t)) {
    ScriptError("expected token of type Integer or keyword 'RefVar'");
    return 0;
  }
  if (!RequireNextToken()) return 0;
  t = CursorToken();
  // The variable must already be declared; unlike ItemNameFromTokens, this lookup does not add an
  // unknown name.
  int32_t index = t->type == kTokenString ? FindNameTableName(TokenText(t)) : -1;
  const NameTableEntry* entry = NameTableAt(index);
  if (!entry || entry->kind != kNameVariable) {
    ScriptError("expected variable name but variable not declared");
    return 0;
  }
  *variable = index;
  // What was stored is the variable's name table index, not its current value, and the literal
  // coordinate is left as it was.
  return RequireNextToken();
}

}  // namespace

void ThingToDoWrite(const ThingToDo& action, uint8_t out[kThingToDoSize]) {
  // Bytes that no field covers, such as 12..19 and 38..39, are thereby written as zero, and equal
  // actions give equal records.
  std::memset(out, 0, kThingToDoSize);
  for (const Field32& f : kFields32)
    WriteLe32(out + f.offset, static_cast<uint32_t>(action.*f.field));
  for (const Field16& f : kFields16)
    WriteLe16(out + f.offset, static_cast<uint16_t>(action.*f.field));
  WriteLe32(out + kTextOffset, action.text ? 1u : 0u);
  out[kAngleOffset] = action.angle;
}

// The record is reset first, which drops its text pointer without freeing it, so a caller reusing
// a record must call FreeThingToDo beforehand. Afterwards text is null, and hasText tells the
// caller whether one has to be supplied.
void ThingToDoRead(const uint8_t in[kThingToDoSize], ThingToDo* action, int* hasText) {
  *action = ThingToDo{};
  for (const Field32& f : kFields32)
    action->*f.field = static_cast<int32_t>(ReadLe32(in + f.offset));
  // The cast back to a signed type restores negative values: -1 is stored as 0xFFFF and returns as
  // -1.
  for (const Field16& f : kFields16)
    action->*f.field = static_cast<int16_t>(ReadLe16(in + f.offset));
  *hasText = ReadLe32(in + kTextOffset) != 0;
  action->angle = in[kAngleOffset];
}

// ThingToDoFromTokens also calls this for actions that never set a text. Clearing the pointer
// keeps the record from referring to released memory.
void FreeThingToDo(ThingToDo* action) {
  TrackedFree(action->text);
  action->text = nullptr;
}

// Gives 0 for an id that is no action and -1 for the two trigger keywords, so callers must treat
// zero and negative results differently.
int32_t ActionCodeOfKeyword(int32_t keywordId) {
  return keywordId > 0 && keywordId < 512 ? Codes().codes[keywordId] : 0;
}

// A cursor past the last token is a normal state that yields null, and the readers use it to
// detect the end of the script. The pointer refers into the token list and must not be freed by
// the caller.
ScriptToken* CursorToken() {
  TokenList* list = ScriptState.tokens;
  if (!list || ScriptState.cursor < 0 || ScriptState.cursor >= list->count) return nullptr;
  return &list->tokens[ScriptState.cursor];
}

// For places where the script must go on. The cursor stays advanced on failure too; readers whose
// token may be the last one increment the cursor directly instead.
int RequireNextToken(const char* message) {
  ++ScriptState.cursor;
  if (CursorToken()) return 1;
  ScriptError(message);
  return 0;
}

// Never returns null, so the result can go straight into a name lookup.
const char* TokenText(const ScriptToken* token) { return token && token->text ? token->text : ""; }

// The type is tested as well because the value alone is ambiguous: an integer token 5 would
// otherwise match the keyword with id 5.
int CursorIs(int32_t keywordId) {
  const ScriptToken* t = CursorToken();
  return t && (t->type == kTokenReserved || t->type == kTokenControl) && t->value == keywordId;
}

// A nonzero stored takes the value kept in the token; otherwise GetTokenInteger works it out.
int IntegerFromTokens(int32_t* out, int stored) {
  const ScriptToken* t = CursorToken();
  if (!t) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  if (t->type != kTokenInteger) {
    ScriptError("expected token of different type ");
    return 0;
  }
  *out = stored ? t->value : GetTokenInteger();
  // GetTokenInteger takes no argument and works on the token under the cursor, so the step has to
  // come after it.
  ++ScriptState.cursor;
  return 1;
}

// A missing or different token is no error: the output stays untouched, so a default set by the
// caller stands, and the cursor does not move.
int OptionalIntegerFromTokens(int32_t* out) {
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenInteger) return 0;
  *out = GetTokenInteger();
  ++ScriptState.cursor;
  return 1;
}

// Compares keyword ids, not spelling, and returns the value paired with the matching word. Since
// -1 reports no match, no word should carry that value. On failure the cursor stays, and a null
// error makes this a silent probe, so a caller can try another form at the same token.
int32_t WordFromTokensN(const ActionWord* words, size_t count, const char* error) {
  const ScriptToken* t = CursorToken();
  if (t && t->type == kTokenReserved)
    for (size_t i = 0; i < count; ++i)
      if (FindKeyword(words[i].word) == t->value) {
        ++ScriptState.cursor;
        return words[i].value;
      }
  if (error) ScriptError(t ? error : "Unexpected end of script.");
  return -1;
}

// The copy belongs to the caller, and once stored in an action it is released by FreeThingToDo. A
// text of exactly kActionTextMax characters is still accepted. Null can also mean that there was
// nothing to copy, and then no error is raised here.
char* CopyActionText() {
  char* text = CopyTokenText();
  if (text && std::strlen(text) > kActionTextMax) {
    TrackedFree(text);
    ScriptError("text longer than 255 characters");
    return nullptr;
  }
  return text;
}

// Yields either one of the fixed kNameIndex values for a reserved word or an index into the name
// table. The list argument is unused, as the tokens come from ScriptState.
int ItemNameFromTokens(TokenList*, int32_t* nameIndex, int quiet) {
  ScriptToken* t = CursorToken();
  if (!t) {
    if (!quiet) ScriptError("Unexpected end of script.");
    return 0;
  }
  if (t->type == kTokenReserved) {
    switch (t->value) {
      case kw::kGreen: *nameIndex = kNameIndexGreen; break;
      case kw::kTan: *nameIndex = kNameIndexTan; break;
      case kw::kBlue: *nameIndex = kNameIndexBlue; break;
      case kw::kGrey: *nameIndex = kNameIndexGrey; break;
      case kw::kMe: *nameIndex = kNameIndexMe; break;
      case kw::kLastcreated: *nameIndex = kNameIndexLastCreated; break;
      default:
        if (!quiet) ScriptError("Unexpected reserved word");
        return 0;
    }
    ++ScriptState.cursor;
    return 1;
  }
  if (t->type != kTokenString) {
    if (!quiet) ScriptError("expected token of different type ");
    return 0;
  }
  int32_t index = FindNameTableName(TokenText(t));
  if (index < 0) {
    // An unknown name is declared as an item on first mention, so a script can refer to an item
    // before anything else defines it. This happens with quiet set too, so even a trial parse can
    // add to the table.
    index = AddNameTableName(TokenText(t), kNameItem, 0);
    if (index < 0) return 0;
  } else if (NameTable.entries[index].kind != kNameItem &&
             NameTable.entries[index].kind != kNameVariable) {
    // Variables pass as well as items; a name of another kind, such as a pad, is refused.
    if (!quiet) ScriptError("Name already used for another type.");
    return 0;
  }
  *nameIndex = index;
  ++ScriptState.cursor;
  return 1;
}

// Both accepted forms return 1 but write only one of the two outputs. A caller has to preset
// varIndex to a value that is no index to tell a variable from a literal.
int IntOrVarFromTokens(TokenList*, int32_t* value, int32_t* varIndex, int quiet) {
  ScriptToken* t = CursorToken();
  if (t && t->type == kTokenInteger) {
    *value = GetTokenInteger();
    ++ScriptState.cursor;
    return 1;
  }
  if (t && t->type == kTokenString) {
    int32_t index = FindNameTableName(TokenText(t));
    const NameTableEntry* entry = NameTableAt(index);
    if (entry && entry->kind == kNameVariable) {
      *varIndex = index;
      ++ScriptState.cursor;
      return 1;
    }
    if (!quiet) ScriptError("expected integer or variable name but variable  not declared");
    return 0;
  }
  if (!quiet) ScriptError("expected integer or variable name but found other token type");
  return 0;
}

// Returns an army slot, not a colour number: if the tan army sits in slot 0, "tan" gives 0. The
// word "none" gives 4.
int32_t ArmyColorFromTokens(TokenList*, int quiet) {
  const ScriptToken* t = CursorToken();
  int32_t slot = -1;
  if (t && t->type == kTokenReserved) {
    switch (t->value) {
      case kw::kGreen: slot = FindArmyByColor(0); break;
      case kw::kTan: slot = FindArmyByColor(1); break;
      case kw::kBlue: slot = FindArmyByColor(2); break;
      case kw::kGrey: slot = FindArmyByColor(3); break;
      case kw::kNone: slot = 4; break;
      default: break;
    }
  }
  // A colour whose lookup comes back negative ends here just like a wrong word, with the cursor
  // left in place.
  if (slot < 0) {
    if (!quiet) ScriptError("Expected Army Color '");
    return -1;
  }
  ++ScriptState.cursor;
  return slot;
}

// Coloured flags take 0..3 and nodes 5..8, both in the order green, tan, blue, grey, so a node is
// its colour plus 5: blue is 2 as a flag and 7 as a node. The plain flag sits between them at 4.
int32_t SymbolTypeFromTokens(TokenList*) {
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) {
    ScriptError("expected token of different type ");
    return -1;
  }
  int32_t type = -1;
  switch (t->value) {
    case kw::kFlag: type = 4; break;
    case kw::kGreenflag: type = 0; break;
    case kw::kTanflag: type = 1; break;
    case kw::kBlueflag: type = 2; break;
    case kw::kGreyflag: type = 3; break;
    case kw::kGreennode: type = 5; break;
    case kw::kTannode: type = 6; break;
    case kw::kBluenode: type = 7; break;
    case kw::kGreynode: type = 8; break;
    case kw::kIt: type = 9; break;
    case kw::kKing: type = 10; break;
    default: ScriptError("Expected symbol type"); return -1;
  }
  ++ScriptState.cursor;
  return type;
}

// These are fixed colour numbers, unlike the slots of ArmyColorFromTokens: blue is 2 whichever
// slot the blue army holds.
int32_t TransTableColorFromTokens(TokenList*) {
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) {
    ScriptError("expected token of different type ");
    return -1;
  }
  int32_t colour = -1;
  switch (t->value) {
    case kw::kGreen: colour = 0; break;
    case kw::kTan: colour = 1; break;
    case kw::kBlue: colour = 2; break;
    case kw::kGrey: colour = 3; break;
    case kw::kRed: colour = 4; break;
    case kw::kBlack: colour = 5; break;
    default: ScriptError("Expected Transtable Color "); return -1;
  }
  ++ScriptState.cursor;
  return colour;
}

// Takes a pad name, an item name or coordinates with an optional z. For example, "+(10, 20)" sets
// relative to 1, x to 10, y to 20 and z to 0. Quiet covers only the first token and the item name;
// errors inside the brackets are always reported. The variable fields are not reset here, so the
// record should arrive cleared.
int LocationFromTokens(TokenList* list, ThingToDo* action, int quiet) {
  action->relative = 0;
  ScriptToken* t = CursorToken();
  if (!t) {
    if (!quiet) ScriptError("Unexpected end of script.");
    return 0;
  }
  if (t->type == kTokenString) {
    // Pads are tried first because ItemNameFromTokens would reject a pad's name as used for
    // another type.
    const NameTableEntry* entry = NameTableAt(FindNameTableName(TokenText(t)));
    if (entry && entry->kind == kNamePad) {
      uint32_t centre = PadAreaCentre(entry->value);
      // The centre is packed with x in the low half and y in the high half: 0x00C80064 gives x 100
      // and y 200.
      action->x = static_cast<int16_t>(centre & 0xFFFF);
      action->y = static_cast<int16_t>(centre >> 16);
      action->z = 0;
      ++ScriptState.cursor;
      return 1;
    }
  }
  // Only the name index is recorded, in arg2; x, y and z keep their values.
  if (t->type != kTokenControl) return ItemNameFromTokens(list, &action->arg2, quiet);
  if (t->value == kw::kPlus) {
    action->relative = 1;
    if (!RequireNextToken()) return 0;  // the "(" that follows is not examined
  } else if (t->value != kw::kLParen) {
    return 0;
  }
  if (!RequireNextToken()) return 0;
  if (!CoordinateFromTokens(&action->x, &action->varX)) return 0;
  if (!CursorIs(kw::kComma)) {
    ScriptError("Comma expected in coordinates");
    return 0;
  }
  if (!RequireNextToken()) return 0;
  if (!CoordinateFromTokens(&action->y, &action->varY)) return 0;
  // Stands when only two coordinates are given, and is overwritten below when a third follows.
  action->z = 0;
  if (CursorIs(kw::kRParen)) {
    // Steps without requiring another token, as a location may be the last thing in the script.
    ++ScriptState.cursor;
    return 1;
  }
  if (!RequireNextToken()) return 0;  // the "," before z is not examined
  if (!CoordinateFromTokens(&action->z, &action->varZ)) return 0;
  if (!CursorIs(kw::kRParen)) {
    ScriptError("Close parens expected in coordinates");
    return 0;
  }
  ++ScriptState.cursor;
  return 1;
}

namespace {

// Only unit and presentation actions are asked. An action of another family that takes no argument
// would be refused at the end of a script unless it is added here.
bool ActionMayEndScript(int32_t code) {
  if (IsUnitAction(code)) return UnitActionMayEndScript(code);
  return code > 0 && IsPresentationAction(code) && PresentationActionMayEndScript(code);
}

}  // namespace

// On success the cursor is past the action. If it is not on an action keyword, the result is 0
// with no message and the cursor unmoved, so the caller can try something else there.
int ThingToDoFromTokens(TokenList* list, ThingToDo* out) {
  *out = ThingToDo{};
  out->eventId = kNoTriggerEvent;
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) return 0;
  const int32_t keyword = t->value;
  const int32_t code = ActionCodeOfKeyword(keyword);
  if (code == 0) return 0;
  // These two are complete with the keyword alone, so they return before the check for a following
  // token.
  if (keyword == kw::kRestorecamerafocus || keyword == kw::kStoptalkinghead) {
    out->code = code;
    ++ScriptState.cursor;
    return 1;
  }
  // An action that takes no argument may close the script; the parsers of
  // the others expect a token under the cursor.
  ++ScriptState.cursor;
  if (!CursorToken() && !ActionMayEndScript(code)) {
    ScriptError("Unexpected end of script.");
    return 0;
  }
  int ok;
  if (code < 0) {
    // The code in the record is still zero at this point; the table's -1 is not stored.
    ok = TriggerActionFromTokens(list, keyword, out);
  } else {
    // Set before the family parser runs, so that a parser whose final code depends on the next
    // word can replace it.
    out->code = code;
    // The first family to claim the code wins, so the order matters if two ranges ever overlap.
    // ParseMoveAction has no test of its own and receives every code left over, including a new
    // one that no family claims.
    if (IsVariableAction(code))
      ok = ParseVariableAction(list, out);
    else if (IsPresentationAction(code))
      ok = ParsePresentationAction(list, keyword, out);
    else if (IsCreationAction(code))
      ok = ParseCreationAction(list, keyword, out);
    else if (IsUnitAction(code))
      ok = ParseUnitAction(list, keyword, out);
    else if (IsCargoAction(code))
      ok = ParseCargoAction(list, keyword, out);
    else if (IsMapAction(code))
      ok = ParseMapAction(list, keyword, out);
    else
      ok = ParseMoveAction(list, keyword, out);
  }
  // A parser can fail after it has copied a text, so the text is released here and a caller that
  // gets 0 has nothing to free.
  if (!ok) FreeThingToDo(out);
  return ok;
}
