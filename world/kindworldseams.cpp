#include "world/kindworldseams.h"

#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/occupancy.h"

void ItemUndeploy(Item* item) {
  if (!item) return;
  item->Flags |= kItemUndeployed;
  RemoveItemFootprint(item);
  HideItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, 1);
}
void LeaveWreckDecal(Item*) {}
void AnnounceItemCreate(Item*) {}
int ObjectDefinitionValue(int, int) { return 0; }
uint32_t ObjectItemId(const Item*) { return 0; }
