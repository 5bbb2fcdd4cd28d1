/*
 * Parses and evaluates the test clauses of a compound and runs its action block. OperandFromTokens
 * turns the tokens at the shared ScriptState cursor into a kind and two numbers, and EvalOperand
 * turns these back into a value when the test runs. TestClausesHold compares such pairs, and
 * RunActionBlock picks actions by the block's order; both pass on the event's uid so that items
 * can be resolved from it.
 */
#include "missions/testseam26.h"

#include "missions/action.h"
#include "missions/compound.h"
#include "missions/executor.h"
#include "missions/keywordids.h"
#include "missions/nametable.h"
#include "missions/tokenizer.h"
#include "shell/timer.h"
#include "world/item.h"

namespace {

// These numbers are stored in the clauses and must match the cases of EvalOperand; -1 tells the
// parser that the keyword is no operand.
int32_t ItemOperandKind(int32_t keyword) {
  switch (keyword) {
    case kw::kGethealth: return 3;
    case kw::kGetelevation: return 15;
    case kw::kGetx: return 16;
    case kw::kGety: return 17;
    case kw::kGetz: return 18;
    default: return -1;
  }
}

bool Compare(int32_t a, int32_t b, int32_t comparison) {
  switch (comparison) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a < b;
    case 3: return a > b;
    case 4: return a <= b;
    case 5: return a >= b;
    default: return false;
  }
}

}  // namespace

int OperandFromTokens(TokenList* list, int32_t* kind, int32_t* first, int32_t* second) {
  const ScriptToken* t = CursorToken();
  *second = 0;
  if (t && t->type == kTokenInteger) {
    *kind = 0;
    *first = GetTokenInteger();
    ++ScriptState.cursor;
    return 1;
  }
  if (t && t->type == kTokenString) {
    const int32_t index = FindNameTableName(TokenText(t));
    const NameTableEntry* entry = NameTableAt(index);
    // A known name that is not a variable falls through to the error below.
    if (entry && entry->kind == kNameVariable) {
      *kind = 1;
      *first = index;
      ++ScriptState.cursor;
      return 1;
    }
  }
  if (t && t->type == kTokenReserved && ItemOperandKind(t->value) >= 0) {
    *kind = ItemOperandKind(t->value);
    // The kind is already written if the item name fails to parse, so callers must go by the
    // result.
    return RequireNextToken() && ItemNameFromTokens(list, first, 0);
  }
  ScriptError("Unrecognized operand in testvar clause.");
  return 0;
}

int32_t EvalOperand(int32_t kind, int32_t first, int32_t, uint32_t eventUid) {
  if (kind == 0) return first;
  // The clause keeps the table index, so the variable is read afresh at each test.
  if (kind == 1) {
    const NameTableEntry* entry = NameTableAt(first);
    return entry ? entry->value : 0;
  }
  if (kind < 2 || kind > 18) return first;
  const Item* item = ResolveActionItem(first, eventUid);
  // An item that cannot be resolved reads as 0, so a gethealth < 1 test holds for it.
  if (!item) return kind == 4 ? 5 : 0;
  switch (kind) {
    case 3: return item->Health;
    case 15:
    case 18: return item->Altitude;
    case 16: return item->X;
    case 17: return item->Y;
    default: return kind == 4 ? 5 : 0;
  }
}

// The clauses are joined by AND: the first false one ends the test, and a compound without clauses
// holds.
int TestClausesHold(Compound* compound, uint32_t eventUid) {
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
  if (!compound->actions || count <= 0) return;
  switch (compound->actionOrder) {
    case kActionOrderAll:
      for (int32_t i = 0; i < count; ++i) ExecuteAction(&compound->actions[i], eventUid);
      break;
    case kActionOrderRandom:
      // The unsigned remainder keeps the index within 0 to count - 1 even for a negative random
      // number.
      ExecuteAction(
          &compound->actions[static_cast<uint32_t>(GameRand()) % static_cast<uint32_t>(count)],
          eventUid);
      break;
    case kActionOrderSequential: {
      // Any stored index (a saved game, a block past 127 actions) stays in
      // the block; the next one is set first so a nested run moves on.
      int32_t index = compound->nextIndex;
      // With three actions, a stored 2 runs the last and stores 0; a stored 7 runs the first and
      // stores 1.
      if (index < 0 || index >= count) index = 0;
      compound->nextIndex = (index + 1) % count;
      ExecuteAction(&compound->actions[index], eventUid);
      break;
    }
    default: break;  // object-state blocks run with the object scripts
  }
}
