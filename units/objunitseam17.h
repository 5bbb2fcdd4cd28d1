#pragma once
// What world objects and the weapon slot rules call of the trooper and weapon
// work. (Seam: those issues replace these.)
#include <cstdint>

struct Item;

// The uid of the weapon item the trooper dropped last, 0 none.
uint32_t TrooperLastDroppedUid(const Item* trooper);

// Seam only: values for the tests.
void ObjUnitSeamSetLastDropped(const Item* trooper, uint32_t uid);
void ObjUnitSeamReset();
