/*
 * Builds no script and reports success, so parsing carries on behind the statement.
 */
#include "missions/objscriptseam26.h"

#include "missions/action.h"
#include "missions/script.h"
#include "missions/tokenizer.h"

int GenerateObjScriptFromTokens(TokenList*) {
  // Leaves the statement's own word first, so the loop tests only what follows.
  ++ScriptState.cursor;
  const ScriptToken* t;
  while ((t = CursorToken()) && !IsStatementStart(t->type, t->value)) ++ScriptState.cursor;
  return 1;
}
