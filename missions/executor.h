#pragma once
#include <cstdint>

struct Item;
struct ThingToDo;
struct TokenList;

// Nested ExecuteAction calls deeper than this (actions that raise events
// whose actions raise events ...) are dropped.
constexpr int kActionMaxDepth = 32;

// Carries out one compiled action; eventUid is the item of the event being
// handled (0 none), which the name "me" stands for.
void ExecuteAction(ThingToDo* action, uint32_t eventUid);

// Parses the arguments of trigger / triggerdelay (cursor after the keyword).
int TriggerActionFromTokens(TokenList* list, int32_t keyword, ThingToDo* out);

// The run-time rules every action shares.
// The item a name index stands for, null when none.
Item* ResolveActionItem(int32_t nameIndex, uint32_t eventUid);
// The location as a packed point (x low, y high 16 bits); x 0 means no point.
uint32_t ResolveActionPoint(const ThingToDo& action, uint32_t eventUid);
// The location's altitude; -10000 for ground level.
int32_t ResolveActionAltitude(const ThingToDo& action, uint32_t eventUid);
