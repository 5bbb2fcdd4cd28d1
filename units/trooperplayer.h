#pragma once
// The player's direct control of one trooper on foot.
#include <cstdint>

struct Item;
struct TrooperCommand;

void PlayerTrooperFireAt(Item* target, uint32_t point);
void TrooperPlayerControl(Item* trooper, TrooperCommand* command, Item* weapon);
// 1 when a turn, move or pose key acted (also in *acted when given).
int TrooperPlayerTurn(Item* trooper, TrooperCommand* command, int weaponType, int* acted);
int TrooperPlayerFire(TrooperCommand* command, Item* weapon, uint32_t aimPoint, int heldAllowed);
void TrooperFollowMove(Item* trooper, TrooperCommand* command);
// The control state (0 idle, 1 moving by mouse, 4 firing by key) and its
// reset when another unit is taken under control.
int TrooperControlState();
// The vehicle controls share the state.
void TrooperControlSetState(int state);
void TrooperControlReset();
