#pragma once
// Script variables: integer entries of the name table, and the actions
// that change them (setvar, addvar, mulvar, divvar, absvar, sqrtvar,
// sinvar, cosvar). Every function gives 1 on success and 0 on failure.
#include <cstdint>

struct ThingToDo;
struct TokenList;

enum VariableActionCode : int32_t {
  kActionAddVar = 43,
  kActionMulVar = 44,
  kActionDivVar = 45,
  kActionAbsVar = 46,
  kActionSqrtVar = 47,
  kActionSinVar = 48,
  kActionCosVar = 49,
};

// A variable's value into *value. Index 0 or below gives 0 quietly; a name
// that is no variable leaves *value untouched.
int GetVarValue(int32_t index, int32_t* value);
int SetVarValueByIndex(int32_t index, int32_t value);
int AddVarValue(int32_t index, int32_t operand);
int MulVarValue(int32_t index, int32_t operand);
// A divisor of 0, or the most negative value divided by -1, leaves the
// value as it is and reports the script error.
int DivVarValue(int32_t index, int32_t operand);
int AbsVarValue(int32_t index);
int SqrtVarValue(int32_t index);
int SinVarValue(int32_t index);
int CosVarValue(int32_t index);

// 1 for the codes handled here.
bool IsVariableAction(int32_t code);
// The arguments of a variable action (cursor after its keyword).
int ParseVariableAction(TokenList* list, ThingToDo* action);
void ExecuteVariableAction(const ThingToDo& action, uint32_t eventUid);
