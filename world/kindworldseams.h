#pragma once
// World services that the unit kinds call and the item dispatch and world
// effects work will own. (Seam: they replace these.)
#include <cstdint>

struct Item;

// The wreck mark a dead unit leaves on the ground.
void LeaveWreckDecal(Item* item);
// Tells the other machines of a new item (the item-create message).
void AnnounceItemCreate(Item* item);
// A value of the object definition of the category and id; 0 when there is
// none.
int ObjectDefinitionValue(int category, int id);
