#pragma once
// Weapon definitions. (Seam: the units work builds the weapon table.)
#include <cstdint>

// Keyword handler of every weapon keyword; accepts every line for now.
int DefWeaponParse(int32_t id, char* line);
void SortWeaponDefs();
