#pragma once
// The actions that put new things on the map: explosions, units of every
// class, power-ups, map objects, smoke and fire.
#include <cstdint>

struct ThingToDo;
struct TokenList;

// Explosion types are three-digit codes; anything else names none.
constexpr int32_t kExplosionTypeMax = 999;

bool IsCreationAction(int32_t code);
int ParseCreationAction(TokenList* list, int32_t keyword, ThingToDo* action);
void ExecuteCreationAction(const ThingToDo& action, uint32_t eventUid);
