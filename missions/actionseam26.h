#pragma once
// The action families: the arguments of each action keyword and what each
// action code does. (Seam: the action-family work replaces these. Parsed
// here: showmessage, createvehicle, createinsect, createballoon,
// createwinchable, createunit of a puck or an air mine, and order; every other
// action keeps its code and its arguments are skipped. Run here: showmessage,
// createvehicle, the creations above, the order to go to a place or
// follow an item, and makegomove.)
#include <cstdint>

struct ThingToDo;
struct TokenList;

// Parses the arguments of an action whose keyword and code are set, with
// the cursor on the first argument.
int ParseFamilyAction(TokenList* list, int32_t keyword, ThingToDo* action);
void ExecuteFamilyAction(ThingToDo* action, uint32_t eventUid);

// A variable's value into *value; 0 (value untouched) when the index names
// no variable.
int GetVarValue(int32_t index, int32_t* value);
