#include "units/trooperseams.h"

#include "units/unitseam20.h"
#include "world/item.h"

int WeaponMaxCount(const Item*) { return 100; }

void WeaponSeamSet(Item* weapon, int type, int count) { UnitSeam20SetWeapon(weapon, type, count); }
void TrooperSeamReset() {}
