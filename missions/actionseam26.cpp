#include "missions/actionseam26.h"

#include "missions/action.h"
#include "missions/event.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "shell/army.h"
#include "ui/uiscreen_vorn.h"
#include "units/unitseam26.h"
#include "world/item.h"

namespace {

bool IsColourWord(const ScriptToken* t) {
  return t && t->type == kTokenReserved &&
         (t->value == kw::kGreen || t->value == kw::kTan || t->value == kw::kBlue ||
          t->value == kw::kGrey);
}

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

int ParseShowMessage(ThingToDo* a) {
  if (CursorIs(kw::kMe)) {
    a->arg1 = 1;
    if (!RequireNextToken()) return 0;
  }
  if (CursorToken()->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  a->text = CopyActionText();
  if (!a->text) return 0;
  ++ScriptState.cursor;
  a->army = 4;
  a->other = 4;
  if (IsColourWord(CursorToken())) a->army = ArmyColorFromTokens(ScriptState.tokens, 1);
  if (IsColourWord(CursorToken()))
    a->other = static_cast<int16_t>(ArmyColorFromTokens(ScriptState.tokens, 1));
  return 1;
}

int ParseCreateVehicle(TokenList* list, ThingToDo* a) {
  if (CursorToken()->type != kTokenString) {
    ScriptError("expected token of different type ");
    return 0;
  }
  a->text = CopyActionText();
  if (!a->text || !RequireNextToken()) return 0;
  const ScriptToken* t = CursorToken();
  a->value = t->type == kTokenReserved ? VehicleTypeOfKeyword(t->value) : -1;
  if (a->value < 0) {
    ScriptError("expected token of different type ");
    return 0;
  }
  VehicleTypeLoad(a->value);
  if (!RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  a->army = ArmyColorFromTokens(list, 0);
  return a->army >= 0;
}

// The arguments of an action whose syntax is not known here: everything up
// to the comma, statement or block end that closes it.
int SkipArguments() {
  int depth = 0;
  while (const ScriptToken* t = CursorToken()) {
    if (t->type == kTokenControl && t->value == kw::kLParen) ++depth;
    if (t->type == kTokenControl && t->value == kw::kRParen && depth > 0) --depth;
    if (depth == 0) {
      if (t->type == kTokenControl && t->value == kw::kComma) break;
      if (IsStatementStart(t->type, t->value)) break;
      if (t->type == kTokenReserved && (t->value == kw::kState || t->value == kw::kFrame)) break;
    }
    ++ScriptState.cursor;
  }
  return 1;
}

}  // namespace

int ParseFamilyAction(TokenList* list, int32_t keyword, ThingToDo* action) {
  if (keyword == kw::kShowmessage) return ParseShowMessage(action);
  if (keyword == kw::kCreatevehicle) return ParseCreateVehicle(list, action);
  return SkipArguments();
}

void ExecuteFamilyAction(ThingToDo* a, uint32_t eventUid) {
  if (a->code == kActionShowMessage) {
    if (a->text) DashMessage(a->text, 0);
    return;
  }
  if (a->code == 21) {
    const uint32_t point = ResolveActionPoint(*a, eventUid);
    const int x = static_cast<int16_t>(point & 0xFFFF);
    if (x == 0) return;
    Item* vehicle = VehicleCreate(a->value, a->text, x, static_cast<int16_t>(point >> 16),
                                  GetArmyColor(a->army), a->army, 0, 0, 0, 0,
                                  ResolveActionAltitude(*a, eventUid));
    if (vehicle) LastCreatedItem = vehicle->Uid;
  }
}

int GetVarValue(int32_t index, int32_t* value) {
  if (index <= 0) {
    *value = 0;
    return 0;
  }
  const NameTableEntry* entry = NameTableAt(index);
  if (!entry) return 0;
  if (entry->kind != kNameVariable) {
    ScriptMessage("GetVarValue: name %s is not a variable!\n", entry->name);
    return 0;
  }
  *value = entry->value;
  return 1;
}
