#pragma once
// The weapon modules the troopers call, and the tests' weapon maker.
#include <cstdint>

// Weapon types, counts, firing and explosions are the weapon modules' own.
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"

struct Item;

// Seam only: a weapon item's type and count as the tests give them.
void WeaponSeamSet(Item* weapon, int type, int count);
void TrooperSeamReset();
