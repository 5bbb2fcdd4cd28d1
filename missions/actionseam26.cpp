/*
 * Parses and runs the action that orders a unit to a place or after an item. ParseFamilyAction
 * gets a record whose code is already set and fills in the rest from the tokens at the shared
 * cursor; ExecuteFamilyAction later turns the same fields into unit calls. Actions with another
 * code only have their arguments stepped over here, and running them does nothing.
 */
#include "missions/actionseam26.h"

#include "missions/action.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "units/orders.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"

namespace {

// target goto location [inmode mode] | target follow item.
int ParseOrder(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  // -1 means no mode was written. It cannot be 0, because 0 is the stored value of "attack" and
  // ExecuteFamilyAction applies every value from 0 up.
  a->value = -1;
  const ScriptToken* t = CursorToken();
  if (!t || t->type != kTokenReserved) return 0;
  // The record arrives with the goto code, so only this branch has to change it.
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
  // Commas inside parentheses belong to the arguments: in "(a, b), c" the cursor stops at the
  // second comma, where depth is back to 0.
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
  if (action->code == kActionOrderGoto) return ParseOrder(list, action);
  return SkipArguments();
}

void ExecuteFamilyAction(ThingToDo* a, uint32_t eventUid) {
  if (a->code == kActionOrderGoto || a->code == kActionOrderFollow) {
    Item* unit = ResolveActionItem(a->arg1, eventUid);
    if (!AsUnit(unit)) return;
    if (a->code == kActionOrderFollow) {
      UnitSetTarget(unit, ResolveActionItem(a->arg2, eventUid));
      return;
    }
    if (a->value >= 0 && AsUnit(unit)->AiMode != kAiBeacon) UnitSetAiMode(unit, a->value);
    const uint32_t point = ResolveActionPoint(*a, eventUid);
    // A low half of 0 in the packed point gives no move order, though a mode set above stays.
    if (static_cast<int16_t>(point & 0xFFFF) != 0) UnitOrderMoveTo(unit, point);
    return;
  }
}
