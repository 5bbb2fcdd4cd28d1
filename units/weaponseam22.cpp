/*
 * Answers every chaff test with no, and turns each muzzle flash request into a count that can be
 * read and reset.
 */
#include "units/weaponseam22.h"

#include <vector>

#include "shell/maths.h"
#include "world/item.h"

namespace {
int gFlashes = 0;
}  // namespace

int CopterChaffActive(Item*) { return 0; }
void SpawnMuzzleFlash(int, uint32_t, int, int, int, Item*) { ++gFlashes; }
int WeaponSeam22FlashCount() { return gFlashes; }
void WeaponSeam22Reset() {
  gFlashes = 0;
}
