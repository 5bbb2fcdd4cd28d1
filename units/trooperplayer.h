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
// Turns the trooper to the pointer while the right button is down; 1 when
// it did.
int TrooperPlayerAim(Item* trooper, TrooperCommand* command, uint32_t aimPoint);
// Using the selected item with a mouse button: nonzero while the use goes
// on (2 for the shot on release).
int TrooperPlayerUse(Item* trooper, TrooperCommand* command, Item* weapon, uint32_t aimPoint, int releaseAllowed,
                     int button);
// A weapon whose shot leaves the moment it is asked for, and one the player
// may fire at all (it has charges left).
int TrooperFiresAtOnce(const Item* weapon);
int TrooperPlayerMayFire(const Item* weapon);
void TrooperFollowMove(Item* trooper, TrooperCommand* command);
// The control state (0 idle, 1 moving by mouse, 2 turning by keys, 3 using
// with the left button, 4 firing by key, 6 waiting for a right press) and
// its reset.
int TrooperControlState();
// The vehicle controls share the state.
void TrooperControlSetState(int state);
// The control state and its guards back to their start (level teardown).
void TrooperControlReset();
// At every game start: right presses are taken again at once.
void TrooperClearDoubleClickGuard();
