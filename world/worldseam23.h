#pragma once
// World services of the troopers. (Seam: the weapon slot rules replace
// these.)
#include <cstdint>

struct Item;

// 1 when the trooper may take the weapon item, with the slot in *slot (-1
// none); *refusedOwnDrop is set when it was refused as the trooper's own
// last drop.
int FindWeaponSlot(Item* weapon, Item* trooper, int* slot, int* refusedOwnDrop);
int IsExclusiveWeaponType(int type);
