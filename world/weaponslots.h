#pragma once
// Whether a trooper may take a weapon item lying on the map, and into which
// of its six weapon slots: some types go without a slot, and of the
// exclusive types a trooper holds one, which some others replace.
#include <cstdint>

struct Item;

constexpr int kTrooperWeaponSlots = 6;

int IsSlotlessWeaponType(int type);
int IsExclusiveWeaponType(int type);
// 1 when a trooper holding `held` may swap it for `offered`.
int WeaponTypeReplaces(int held, int offered);
// 1 when the trooper may take the item, with the slot in *slot (-1 for a
// slotless type); *refusedOwnDrop is set to 1 when the item is the one the
// trooper dropped last.
int FindWeaponSlot(Item* weapon, Item* trooper, int* slot, int* refusedOwnDrop);
