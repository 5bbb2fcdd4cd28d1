#pragma once
#include <cstddef>
#include <cstdint>

struct TokenList;

// One compiled script action (a thing to do). Saved games hold it as a
// fixed 100-byte record (ThingToDoWrite / ThingToDoRead); in memory the
// text is a pointer, so the two forms are kept apart.
struct ThingToDo {
  int32_t eventId;    // trigger actions: the event's id; every other action -2
  int32_t eventType;  // trigger actions: always Control
  int32_t delayMs;    // triggerdelay
  int32_t reserved12[2];
  int32_t code;     // ActionCode; 0 for trigger actions
  int32_t arg1;     // as a rule the target item's name index
  int32_t arg2;     // as a rule the location item's name index
  int16_t x, y, z;  // location; 0 means not given
  int16_t reserved38;
  int32_t relative;  // the location was written with "+"
  int32_t varX;      // variable of x, or the variable supplying the value
  int32_t varY;
  int32_t varZ;
  int32_t varType;  // variable of createexplosion's type
  char* text;       // owned; null when absent
  int32_t objectType;
  int32_t value;
  int32_t value2;
  int32_t army;  // army slot (4 none), a third integer or a holder's name index
  int32_t kind;  // class or kind; an onobjstate block's state-name index
  int16_t facing;
  int16_t decayMode;
  int16_t decayRate;
  int16_t maxDistance;
  int16_t other;
  int16_t period;
  uint8_t angle;
  uint8_t reserved97[3];
};

// The saved form.
constexpr size_t kThingToDoSize = 100;
// A text longer than this cannot be saved (its length is one byte), so the
// compiler refuses it.
constexpr size_t kActionTextMax = 255;
constexpr int32_t kNoTriggerEvent = -2;

enum ActionCode : int32_t {
  kActionShowMessage = 1,
  kActionOrderGoto = 32,
  kActionOrderFollow = 34,
  kActionSetVar = 50,
  kActionSetItemFlagStrategic = 67,
  kActionTrace = 87,
  kActionSetLocationTarget = 100,
  kActionCurrentDebugItem = 104,
  kActionLast = 117,
};

// Writes the 100 bytes (little-endian; the text field holds 1 when a text
// follows, never the pointer).
void ThingToDoWrite(const ThingToDo& action, uint8_t out[kThingToDoSize]);
// Reads them; the text is left null and *hasText tells whether one follows.
void ThingToDoRead(const uint8_t in[kThingToDoSize], ThingToDo* action, int* hasText);
// Frees an action's text.
void FreeThingToDo(ThingToDo* action);

// The action code an action keyword produces (the default one for keywords
// whose arguments choose it), -1 for trigger actions, 0 for a keyword that
// starts no action.
int32_t ActionCodeOfKeyword(int32_t keywordId);

// Parses one action at the cursor; 1 with the cursor after it, else 0 (the
// error has been shown; the record holds nothing to free).
int ThingToDoFromTokens(TokenList* list, ThingToDo* out);

// The argument parsers shared by every action. quiet: fail without a
// message. Each works at the cursor of the current list.
int ItemNameFromTokens(TokenList* list, int32_t* nameIndex, int quiet);
int IntOrVarFromTokens(TokenList* list, int32_t* value, int32_t* varIndex, int quiet);
int32_t ArmyColorFromTokens(TokenList* list, int quiet);
int32_t SymbolTypeFromTokens(TokenList* list);
int32_t TransTableColorFromTokens(TokenList* list);
int LocationFromTokens(TokenList* list, ThingToDo* action, int quiet);

// Helpers of the parsers: the cursor token or null at the end; moves the
// cursor on and reports "Unexpected end of script." when the list ends.
struct ScriptToken;
ScriptToken* CursorToken();
int RequireNextToken(const char* message = "Unexpected end of script.");
// A new tracked copy of the cursor token's text, refused with a compile
// error (null) when it is too long to be saved.
char* CopyActionText();
// The text of a token, "" for none.
const char* TokenText(const ScriptToken* token);
// 1 when the cursor token is the control character or keyword id.
int CursorIs(int32_t keywordId);
// A required Integer at the cursor, consumed: its value (a looped number
// takes the loop counter) or, with stored, the value the token holds.
// "Unexpected end of script." or "expected token of different type " else.
int IntegerFromTokens(int32_t* out, int stored = 0);
// An optional Integer: taken only when the cursor token is one.
int OptionalIntegerFromTokens(int32_t* out);
// A word of an action's own vocabulary at the cursor.
struct ActionWord {
  const char* word;
  int32_t value;
};
// The value of the cursor keyword among the words, consumed; -1 (nothing
// consumed) when it is none of them, after the error when one is given.
template <size_t N>
int32_t WordFromTokens(const ActionWord (&words)[N], const char* error);
int32_t WordFromTokensN(const ActionWord* words, size_t count, const char* error);
template <size_t N>
int32_t WordFromTokens(const ActionWord (&words)[N], const char* error) {
  return WordFromTokensN(words, N, error);
}
