/*
 * Parses and runs the script actions that show, play or announce something, along with a few game
 * settings. ParsePresentationAction reads an action's arguments at the shared script cursor into a
 * ThingToDo, and ExecutePresentationAction later acts on those same fields when the action runs.
 * The meaning of value, value2, kind, arg1 and varZ depends on the action code, so the parse case
 * and the run case of a code must agree. Locations and items are resolved at run time, with the
 * uid of the triggering event.
 */
#include "missions/presentation.h"

#include <cstdio>
#include <cstring>

#include "boardgame/go.h"
#include "missions/action.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/pad.h"
#include "missions/tokenizer.h"
#include "missions/variables.h"
#include "net/comm.h"
#include "shell/armyeffects.h"
#include "shell/audio.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/music.h"
#include "shell/savegame.h"
#include "shell/sprite.h"
#include "ui/dashboard.h"
#include "net/scorebox.h"
#include "ui/uiscreen_vorn.h"
#include "world/item.h"

// The frames draw, dismiss and free the centred picture: the script's
// picture is that one, so it has a single owner.
Sprite*& ScriptPicture = GameInfo.CentredPicture;
// Filled by the kSetMissionInfo action; a longer text is cut to 255 characters and the terminator.
char MissionInfoName[256] = {};

namespace {

// These are the values of ThingToDo::code. A new one must be added to IsPresentationAction and to
// both the parse and the run switch, since each lists the codes itself.
enum : int32_t {
  kShowMessage = 1,
  kShowBitmap = 2,
  kShowBitmapNoPause = 3,
  kShowFailure = 4,
  kShowPda = 5,
  kPlaySound = 6,
  kPlayItemSound = 7,
  kAddSoundOrigin = 8,
  kSubSoundOrigin = 9,
  kSetSoundRadius = 10,
  kSetSoundVolume = 11,
  kPlayMusic = 12,
  kPlayTalkingHead = 13,
  kStopTalkingHead = 14,
  kTraceVar = 15,
  kSetBriefing = 55,
  kSetBriefVo = 56,
  kSetStratMap = 57,
  kSetUiLock = 76,
  kTrace = 87,
  kAddScoreSymbol = 88,
  kRemoveScoreSymbol = 89,
  kClearScoreSymbols = 90,
  kSetObjective = 94,
  kRemoveObjective = 95,
  kCurrentDebugItem = 104,
  kSetGlobalFlag = 105,
  kMakeGoMove = 107,
  kStartHeatWave = 110,
  kStopHeatWave = 111,
  kSetMissionInfo = 114,
  kSaveGame = 115,
  kStopUserSave = 117,
};

// Valid channels are therefore 0 to 16.
constexpr int kScriptSoundChannels = 17;

// Accepts null, so callers can pass CursorToken() at the end of the script.
bool IsColourWord(const ScriptToken* t) {
  return t && t->type == kTokenReserved &&
         (t->value == kw::kGreen || t->value == kw::kTan || t->value == kw::kBlue || t->value == kw::kGrey);
}

bool IsInteger(const ScriptToken* t) { return t && t->type == kTokenInteger; }

// The String argument every action of this family starts with.
int TextFromTokens(ThingToDo* a) {
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  // The action gets its own copy of the text. The cursor moves on after the copy has succeeded.
  a->text = CopyActionText();
  if (!a->text) return 0;
  ++ScriptState.cursor;
  return 1;
}

// An integer that may be left out.
void OptionalInteger(int32_t* value) {
  // A missing integer leaves the value as the caller set it, so defaults have to be stored before
  // the call.
  if (IsInteger(CursorToken())) {
    *value = GetTokenInteger();
    ++ScriptState.cursor;
  }
}

// An optional location, tried quietly; the cursor comes back when it is
// not one.
void OptionalLocation(TokenList* list, ThingToDo* a) {
  // LocationFromTokens may have moved the cursor and filled some fields before it failed, so both
  // are put back; otherwise the next argument would be read from the wrong token.
  const int32_t start = ScriptState.cursor;
  if (!CursorToken() || LocationFromTokens(list, a, 1)) return;
  ScriptState.cursor = start;
  a->x = a->y = a->z = 0;
  a->varX = a->varY = a->varZ = 0;
  a->arg2 = 0;
  a->relative = 0;
}

// Takes an optional "me", the text, then up to two colour words.
int ParseShowMessage(ThingToDo* a) {
  if (CursorIs(kw::kMe)) {
    a->arg1 = 1;
    if (!RequireNextToken()) return 0;
  }
  if (!TextFromTokens(a)) return 0;
  // The value 4 lies outside the armies 0 to 3 and marks a colour that was not given; ShowMessage
  // tests for that range.
  a->army = 4;
  a->other = 4;
  if (IsColourWord(CursorToken())) a->army = ArmyColorFromTokens(ScriptState.tokens, 1);
  if (IsColourWord(CursorToken())) a->other = static_cast<int16_t>(ArmyColorFromTokens(ScriptState.tokens, 1));
  return 1;
}

int ParseTraceVar(ThingToDo* a) {
  const ScriptToken* t = CursorToken();
  if (t->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  const int32_t index = FindNameTableName(TokenText(t));
  // Pads are accepted as well as variables. The name index is stored rather than the value, so the
  // trace shows the value at the time the action runs.
  const NameTableEntry* entry = NameTableAt(index);
  if (!entry || (entry->kind != kNameVariable && entry->kind != kNamePad)) {
    ScriptError("expected variable name in TRACEVAR but variable not declared");
    return 0;
  }
  a->varX = index;
  ++ScriptState.cursor;
  return 1;
}

int ParseObjective(TokenList* list, ThingToDo* a) {
  if (!LocationFromTokens(list, a, 1)) return 0;
  // Without a colour word the objective belongs to the local army; a negative slot from the colour
  // lookup keeps that default.
  a->army = LocalArmy;
  if (IsColourWord(CursorToken()) || CursorIs(kw::kNone)) {
    const int32_t slot = ArmyColorFromTokens(list, 1);
    if (slot >= 0) a->army = slot;
  }
  return 1;
}

// The player who holds an army in a network game; "" when none.
const char* PlayerOfArmy(int32_t army) {
  if (!gpComm || army < 0 || army >= 4) return "";
  return gpComm->players[army].name;
}

// Names are added in network games alone. With players P1 and P2 and the text "beats", two colours
// give "P1 beats P2." and one colour gives "P1 beats"; without a first colour the text stands by
// itself. Longer lines are cut to the buffer.
void ShowMessage(const ThingToDo& a) {
  if (!a.text) return;
  char line[500];
  if (GameInfo.NetworkMode != 0 && a.army >= 0 && a.army < 4) {
    if (a.other >= 0 && a.other < 4)
      std::snprintf(line, sizeof line, "%s %s %s.", PlayerOfArmy(a.army), a.text, PlayerOfArmy(a.other));
    else
      std::snprintf(line, sizeof line, "%s %s", PlayerOfArmy(a.army), a.text);
  } else {
    std::snprintf(line, sizeof line, "%s", a.text);
  }
  DashMessage(line, 0);
}

void ShowPicture(const ThingToDo& a, bool pause) {
  if (!a.text) return;
  ChangeToDataDir("bitmaps");
  // The pausing form also switches the menu state and announces the pause; the other just replaces
  // the picture while the game runs on.
  if (pause) {
    GameInfo.MenuState = 30;
    GameInfo.ScreenRebuild = 1;
    SendGamePause(1, 0);
  }
  // The pointer is about to be overwritten, so the previous picture has to be freed first or it
  // would be lost.
  FreeSpritePtr(&ScriptPicture);
  ScriptPicture = LoadSpriteFromPath(a.text, 0);
}

void ShowMessageBox(const ThingToDo& a, const char* picture) {
  // Text and picture name are copied into GameInfo, so the box does not depend on the action's own
  // memory. A missing text becomes an empty one.
  std::snprintf(GameInfo.MessageBoxText, sizeof GameInfo.MessageBoxText, "%s", a.text ? a.text : "");
  std::snprintf(GameInfo.MessageBoxBitmap, sizeof GameInfo.MessageBoxBitmap, "%s", picture);
  GameInfo.MenuState = 32;
  GameInfo.ScreenRebuild = 1;
}

// A script text into a fixed field; one that does not fit is cut, so the
// field always holds a terminated string.
void SetText(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text ? text : ""); }

void TraceVar(const ThingToDo& a) {
  const NameTableEntry* entry = NameTableAt(a.varX);
  if (!entry) return;
  int32_t value = 0;
  if (entry->kind == kNamePad) {
    // A pad's entry value is its index in PadTable, and its active flag is what gets shown, such
    // as "gate=1". An index out of range shows 0, while a variable that cannot be read shows
    // nothing.
    value = entry->value >= 0 && entry->value < kPadTableSize ? PadTable[entry->value].active : 0;
  } else if (!GetVarValue(a.varX, &value)) {
    return;
  }
  char line[500];
  std::snprintf(line, sizeof line, "%s=%d", entry->name, value);
  DashMessage(line, 0);
}

void Objective(const ThingToDo& a, uint32_t eventUid) {
  // Markers belong to the local player's radar, so objectives for other armies are dropped here.
  if (a.army != LocalArmy) return;
  const bool add = a.code == kSetObjective;
  // An x of 1 or more is a fixed map point; otherwise the marker is tied to the item that arg2
  // resolves to. Adding and removing take the same path, so a removal has to name its target in
  // the same way.
  if (a.x >= 1) {
    if (add) RadarAddMarker(a.x, a.y, nullptr);
    else RadarRemoveMarker(a.x, a.y, nullptr);
    return;
  }
  Item* item = ResolveActionItem(a.arg2, eventUid);
  if (add) RadarAddMarker(0, 0, item);
  else RadarRemoveMarker(0, 0, item);
}

// The save a script asks for: its name plus ".sav", refused unless it fits
// the request and names a file of the save folder alone.
void RequestSave(const ThingToDo& a) {
  if (!a.text) return;
  // The name is built in a local buffer, so a refused one leaves an earlier request untouched.
  char name[sizeof PendingSaveName];
  const int length = std::snprintf(name, sizeof name, "%s.sav", a.text);
  // snprintf returns the length the full name needs, so a result as large as the buffer means it
  // was cut. For example "auto" becomes "auto.sav", 8 characters and a terminator.
  if (length < 0 || static_cast<size_t>(length) >= sizeof name || !SaveNameSafe(name)) {
    ScriptMessage("savegame: bad save name %s\n", a.text);
    return;
  }
  // This just records the request; no file is written here.
  std::memcpy(PendingSaveName, name, sizeof name);
}

bool ChannelOk(int32_t channel) { return channel >= 0 && channel < kScriptSoundChannels; }

void Sound(const ThingToDo& a, uint32_t eventUid) {
  // All the sound actions keep their channel in value, so one test covers every case below.
  if (!a.text || !ChannelOk(a.value)) return;
  switch (a.code) {
    case kPlaySound: {
      int x = 0, y = 0;
      // A location can arrive as a point, a variable or an item, so all three fields are tested.
      // With none of them set the sound is played at 0,0.
      if (a.x != 0 || a.varX != 0 || a.arg2 != 0) {
        const uint32_t point = ResolveActionPoint(a, eventUid);
        // The packed point holds x in its low half and y in its high half: 0x00180028 gives x 40
        // and y 24. The casts restore the sign of each.
        x = static_cast<int16_t>(point & 0xFFFF);
        y = static_cast<int16_t>(point >> 16);
      }
      PlaySound(a.text, a.kind, 0, x, y, a.value, a.value2, static_cast<uint32_t>(a.varZ), 0);
      break;
    }
    case kPlayItemSound: {
      // The item's uid takes the place that varZ has for a plain sound, and the position stays
      // 0,0. An item that cannot be found gives uid 0.
      const Item* item = ResolveActionItem(a.arg1, eventUid);
      PlaySound(a.text, a.kind, 0, 0, 0, a.value, a.value2, item ? item->Uid : 0, 0);
      break;
    }
    case kAddSoundOrigin: AddSoundOrigin(a.value, a.text, ResolveActionPoint(a, eventUid), a.varZ); break;
    case kSubSoundOrigin:
      SubSoundOrigin(a.value, a.text, static_cast<int16_t>(ResolveActionPoint(a, eventUid) & 0xFFFF));
      break;
    case kSetSoundRadius: SetSoundOriginRadius(a.value, a.text, ResolveActionPoint(a, eventUid), a.varZ); break;
    case kSetSoundVolume: SetChannelVolumeOffset(a.value, a.text, a.varZ); break;
    default: break;
  }
}

}  // namespace

// Codes that do nothing when run, such as kTrace, are listed too, because their arguments still
// have to be parsed.
bool IsPresentationAction(int32_t code) {
  switch (code) {
    case kShowMessage: case kShowBitmap: case kShowBitmapNoPause: case kShowFailure: case kShowPda:
    case kPlaySound: case kPlayItemSound: case kAddSoundOrigin: case kSubSoundOrigin: case kSetSoundRadius:
    case kSetSoundVolume: case kPlayMusic: case kPlayTalkingHead: case kStopTalkingHead: case kTraceVar:
    case kSetBriefing: case kSetBriefVo: case kSetStratMap: case kSetUiLock: case kTrace:
    case kAddScoreSymbol: case kRemoveScoreSymbol: case kClearScoreSymbols: case kSetObjective:
    case kRemoveObjective: case kCurrentDebugItem: case kSetGlobalFlag: case kStartHeatWave:
    case kStopHeatWave: case kSetMissionInfo: case kSaveGame: case kStopUserSave: case kMakeGoMove: return true;
    default: return false;
  }
}

// These take no argument or, for kPlayMusic, an optional one, so the script may end right after
// the keyword.
bool PresentationActionMayEndScript(int32_t code) {
  return code == kPlayMusic || code == kStopTalkingHead || code == kStopHeatWave || code == kStopUserSave ||
         code == kMakeGoMove;
}

// Expects a->code to be set and the cursor to be on the first argument; gives 1 on success and 0
// on failure.
int ParsePresentationAction(TokenList* list, int32_t, ThingToDo* a) {
  switch (a->code) {
    case kShowMessage: return ParseShowMessage(a);
    case kShowBitmap: case kShowBitmapNoPause: case kShowFailure: case kShowPda: case kSetBriefing:
    case kSetBriefVo: case kSetStratMap: case kSetMissionInfo: case kSaveGame: return TextFromTokens(a);
    case kPlaySound:
      if (!TextFromTokens(a)) return 0;
      a->value2 = 1;
      // The location is tried before the integers because a failed try zeroes varZ, which the last
      // integer may fill.
      OptionalLocation(list, a);
      // The integers are told apart by position alone: "3 2" sets value to 3 and value2 to 2 and
      // leaves the others as they were. A later one cannot be given without those before it.
      OptionalInteger(&a->value);
      OptionalInteger(&a->value2);
      OptionalInteger(&a->kind);
      OptionalInteger(&a->varZ);
      return 1;
    case kPlayItemSound:
      if (!TextFromTokens(a) || !ItemNameFromTokens(list, &a->arg1, 0)) return 0;
      a->value2 = 1;
      OptionalInteger(&a->value);
      OptionalInteger(&a->value2);
      OptionalInteger(&a->kind);
      return 1;
    case kAddSoundOrigin: case kSetSoundRadius:
      if (!TextFromTokens(a)) return 0;
      OptionalLocation(list, a);
      // The channel and the second number are required here, unlike for a plain sound.
      return IntegerFromTokens(&a->value) && IntegerFromTokens(&a->varZ);
    case kSubSoundOrigin:
      if (!TextFromTokens(a)) return 0;
      OptionalLocation(list, a);
      return IntegerFromTokens(&a->value);
    case kSetSoundVolume: return TextFromTokens(a) && IntegerFromTokens(&a->value) && IntegerFromTokens(&a->varZ);
    case kPlayMusic:
      // Without a string the text stays unset, which ExecutePresentationAction takes as a request
      // to stop the music.
      if (CursorToken() && CursorToken()->type == kTokenString) {
        if (!TextFromTokens(a)) return 0;
        OptionalInteger(&a->value);
      }
      return 1;
    case kPlayTalkingHead: case kSetUiLock: case kTrace: return IntegerFromTokens(&a->value);
    case kStopTalkingHead: case kStopHeatWave: case kStopUserSave: case kMakeGoMove: return 1;
    case kTraceVar: return ParseTraceVar(a);
    case kAddScoreSymbol: case kRemoveScoreSymbol:
      a->arg1 = ArmyColorFromTokens(list, 0);
      // A negative army or symbol means the word was not recognised and fails the action.
      if (a->arg1 < 0) return 0;
      a->arg2 = SymbolTypeFromTokens(list);
      return a->arg2 >= 0;
    case kClearScoreSymbols:
      a->arg1 = ArmyColorFromTokens(list, 0);
      return a->arg1 >= 0;
    case kSetObjective: case kRemoveObjective: return ParseObjective(list, a);
    case kCurrentDebugItem:
      // The item is optional, so a token that is neither a string nor "me" is left for the next
      // statement.
      if (CursorToken() && (CursorToken()->type == kTokenString || CursorIs(kw::kMe)))
        return ItemNameFromTokens(list, &a->arg1, 0);
      return 1;
    case kSetGlobalFlag:
      // This is the one flag word accepted; its integer is read into value, though running the
      // action does nothing with it.
      if (!CursorIs(FindKeyword("revealunitsonmap"))) {
        ScriptError("expected token of different type ");
        return 0;
      }
      return RequireNextToken() && IntegerFromTokens(&a->value);
    case kStartHeatWave:
      if (!TextFromTokens(a)) return 0;
      OptionalLocation(list, a);
      return 1;
    default: return 0;
  }
}

// Codes outside the family fall through to the default and have no effect.
void ExecutePresentationAction(const ThingToDo& a, uint32_t eventUid) {
  switch (a.code) {
    case kShowMessage: ShowMessage(a); break;
    case kShowBitmap: ShowPicture(a, true); break;
    case kShowBitmapNoPause: ShowPicture(a, false); break;
    case kShowFailure: ShowMessageBox(a, "02_016_00_failure.bmp"); break;
    case kShowPda: ShowMessageBox(a, "02_017_00_hq.bmp"); break;
    case kPlaySound: case kPlayItemSound: case kAddSoundOrigin: case kSubSoundOrigin: case kSetSoundRadius:
    case kSetSoundVolume: Sound(a, eventUid); break;
    case kPlayMusic:
      if (a.text) PlayMusic(a.text, a.value);
      else StopMusic(1);
      break;
    case kPlayTalkingHead: TalkingHeadQueue(a.value); break;
    case kStopTalkingHead: TalkingHeadStop(); break;
    case kTraceVar: TraceVar(a); break;
    case kSetBriefing: SetText(GameInfo.BriefingSound, sizeof GameInfo.BriefingSound, a.text); break;
    case kSetBriefVo: SetText(GameInfo.BriefingVoice, sizeof GameInfo.BriefingVoice, a.text); break;
    case kSetStratMap: SetText(GameInfo.StrategicMap, sizeof GameInfo.StrategicMap, a.text); break;
    case kSetMissionInfo: SetText(MissionInfoName, sizeof MissionInfoName, a.text); break;
    // Any value other than 0 locks, so the field holds plain true or false.
    case kSetUiLock: GameInfo.InputLock = a.value != 0; break;
    case kAddScoreSymbol: QueueScoreIcon(a.arg1, a.arg2); break;
    case kRemoveScoreSymbol: RemoveScoreIcon(a.arg1, a.arg2); break;
    case kClearScoreSymbols: ClearScoreIcons(a.arg1); break;
    case kSetObjective: case kRemoveObjective: Objective(a, eventUid); break;
    case kStartHeatWave:
      // The point is resolved now rather than at parse time, so a location given by an item
      // follows where that item is.
      if (a.text) StartHeatWave(a.text, ResolveActionPoint(a, eventUid));
      break;
    case kStopHeatWave: StopHeatWave(); break;
    case kSaveGame: RequestSave(a); break;
    // No action here sets this back to 0.
    case kStopUserSave: SavingDisabled = 1; break;
    case kMakeGoMove: GoComputerMove(); break;
    default: break;  // trace, currentdebugitem, setglobalflag: nothing
  }
}
