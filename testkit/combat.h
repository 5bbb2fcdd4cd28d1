#pragma once
// A small battlefield for the combat fuzzers, tests and benchmarks: a flat
// map with its grids, an object template for every weapon type, tuned
// weapon rows, and a frame stepper for weapons, shots and blasts.
#include <cstdint>
#include <string_view>
#include <vector>

#include "testkit/corpus.h"

struct Item;

namespace testkit {

// A flat map of tiles x tiles (16 pixels a tile), armies 0 and 1 hostile.
void CombatWorldSetUp(int tiles = 64);
// Frees every item and the map.
void CombatWorldTearDown();
// A unit-sized record of the kind at the point, in the world and its army's
// list; freed by the tear-down.
Item* CombatUnit(uint32_t type, int army, int x, int y, int altitude = 0);
// One frame of dt ms: every weapon, projectile and explosion updates, and
// the gone ones are freed.
void CombatStep(uint32_t dtMs);
// Live projectiles and explosions.
int CombatCount(uint32_t itemType);

// The pieces on their own, for fixtures with a world of their own: an
// object template for every weapon type, a weapon record of the type and
// count at the point for any army (null when refused), and freeing every weapon record,
// shot and blast left.
void AddWeaponTemplates();
Item* MakeWeapon(int type, int count, int army, int x, int y, uint32_t flags);
void FreeCombatItems();

// Seeds of "weaponsection" and "fire".
std::vector<Seed> CombatFuzzSeeds(std::string_view target);

}  // namespace testkit
