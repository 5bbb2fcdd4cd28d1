#pragma once
// World services of the mission scripts. (Seam: the object work replaces
// these.)
#include <cstdint>

struct Item;

void ItemShow(Item* item, int flag);
