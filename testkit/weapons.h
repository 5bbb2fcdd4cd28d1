#pragma once
// Weapon items for tests: bare items of the weapon type given a weapon's
// type and count.
struct Item;

void SetTestWeapon(Item* weapon, int type, int count);
