#include "missions/actionseam26.h"

#include "missions/action.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "units/orders.h"
#include "units/unit.h"
#include "units/unitseams.h"
#include "world/item.h"

namespace {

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

int ParseFamilyAction(TokenList*, int32_t, ThingToDo*) { return SkipArguments(); }

void ExecuteFamilyAction(ThingToDo*, uint32_t) {}
