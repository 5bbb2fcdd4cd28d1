#pragma once
// Test clauses of IF statements (comparisons of operands read from the
// world and the variables) and the running of action blocks.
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

enum OperandKind : int32_t {
  kOperandInteger = 0,
  kOperandVariable = 1,
  kOperandDamageLevel = 2,
  kOperandHealth = 3,
  kOperandDisguise = 4,
  kOperandPadStatus = 5,
  kOperandHasItem = 6,
  kOperandColourInGame = 7,
  kOperandInVehicle = 8,
  kOperandCrewCount = 9,
  kOperandAlly = 10,
  kOperandTeamScore = 11,
  kOperandItemToPad = 12,
  kOperandItemToItem = 13,
  kOperandPlasticValue = 14,
  kOperandElevation = 15,
  kOperandX = 16,
  kOperandY = 17,
  kOperandZ = 18,
};

// A sequential block keeps its next index in one signed byte.
constexpr int32_t kSequentialActionMax = 127;

int OperandFromTokens(TokenList* list, int32_t* kind, int32_t* first, int32_t* second);
int32_t EvalOperand(int32_t kind, int32_t first, int32_t second, uint32_t eventUid);
int TestClausesHold(Compound* compound, uint32_t eventUid);
void RunActionBlock(Compound* compound, uint32_t eventUid);
