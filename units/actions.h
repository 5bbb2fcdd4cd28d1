#pragma once
// Unit actions: a trooper's behaviour as an action number 0..43, mapped to
// the animation commands of its set, with the rule of when a new action may
// cut the running one short.
#include <cstdint>

struct Item;

constexpr int kActionCount = 44;

// Command of an action (0: none), for ordinary troopers or the hero.
int ActionCommand(int action, int hero);
// Class of a command: 1 and 2 are the two stance classes, 0 the rest.
int CommandStanceClass(int command);
// The trooper height a command gives (16, 8 or 24).
int CommandHeight(int command);
// Offset added to the heading of a movement step of the command.
int CommandHeadingOffset(int command);

int GetActionState(const Item* unit);
int IsActionInRange(Item* unit);
int NextAction(Item* unit, int action);
int SetAction(Item* unit, int action);
int StartActionMove(Item* unit, int heading, int action, uint32_t* out, int fixedSpeed);
int ActionAvailable(Item* unit, int action);
// Percent at which a trooper plays its commands: its trooper-stats
// animation speed (100 while its row has none), half again with the speed
// boost.
int32_t TrooperAnimSpeed(const Item* trooper);
