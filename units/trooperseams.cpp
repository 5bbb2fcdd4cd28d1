/*
 * Passes a weapon's type and count on; its reset does nothing.
 */
#include "units/trooperseams.h"

#include "units/unitseam20.h"
#include "world/item.h"


void WeaponSeamSet(Item* weapon, int type, int count) { UnitSeam20SetWeapon(weapon, type, count); }
void TrooperSeamReset() {}
