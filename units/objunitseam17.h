#pragma once
// What world objects and the weapon slot rules call of the unit, weapon and
// explosion work. (Seam: those issues replace these.)
#include <cstdint>

struct Item;

// Reveals units near the point for the duration.
void RevealArea(uint32_t point, int radius, int durationMs);
// A destroyed weapon item leaves the map and a weapon object is made from it.
void SpawnWeaponFromItem(Item* weapon);
void PreloadExplosionSound(int explosionType);
// The uid of the weapon item the trooper dropped last, 0 none.
uint32_t TrooperLastDroppedUid(const Item* trooper);
// Game time before which nobody picks the weapon item up.
uint32_t WeaponNoPickupTime(const Item* weapon);

// Seam only: values for the tests.
void ObjUnitSeamSetLastDropped(const Item* trooper, uint32_t uid);
void ObjUnitSeamSetNoPickupTime(const Item* weapon, uint32_t time);
struct ObjUnitSeamCall {
  const char* what;
  uint32_t uid;
  uint32_t point;
  int a, b;
};
// Calls of RevealArea and SpawnWeaponFromItem, in order.
const ObjUnitSeamCall* ObjUnitSeamCalls(int* count);
void ObjUnitSeamReset();
