#pragma once
// World services of the mission scripts. (Seam: the object work replaces
// these.)
#include <cstdint>

struct Item;

void ItemShow(Item* item, int flag);
// 1 for map objects and weapon items.
int IsObjectItem(const Item* item);
// The object definition's subtype of a map object.
int16_t WorldObjectSubtype(const Item* object);
