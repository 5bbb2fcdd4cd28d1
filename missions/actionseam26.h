#pragma once
// The action families: the arguments of each action keyword and what each
// action code does. (Seam: the action-family work replaces these. Parsed
// here: createvehicle, createinsect, createballoon,
// createwinchable and order; every other
// action keeps its code and its arguments are skipped. Run here:
// createvehicle, the creations above and the order to go to a place or
// follow an item.)
#include <cstdint>

struct ThingToDo;
struct TokenList;

// Parses the arguments of an action whose keyword and code are set, with
// the cursor on the first argument.
int ParseFamilyAction(TokenList* list, int32_t keyword, ThingToDo* action);
void ExecuteFamilyAction(ThingToDo* action, uint32_t eventUid);
