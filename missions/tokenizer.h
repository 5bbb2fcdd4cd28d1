#pragma once
#include <cstddef>
#include <cstdint>

// Mission script tokens, the keyword table, the compiler state shared by
// the statement parsers, and how compile errors reach the console.

enum TokenType : int32_t {
  kTokenUnknown = 0,
  kTokenControl = 1,  // a control character: keyword ids 1..13
  kTokenReserved = 2,
  kTokenInteger = 3,
  kTokenFloat = 4,
  kTokenString = 5,
  kTokenName = 6,
};

struct ScriptToken {
  int32_t type;
  int32_t line;  // line in its source file, from 0
  char* text;    // owned; String tokens and looped Integer tokens, else null
  int32_t value;  // keyword id, integer, or the bits of a 32-bit float
};

struct TokenList {
  int32_t capacity;
  int32_t count;
  ScriptToken* tokens;
};

// A macro body captured at its definition; owned by the macro's name entry
// until the end of the compilation.
struct MacroRecord {
  int32_t firstToken;
  int32_t tokenCount;
  int32_t inUse;
  TokenList copy;
};
void FreeMacroRecord(MacroRecord* macro);

struct ScriptKeyword {
  const char* text;
  int32_t id;
};
extern const ScriptKeyword ScriptKeywords[];
extern const int ScriptKeywordCount;
constexpr int32_t kLastControlCharId = 13;
// Keyword id of a lower-case word, 0 when it is none.
int32_t FindKeyword(const char* text);
// The first keyword text of an id, "" when there is none.
const char* KeywordText(int32_t id);

constexpr int kMaxWordChars = 63;
constexpr int32_t kLoopedNumberMarker = 101234;
constexpr size_t kSubstitutionBufferSize = 256;
constexpr size_t kScriptMessageSize = 1024;

// State shared by every parser of the compiler.
struct ScriptCompilerState {
  TokenList* tokens;  // the list being parsed
  int32_t cursor;     // index of the token being parsed
  int32_t currentLine;
  int32_t untilActive;  // while set, '$' in names and numbers is the loop counter
  int32_t loopCounter;
  int32_t macroExpanding;
  int32_t keywordHint;
};
extern ScriptCompilerState ScriptState;
void ScriptCompilerReset();

// Appends the tokens of one line (up to its NUL or line feed).
void TokenizeLine(const char* line, TokenList* list, int32_t lineNumber);
// Appends one token: types 1 to 4 copy the int32 value pointed at, type 5
// copies the text. Null (nothing appended) when out of memory.
ScriptToken* AddToken(TokenList* list, int32_t type, const void* valueOrText, int32_t lineNumber);
void FreeTokenList(TokenList* list);

// 0 not a number, 1 integer (with its looped flag), 2 float.
int ParseScriptNumber(const char* text, int32_t* intValue, int* looped, double* floatValue);
// The integer of the token at the cursor, a looped number taking the loop
// counter.
int32_t GetTokenInteger();
// The name with its first '$' replaced by the loop counter, in the shared
// substitution buffer; a name without '$' comes back unchanged.
const char* SubstituteLoopCounter(const char* name);
// SubstituteLoopCounter while an UNTIL loop is compiled, else the name.
const char* SubstituteIfLooping(const char* name);
// A new tracked copy of the cursor token's text after substitution; null
// when it has none.
char* CopyTokenText();

// Reports a compile error at the cursor's line.
void ScriptError(const char* message);
// One formatted line to the trace and the HUD message console.
void ScriptMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
