#include "world/worldseam26.h"

#include "world/item.h"

int& WorldSeam26Deploys() {
  static int deploys = 0;
  return deploys;
}

void ItemDeploy(Item* item, uint32_t point, int, int, int, int) {
  if (!item) return;
  item->X = static_cast<int16_t>(point & 0xFFFF);
  item->Y = static_cast<int16_t>(point >> 16);
  item->Flags &= ~kItemUndeployed;
  ++WorldSeam26Deploys();
}

void ItemShow(Item*, int) {}

int IsObjectItem(const Item* item) {
  return item && (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon);
}

int16_t WorldObjectSubtype(const Item*) { return 0; }

void ResetItemsForLoad() {}
