#pragma once
// One use of a weapon item by a shooter.
#include <cstdint>

struct Item;

// An aim altitude of -10000 means on the ground. 1 when the weapon type is
// consumable and the use went through (the caller takes one from the count).
int WeaponFire(Item* weapon, Item* shooter, int16_t launchAltitude, uint8_t direction, uint32_t aimPoint,
               int16_t aimAltitude, Item* target, uint8_t aimOnGround);
