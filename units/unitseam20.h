#pragma once
// (Seam: the weapon item, trooper, vehicle and copter records replace
// these.) What target search, orders, selection, the aiming marker and
// carry-over files read and ask of kinds not built yet. Until the records
// exist the values live beside the items; tests set them.
#include <cstdint>

#include "units/trooper.h"
#include "world/weaponslots.h"

struct Item;

// Weapon items, their type, count and reach, and the army heal live with
// the weapon items.
#include "units/weapon.h"
// Weapon slot rules.
#include "world/weaponslots.h"

// World objects: the object definition number and its armour.
#include "world/object.h"



// Seam only: setters for tests and forgetting them. A weapon record takes
// its type and count; a stand-in weapon item keeps them beside it.
void UnitSeam20SetWeapon(const Item* weapon, int32_t type, int32_t count);
// A stand-in weapon item's type (-1 none) and count.
int32_t UnitSeam20WeaponType(const Item* weapon, int32_t* count);
void UnitSeam20Reset();
