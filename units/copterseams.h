#pragma once
// (Seam: the weapons, selection and orders work replaces these.) What the
// copter needs of weapon items and of the unit selection before those
// modules exist.
#include <cstdint>

#include "units/trooper.h"  // SpawnWeaponFromItem

// Weapon types, counts, firing, explosions and power-up images are the
// weapon modules' own.
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/weapon.h"

struct Item;

// The weapon item's pick-up time (a weapon item cannot be picked up before
// it).
uint32_t WeaponPickupTime(const Item* weapon);
void WeaponSetPickupTime(Item* weapon, uint32_t time);

// Seam only: a weapon item's type and count, and forgetting the pick-up
// times.
void CopterSeamSetWeapon(Item* weapon, int type, int32_t count);
void CopterSeamReset();
