#pragma once
// Test clauses of IF statements and the running of action blocks. (Seam:
// the test-operand work replaces these; operands are integers and
// variables, the item operands read health and position.)
#include <cstdint>

struct Compound;
struct TokenList;

// One comparison; saved as these 28 bytes.
struct TestClause {
  int32_t kindA;
  int32_t firstA;
  int32_t secondA;
  int32_t kindB;
  int32_t firstB;
  int32_t secondB;
  int32_t comparison;  // 0 ==, 1 !=, 2 <, 3 >, 4 <=, 5 >=
};
static_assert(sizeof(TestClause) == 28);

int OperandFromTokens(TokenList* list, int32_t* kind, int32_t* first, int32_t* second);
int32_t EvalOperand(int32_t kind, int32_t first, int32_t second, uint32_t eventUid);
int TestClausesHold(Compound* compound, uint32_t eventUid);
void RunActionBlock(Compound* compound, uint32_t eventUid);
