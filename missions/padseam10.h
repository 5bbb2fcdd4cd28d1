#pragma once
// Trigger pads. (Seam: the pad work replaces this.)
struct Item;
// Applies the pads of the item's tiles after it was created, moved or left
// the map; non-zero when a pad was entered or left.
int UpdatePadsForObject(Item* item, int fresh, int leaving);
