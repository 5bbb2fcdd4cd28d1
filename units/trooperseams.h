#pragma once
// Weapons as the troopers call them. (Seam: the weapon work replaces
// these.)
#include <cstdint>

// Weapon types, counts, firing and explosions are the weapon modules' own.
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"

struct Item;

// The most a weapon item holds.
int WeaponMaxCount(const Item* weapon);

// Seam only: a weapon item's type and count as the tests give them.
void WeaponSeamSet(Item* weapon, int type, int count);
void TrooperSeamReset();
