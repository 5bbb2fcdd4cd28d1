#pragma once
// The actions that make units fire, move items in and out of carriers'
// slots, board and leave vehicles, and put units into numbered groups.
#include <cstdint>

struct Item;
struct ThingToDo;
struct TokenList;

bool IsCargoAction(int32_t code);
// The arguments of one of them (cursor after its keyword).
int ParseCargoAction(TokenList* list, int32_t keyword, ThingToDo* action);
void ExecuteCargoAction(const ThingToDo& action, uint32_t eventUid);

// The routines the actions hand their work to; uids below 1000 do nothing.
void ScriptFireAtItem(uint32_t weaponUid, uint32_t holderUid, int facing, uint32_t targetUid);
void ScriptFireAtPoint(uint32_t weaponUid, uint32_t holderUid, int facing, uint32_t point);
void ScriptDropCargo(uint32_t carrierUid, uint32_t itemUid);
void ScriptLoadCargo(uint32_t carrierUid, uint32_t itemUid);
void ScriptSelectSlot(uint32_t carrierUid, uint32_t itemUid, int index);
void ScriptEnterVehicle(uint32_t trooperUid, uint32_t vehicleUid);
void ScriptExitVehicle(uint32_t trooperUid, uint32_t vehicleUid);
