#pragma once
// The action families not built yet: the arguments of each action keyword
// and what each action code does. (Seam: the action-family work replaces
// these. Parsed and run here: the order to go to a place or follow an item;
// every other action keeps its code and its arguments are skipped.)
#include <cstdint>

struct ThingToDo;
struct TokenList;

// Parses the arguments of an action whose keyword and code are set, with
// the cursor on the first argument.
int ParseFamilyAction(TokenList* list, int32_t keyword, ThingToDo* action);
void ExecuteFamilyAction(ThingToDo* action, uint32_t eventUid);
