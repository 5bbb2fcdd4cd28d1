#pragma once
// (Seam: the item kind dispatch replaces these.) One item's saved record and
// script name as saved games and carry-over files hold them, undeploying,
// and freeing one item. The stand-in keeps the item header and, for units,
// the unit block; the items it makes are its own to free.
#include <cstdint>

struct Item;
struct SaveStream;

constexpr uint32_t kItemsSectionEnd = 0x06660001;
constexpr uint32_t kItemRecordTag = 0x06660000;
constexpr uint32_t kItemNameTag = 0x06660669;
constexpr uint32_t kItemNoNameTag = 0x06660670;
constexpr uint32_t kItemNameBufferSize = 256;

int SaveItem(SaveStream* stream, Item* item);
// The re-created item, or null with nothing of it left in the world.
Item* LoadItem(SaveStream* stream, int carryOver);
int SaveItemName(SaveStream* stream, Item* item);
int LoadItemName(SaveStream* stream, Item* item);
void ItemUndeploy(Item* item);
// 1, or 0 when asked to remove an item that is not in the index.
int FreeItem(Item* item, int removeFromIndex);

// Seam only: frees every item the stand-in made.
void ItemSeam20Reset();
