#pragma once
// World services that the unit kinds call and the item dispatch and world
// effects work will own. (Seam: they replace these.)
#include <cstdint>

struct Item;

// Takes the item off the map (undeploy).
void ItemUndeploy(Item* item);
// The wreck mark a dead unit leaves on the ground.
void LeaveWreckDecal(Item* item);
// Tells the other machines of a new item (the item-create message).
void AnnounceItemCreate(Item* item);
// A value of the object definition of the category and id; 0 when there is
// none.
int ObjectDefinitionValue(int category, int id);
// The object id of an object item (category, subtype and variant packed);
// 0 for anything else.
uint32_t ObjectItemId(const Item* item);
