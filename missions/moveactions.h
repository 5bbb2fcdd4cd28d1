#pragma once
// The actions that move items directly, turn them, set their speed, flags
// and owner, attach forces, recolour them, and set the flight parameters of
// copters, creatures and balloons.
#include <cstdint>

struct ThingToDo;
struct TokenList;

bool IsMoveAction(int32_t code);
// The arguments of one of them (cursor after its keyword).
int ParseMoveAction(TokenList* list, int32_t keyword, ThingToDo* action);
// setfacing toward a place keeps the direction found on its first run in
// the action.
void ExecuteMoveAction(ThingToDo& action, uint32_t eventUid);

// Moves an item (uid) to the point, or by it with relative, at the altitude.
void ScriptMoveItem(uint32_t uid, uint32_t point, int32_t altitude, int relative);
