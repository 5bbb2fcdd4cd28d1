#pragma once
// Weapons and explosions as the troopers call them. (Seam: the weapon and
// explosion work replaces these.)
#include <cstdint>

// The weapon counts and explosions the copter work stands in for.
#include "units/copterseams.h"

struct Item;

int WeaponTypeOf(const Item* weapon);
int WeaponCount(const Item* weapon);
int WeaponTypeIsConsumable(int type);
// The most a weapon item holds.
int WeaponMaxCount(const Item* weapon);

struct Unit;
// One use of a weapon; 1 when a consumable was used.
int WeaponFire(Item* weapon, Item* shooter, int16_t launchAltitude, uint8_t direction, uint32_t aimPoint,
               int16_t aimAltitude, Item* target, uint8_t aimOnGround);
int WeaponIsReady(Unit* unit, Item* weapon);

// Seam only: a weapon item's type and count as the tests give them.
void WeaponSeamSet(Item* weapon, int type, int count);
// The shots fired.
int& TrooperSeamShots();
void TrooperSeamReset();
