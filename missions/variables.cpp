/*
 * Reads and changes the integer variables that scripts keep in the name table. ParseVariableAction
 * puts the variable's index in arg1 and, for add, mul and div, either a number in value or another
 * variable's index in varX; ExecuteVariableAction turns that into one call that updates the entry
 * in place. Entries that are not of kind kNameVariable are refused and keep their value.
 * ExecuteVariableAction drops the success flags of the calls it makes.
 */
#include "missions/variables.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>

#include "missions/action.h"
#include "missions/nametable.h"
#include "missions/operands.h"
#include "missions/tokenizer.h"
#include "shell/maths.h"

namespace {

// The entry of a variable an operation may change; null (reported as the
// reading message) for anything else.
NameTableEntry* VariableForUpdate(int32_t index) {
  if (index <= 0) return nullptr;
  NameTableEntry* entry = NameTableAt(index);
  if (!entry) return nullptr;
  if (entry->kind != kNameVariable) {
    ScriptMessage("GetVarValue: name %s is not a variable!\n", entry->name);
    return nullptr;
  }
  return entry;
}

// Wrapping arithmetic on the signed 32-bit value.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// A variable operand is read when the action runs, not when it is compiled. It starts from 0
// because GetVarValue leaves its output untouched for a name that is no variable.
int32_t OperandOf(const ThingToDo& a) {
  int32_t operand = a.value;
  if (a.varX > 0) {
    operand = 0;
    GetVarValue(a.varX, &operand);
  }
  return operand;
}

// Fit only for the three actions with an operand: any other code comes out as "DivVar".
const char* OperandActionName(int32_t code) {
  return code == kActionAddVar ? "AddVar" : code == kActionMulVar ? "MulVar" : "DivVar";
}

}  // namespace

int GetVarValue(int32_t index, int32_t* value) {
  if (index <= 0) {
    *value = 0;
    return 0;
  }
  const NameTableEntry* entry = NameTableAt(index);
  if (!entry) {
    *value = 0;
    return 0;
  }
  if (entry->kind != kNameVariable) {
    ScriptMessage("GetVarValue: name %s is not a variable!\n", entry->name);
    return 0;
  }
  *value = entry->value;
  return 1;
}

int SetVarValueByIndex(int32_t index, int32_t value) {
  NameTableEntry* entry = NameTableAt(index);
  if (!entry) return 0;
  // Index 0 is refused even when an entry is found there, and with a message, while
  // VariableForUpdate turns it away silently.
  if (index == 0 || entry->kind != kNameVariable) {
    ScriptMessage("SetVarValue: name %s is not a variable!\n", entry->name);
    return 0;
  }
  entry->value = value;
  return 1;
}

int AddVarValue(int32_t index, int32_t operand) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  // The sum is formed in 64 bits and then cut to 32, so 2147483647 plus 1 gives -2147483648
  // without signed overflow.
  e->value = Wrap(static_cast<int64_t>(e->value) + operand);
  return 1;
}

int MulVarValue(int32_t index, int32_t operand) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  // The 64-bit product cannot overflow, and only its low 32 bits are kept: 65536 times 65536 gives
  // 0.
  e->value = Wrap(static_cast<int64_t>(e->value) * operand);
  return 1;
}

int DivVarValue(int32_t index, int32_t operand) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  if (operand == 0 || (operand == -1 && e->value == INT32_MIN)) {
    ScriptMessage("DivVarValue: cannot divide %s (%d) by %d\n", e->name, e->value, operand);
    return 0;
  }
  // Rounds toward zero: -7 divided by 2 gives -3.
  e->value /= operand;
  return 1;
}

int AbsVarValue(int32_t index) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  // The most negative value has no positive counterpart in 32 bits, so it stays as it is and the
  // call still succeeds.
  if (e->value < 0 && e->value != INT32_MIN) e->value = -e->value;
  return 1;
}

int SqrtVarValue(int32_t index) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  // A negative value gives 0 and the fraction is dropped: 10 becomes 3.
  e->value = e->value < 0 ? 0 : static_cast<int32_t>(std::sqrt(static_cast<double>(e->value)));
  return 1;
}

int SinVarValue(int32_t index) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  // The value is a direction with 256 steps to a full turn, and only its low byte counts: 300 acts
  // as 44 and -1 as 255.
  const auto d = static_cast<uint8_t>(e->value & 0xFF);
  e->value = static_cast<int32_t>(static_cast<double>(DirectionDYScaled(d)) * 1176.4705882352941);
  return 1;
}

int CosVarValue(int32_t index) {
  NameTableEntry* e = VariableForUpdate(index);
  if (!e) return 0;
  const auto d = static_cast<uint8_t>(e->value & 0xFF);
  // Scaled by 1000 to keep three decimals in an integer: a component of 0.5 becomes 500.
  e->value = static_cast<int32_t>(static_cast<double>(DirectionDX(d)) * 1000.0);
  return 1;
}

// The range test needs the codes from kActionAddVar to kActionCosVar to stay contiguous; setvar
// lies outside it and is tested separately.
bool IsVariableAction(int32_t code) { return code == kActionSetVar || (code >= kActionAddVar && code <= kActionCosVar); }

int ParseVariableAction(TokenList* list, ThingToDo* a) {
  if (!ItemNameFromTokens(list, &a->arg1, 0)) return 0;
  if (a->code == kActionSetVar) return OperandFromTokens(list, &a->kind, &a->value, &a->army);
  // The codes after kActionDivVar work on the variable alone, so the order of the enum decides
  // which actions expect an operand.
  if (a->code > kActionDivVar) return 1;
  const ScriptToken* t = CursorToken();
  if (t && t->type == kTokenInteger) {
    a->value = GetTokenInteger();
    ++ScriptState.cursor;
    return 1;
  }
  if (t && t->type == kTokenString) {
    const int32_t index = FindNameTableName(TokenText(t));
    const NameTableEntry* entry = NameTableAt(index);
    // The operand variable must already be declared when this line is compiled, since its index is
    // what gets stored.
    if (!entry || entry->kind != kNameVariable) {
      char message[96];
      std::snprintf(message, sizeof message, "expected variable name in %s but variable  not declared",
                    OperandActionName(a->code));
      ScriptError(message);
      return 0;
    }
    a->varX = index;
    ++ScriptState.cursor;
    return 1;
  }
  ScriptError(t ? "expected token of different type " : "Unexpected end of script.");
  return 0;
}

void ExecuteVariableAction(const ThingToDo& a, uint32_t eventUid) {
  switch (a.code) {
    case kActionSetVar: SetVarValueByIndex(a.arg1, EvalOperand(a.kind, a.value, a.army, eventUid)); break;
    case kActionAddVar: AddVarValue(a.arg1, OperandOf(a)); break;
    case kActionMulVar: MulVarValue(a.arg1, OperandOf(a)); break;
    case kActionDivVar: DivVarValue(a.arg1, OperandOf(a)); break;
    case kActionAbsVar: AbsVarValue(a.arg1); break;
    case kActionSqrtVar: SqrtVarValue(a.arg1); break;
    case kActionSinVar: SinVarValue(a.arg1); break;
    case kActionCosVar: CosVarValue(a.arg1); break;
    default: break;
  }
}
