#pragma once
// The actions on a unit's health, its place on the map, its orders and its
// AI: heal, beam, damage, deploy, order, suspendai, setaimode and the rest.
#include <cstdint>

struct ThingToDo;
struct TokenList;

bool IsUnitAction(int32_t code);
// The arguments of one of them (cursor after its keyword).
int ParseUnitAction(TokenList* list, int32_t keyword, ThingToDo* action);
// 1 when the action may be the last word of a script (its item is optional).
bool UnitActionMayEndScript(int32_t code);
void ExecuteUnitAction(ThingToDo& action, uint32_t eventUid);
