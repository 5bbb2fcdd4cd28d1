#include "world/worldseam26.h"

#include "world/item.h"

void ItemShow(Item*, int) {}

int IsObjectItem(const Item* item) {
  return item && (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon);
}

int16_t WorldObjectSubtype(const Item*) { return 0; }
