#pragma once
#include <cstdint>

struct TokenList;

// Mission script files: reading with includes, compiling, the statement
// loop, the mission start and the console's one-line interpreter.

// Includes nested deeper than this are ignored with a console line.
constexpr int kMaxIncludeDepth = 8;
// At most this many files are read for one script, includes counted.
constexpr int kMaxIncludedFiles = 32;
constexpr int kScriptLineChars = 255;

// Reads and tokenizes a file and its includes; 1 when the file was opened.
int ReadScript(const char* fileName, TokenList* list, int32_t* lineCounter);
// Compiles a script file; the result of ReadScript.
int LoadScript(const char* fileName, TokenList* list);
// 1 at the end of the tokens, -1 at the closing brace of an UNTIL body or
// macro expansion, 0 on a failure inside one.
int ParseScriptTokens(TokenList* list, int32_t* compoundCounter);
int IsStatementStart(int32_t tokenType, int32_t id);
int ParseVariable(TokenList* list);
int ParsePreloadSprite(TokenList* list);
void StartMissionScript();
// Compiles one typed action and runs it at once.
void RunScriptLine(const char* text);

// The construct whose closing brace the statement loop is looking for.
enum : int32_t { kBodyNone = 0, kBodyUntil = 1, kBodyMacro = 2 };
extern int32_t ScriptBodyKind;
