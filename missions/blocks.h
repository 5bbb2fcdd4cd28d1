#pragma once
#include <cstdint>

struct MacroRecord;
struct TokenList;

// LIST, UNTIL, MACRO, EXPAND and IF statements; each starts at its keyword
// and returns non-zero on success.

// UNTIL loops and macro expansions share a budget of body compilations per
// script, so no script can make the compiler run for ever.
constexpr int32_t kMaxUntilIterations = 1000;
constexpr int32_t kMaxBodyRuns = 20000;
constexpr int kMaxMacroNesting = 16;
constexpr int kMaxMacroTextChars = 255;
// Resets the budget (LoadScript does it).
void ResetBodyBudget();

int ParseList(TokenList* list);
int ParseUntil(TokenList* list, int32_t* compoundCounter);
int ParseMacro(TokenList* list);
int SkipMacroBody(TokenList* list);
MacroRecord* CaptureMacroBody(TokenList* list, int32_t firstToken, int32_t tokenCount);
int ParseExpand(TokenList* list, int32_t* compoundCounter);
void SubstituteMacroArgs(TokenList* list, MacroRecord* macro, const int32_t* argTokens,
                         int32_t argCount);
void FreeMacroBodyTexts(TokenList* list, MacroRecord* macro);
int ParseIfStatement(TokenList* list);
