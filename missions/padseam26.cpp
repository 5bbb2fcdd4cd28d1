/*
 * Gives a PAD statement with a new name a table slot and skips the rest of the statement unread.
 */
#include "missions/padseam26.h"

#include <cstring>

#include "missions/action.h"
#include "missions/nametable.h"
#include "missions/script.h"
#include "missions/tokenizer.h"
#include "shell/gameinfo.h"

PadRecord PadTable[kPadTableSize];

int ParsePad(TokenList*) {
  ++ScriptState.cursor;
  const ScriptToken* t = CursorToken();
  // A name already taken or a full table adds no pad, but the statement is still skipped and
  // accepted.
  if (t && t->type == kTokenString && FindNameTableName(TokenText(t)) < 0 &&
      GameInfo.PadCount >= 0 && GameInfo.PadCount < kPadTableSize) {
    // The index becomes the name's value, so a lookup by name leads to the record.
    const int32_t index = GameInfo.PadCount++;
    PadTable[index] = PadRecord{};
    PadTable[index].used = 1;
    PadTable[index].nameIndex = AddNameTableName(TokenText(t), kNamePad, index);
  }
  while ((t = CursorToken()) && !IsStatementStart(t->type, t->value)) ++ScriptState.cursor;
  return 1;
}

void PadActivateLater(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t, void* pad) {
  static_cast<PadRecord*>(pad)->pendingActivationId = 0;
}

void PadDeactivateLater(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, int32_t,
                        void* pad) {
  static_cast<PadRecord*>(pad)->pendingDeactivationId = 0;
}

uint32_t PadAreaCentre(int32_t) { return 0; }

void ClearPads() {
  std::memset(PadTable, 0, sizeof PadTable);
  GameInfo.PadCount = 0;
}
