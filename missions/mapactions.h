#pragma once
// The actions that steer the camera, open and close map regions, cover and
// uncover hidden areas, make pads hurt, change alliances, and switch the
// picture or script state of map objects.
#include <cstdint>

struct ThingToDo;
struct TokenList;

bool IsMapAction(int32_t code);
// The arguments of one of them (cursor after its keyword).
int ParseMapAction(TokenList* list, int32_t keyword, ThingToDo* action);
void ExecuteMapAction(const ThingToDo& action, uint32_t eventUid);
