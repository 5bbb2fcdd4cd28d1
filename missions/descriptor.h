#pragma once
#include <cstdint>

struct Compound;
struct TokenList;

// Event clauses of IF statements and the item descriptors they use.

constexpr int32_t kDescriptorMaskBase = static_cast<int32_t>(0x80000000u);
constexpr int32_t kInvalidWeaponType = 117;

// One clause at the cursor: (event type, subject, second id); 1 or 0.
int EventFromTokens(TokenList* list, int32_t* type, int32_t* subject, int32_t* secondId);
// Consecutive clauses into the compound, up to testvar, then or butnot.
int MultipleEventsFromTokens(TokenList* list, Compound* compound);
// An item name (its name index) or a class mask (negative).
int EventItemDescriptorFromTokens(TokenList* list, int32_t* subject);
// The target of order, setaimode and trigger: a name, me, lastcreated or a
// colour followed by lastcreated.
int OrderItemDescriptorFromTokens(TokenList* list, int32_t* generic, int32_t* nameIndex,
                                  int32_t* colour);
// Weapon type of a weapon or power-up keyword; kInvalidWeaponType otherwise.
int32_t KeywordToObjectType(int32_t keywordId);
// The same, preloading the weapon type.
int32_t KeywordToObjectTypePreload(int32_t keywordId);
