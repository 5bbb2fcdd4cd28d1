#include "missions/actionseam26.h"

#include <cstdlib>

#include "boardgame/go.h"
#include "missions/action.h"
#include "missions/descriptor.h"
#include "missions/event.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "shell/army.h"
#include "ui/uiscreen_vorn.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/orders.h"
#include "units/puck.h"
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/unitseams.h"
#include "units/vehicle.h"
#include "units/winchable.h"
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

int KindOfKeyword(int32_t keyword, const char* const* words, int count) {
  for (int i = 0; i < count; ++i)
    if (FindKeyword(words[i]) == keyword) return i;
  return -1;
}

const char* const kInsectWords[] = {"roach",     "mutantroach", "slug",       "mutantfly",
                                    "mosquito",  "mutantwasp",  "mutantflea", "mutantfireant"};
const char* const kBalloonWords[] = {"scout", "utility", "attack", "bigbertha"};

// kind, name, location, colour: createinsect, createcopter and createballoon.
int ParseKindNameCreate(TokenList* list, ThingToDo* a, const char* const* words, int count, const char* error) {
  const ScriptToken* t = CursorToken();
  a->value = t && t->type == kTokenReserved ? KindOfKeyword(t->value, words, count) : -1;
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
  if (a->code == 25) CreatureLoadAnims(a->value);
  else if (a->code == 22) CopterLoadType(a->value);
  else BalloonLoadAnims(a->value);
  return a->army >= 0;
}

// log, name, location.
int ParseCreateWinchable(TokenList* list, ThingToDo* a) {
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

// target goto location [inmode mode] | target follow item.
int ParseOrder(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  a->value = -1;
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) return 0;
  if (t->value == kw::kFollow) {
    a->code = kActionOrderFollow;
    return RequireNextToken() && ItemNameFromTokens(list, &a->arg2, 0);
  }
  if (t->value != kw::kGoto || !RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
  if (!CursorIs(kw::kInmode)) return 1;
  if (!RequireNextToken()) return 0;
  const ScriptToken* mode = CursorToken();
  const struct {
    const char* word;
    int mode;
  } kModes[] = {{"attack", 0}, {"defend", 1}, {"standfire", 3}, {"ignore", 4}};
  for (const auto& m : kModes)
    if (mode->type == kTokenReserved && mode->value == FindKeyword(m.word)) {
      a->value = m.mode;
      ++ScriptState.cursor;
      return 1;
    }
  return 0;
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

// name, kind, location, colour. Only the puck, the air mine and a rifleman
// (with an optional weapon word) are made here; other kinds keep their code
// and their arguments are skipped.
int ParseCreateUnit(TokenList* list, ThingToDo* a) {
  const int32_t start = ScriptState.cursor;
  a->kind = -1;
  if (CursorToken()->type == kTokenString && RequireNextToken()) {
    const ScriptToken* t = CursorToken();
    int kind = -1;
    if (t->type == kTokenReserved) {
      if (t->value == kw::kPuck) kind = 0;
      else if (t->value == FindKeyword("airmine")) kind = 1;
      else if (t->value == FindKeyword("rifleman")) kind = 2;
    }
    if (kind >= 0) {
      ScriptState.cursor = start;
      a->text = CopyActionText();
      if (!a->text || !RequireNextToken() || !RequireNextToken() || !LocationFromTokens(list, a, 0)) return 0;
      a->army = ArmyColorFromTokens(list, 0);
      a->kind = kind;
      if (kind == 0) LoadPuckAnim(0);
      else if (kind == 1) AirmineLoadAnims(0);
      a->objectType = 9;
      if (kind == 2 && CursorToken() && CursorToken()->type == kTokenReserved) {
        const int32_t weapon = KeywordToObjectTypePreload(CursorToken()->value);
        if (weapon != kInvalidWeaponType) {
          a->objectType = weapon;
          ++ScriptState.cursor;
        }
      }
      return a->army >= 0;
    }
  }
  ScriptState.cursor = start;
  return SkipArguments();
}

}  // namespace

int ParseFamilyAction(TokenList* list, int32_t keyword, ThingToDo* action) {
  if (keyword == kw::kShowmessage) return ParseShowMessage(action);
  if (keyword == kw::kCreatevehicle) return ParseCreateVehicle(list, action);
  if (action->code == 25)
    return ParseKindNameCreate(list, action, kInsectWords, 8, "Illegal insect specifier ");
  if (action->code == 97)
    return ParseKindNameCreate(list, action, kBalloonWords, 4, "Illegal balloon specifier '%s'");
  // The copter types share the balloons' words.
  if (action->code == 22)
    return ParseKindNameCreate(list, action, kBalloonWords, 4, "Illegal copter specifier '%s'");
  if (action->code == 106) return ParseCreateWinchable(list, action);
  if (action->code == 78) return ParseCreateUnit(list, action);
  if (action->code == kActionOrderGoto) return ParseOrder(list, action);
  return SkipArguments();
}

void ExecuteFamilyAction(ThingToDo* a, uint32_t eventUid) {
  if (a->code == 107) {
    GoComputerMove();
    return;
  }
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
    return;
  }
  if (a->code == 22) {
    // A new copter only: reusing a carried-over one is the creation
    // family's.
    const uint32_t point = ResolveActionPoint(*a, eventUid);
    const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
    if (x == 0) return;
    Copter* made = CopterCreate(a->value, a->text, x, y, ResolveActionAltitude(*a, eventUid), GetArmyColor(a->army),
                                a->army, 0, 0, 0, 0);
    if (made) LastCreatedItem = made->unit.item.Uid;
    return;
  }
  if (a->code == kActionOrderGoto || a->code == kActionOrderFollow) {
    Item* unit = ResolveActionItem(a->arg1, eventUid);
    if (!AsUnit(unit)) return;
    if (a->code == kActionOrderFollow) {
      UnitSetTarget(unit, ResolveActionItem(a->arg2, eventUid));
      return;
    }
    if (a->value >= 0 && AsUnit(unit)->AiMode != kAiBeacon) UnitSetAiMode(unit, a->value);
    const uint32_t point = ResolveActionPoint(*a, eventUid);
    if (static_cast<int16_t>(point & 0xFFFF) != 0) UnitOrderMoveTo(unit, point);
    return;
  }
  if (a->code == 25 || a->code == 97 || a->code == 106 || (a->code == 78 && a->kind >= 0)) {
    const uint32_t point = ResolveActionPoint(*a, eventUid);
    const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
    if (x == 0) return;
    const int altitude = ResolveActionAltitude(*a, eventUid);
    Item* made = nullptr;
    if (a->code == 25) {
      made = CreatureCreate(a->value, a->text, x, y, altitude, a->army, 0, 0, 0);
    } else if (a->code == 97) {
      made = BalloonCreate(a->value, a->text, x, y, altitude, GetArmyColor(a->army), a->army, 0, 0, 0, 0);
    } else if (a->code == 106) {
      auto* record = static_cast<Winchable*>(std::calloc(1, sizeof(Winchable)));
      if (record && !WinchableCreate(record, 0, a->text, x, y, altitude, 0, 0, 0, 0, 0)) std::free(record);
      return;  // the last created item stays
    } else if (a->kind == 0) {
      made = MakePuck(0, a->text, x, y, altitude, GetArmyColor(a->army), a->army, 0, 0, 0, 0);
    } else if (a->kind == 2) {
      made = CreateTrooper(a->text, x, y, GetArmyColor(a->army), a->army, 0, 0, 0, 1, 0, kTrooperRifleman, 1, 1,
                           altitude);
      // A carried stone needs a count of its own, or it would be taken for a board square.
      const int stone = a->objectType == 108 || a->objectType == 109;
      Item* weapon = made ? WeaponCreate("", a->army, GetObjectTemplate(45, a->objectType, 0), 0, kItemUndeployed,
                                         stone ? 0 : -1, 0)
                          : nullptr;
      if (weapon) AsUnit(made)->SlotUids[0] = weapon->Uid;
    } else {
      AirmineCreate(0, a->text, x, y, altitude, GetArmyColor(a->army), a->army, 0, 0, 0, 0);
      return;
    }
    if (made) LastCreatedItem = made->Uid;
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
