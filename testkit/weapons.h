#pragma once
// Weapon items for tests: real weapon records, made as the weapon module
// makes them, then given exactly the type and count a test asks for (the
// module's own rules would turn a count of 0 into 3, for instance).
#include <cstdint>

struct Item;

// Adds the weapon type's power-up template when the test world has none.
// Null when the record cannot be made.
Item* MakeTestWeapon(int type, int count, int army, int x, int y, uint32_t flags, uint32_t uid = 0);
// Frees the test weapons still alive (before the item index is reset).
void FreeTestWeapons();
