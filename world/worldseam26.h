#pragma once
// World services of the mission scripts. (Seam: the item deployment and
// object work replaces these.)
#include <cstdint>

struct Item;

// Puts the item on the map at the packed point (altitude -10000: on the
// ground; facing -1: kept).
void ItemDeploy(Item* item, uint32_t point, int resurrect, int ignored, int altitude, int facing);
void ItemShow(Item* item, int flag);
// 1 for map objects and weapon items.
int IsObjectItem(const Item* item);
// The object definition's subtype of a map object.
int16_t WorldObjectSubtype(const Item* object);
void ResetItemsForLoad();

// Seam only: the number of ItemDeploy calls so far.
int& WorldSeam26Deploys();
