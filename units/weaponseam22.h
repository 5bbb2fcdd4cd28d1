#pragma once
// What firing calls of the copter, trooper and air-support work not built
// yet. (Seam: those modules replace these; each does the least.)
#include <cstdint>

struct Item;

// The muzzle point of a copter's weapon type, packed.
uint32_t CopterMuzzlePos(Item* copter, int weaponType);
// True while the copter's chaff time lies ahead and its chaff weapon exists.
int CopterChaffActive(Item* copter);
void TrooperSetPalette(int colour, uint32_t subjectUid, int army, uint32_t position);
int TrooperColourIndex(const Item* trooper);
void TrooperSetM80(Item* trooper, int army);
void SpawnMuzzleFlash(int row, uint32_t origin, int height, int direction, int groundHeight, Item* shooter);

// Seam only: the muzzle flashes asked for, and their reset.
int WeaponSeam22FlashCount();
void WeaponSeam22Reset();
