#include "testkit/weapons.h"

#include "units/unitseam20.h"

void SetTestWeapon(Item* weapon, int type, int count) { UnitSeam20SetWeapon(weapon, type, count); }
