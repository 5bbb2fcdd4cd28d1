/*
 * Restores part of an item's health in place; dead items stay dead.
 */
#include "world/healseam.h"

#include <algorithm>

#include "world/item.h"

void ItemHeal(Item* item, int percent, Item*) {
  if (!item || item->Health <= 0) return;
  percent = std::clamp(percent, 0, 100);
  // Division truncates: 25 percent of 30 adds 7.
  item->Health = std::min(item->FullHealth, item->Health + item->FullHealth * percent / 100);
}
