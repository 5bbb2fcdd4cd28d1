#pragma once
// What firing calls of the copter and air-support work not built
// yet. (Seam: those modules replace these; each does the least.)
#include <cstdint>

struct Item;

// True while the copter's chaff time lies ahead and its chaff weapon exists.
int CopterChaffActive(Item* copter);
void SpawnMuzzleFlash(int row, uint32_t origin, int height, int direction, int groundHeight, Item* shooter);

// Seam only: the muzzle flashes asked for, and their reset.
int WeaponSeam22FlashCount();
void WeaponSeam22Reset();
