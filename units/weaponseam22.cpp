#include "units/weaponseam22.h"

#include <vector>

#include "shell/maths.h"
#include "world/item.h"

namespace {
int gFlashes = 0;
}  // namespace

uint32_t CopterMuzzlePos(Item* copter, int) { return copter ? PackPoint(copter->X, copter->Y) : 0; }
int CopterChaffActive(Item*) { return 0; }
void TrooperSetPalette(int, uint32_t, int, uint32_t) {}
int TrooperColourIndex(const Item*) { return 5; }
void TrooperSetM80(Item*, int) {}
void SpawnMuzzleFlash(int, uint32_t, int, int, int, Item*) { ++gFlashes; }
int WeaponSeam22FlashCount() { return gFlashes; }
void WeaponSeam22Reset() {
  gFlashes = 0;
}
