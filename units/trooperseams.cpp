#include "units/trooperseams.h"

#include <algorithm>

#include "units/unitseam20.h"
#include "world/item.h"

namespace {
int gShots = 0;
}  // namespace

int WeaponFire(Item*, Item*, int16_t, uint8_t, uint32_t, int16_t, Item*, uint8_t) {
  ++gShots;
  return 0;
}
int WeaponIsReady(Unit*, Item*) { return 1; }

int WeaponTypeOf(const Item* weapon) { return std::max(0, WeaponItemType(weapon)); }
int WeaponCount(const Item* weapon) { return WeaponItemCount(weapon); }
// Grenades, medpacks and the like are used up; guns are not.
int WeaponTypeIsConsumable(int type) { return type == 2 || type == 11 || type == 12 || type == 23 || type == 41; }
int WeaponMaxCount(const Item*) { return 100; }

void WeaponSeamSet(Item* weapon, int type, int count) { UnitSeam20SetWeapon(weapon, type, count); }
int& TrooperSeamShots() { return gShots; }
void TrooperSeamReset() {
  gShots = 0;
}
