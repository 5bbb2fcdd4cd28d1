/*
 * Saves and restores single items and their script names, and undeploys and frees items. SaveItem
 * writes a tag, the raw item header and, for units, the unit block; LoadItem starts at the header,
 * so its caller must already have read the tag. Restored items are remembered in gMade, and only
 * items in that set are deleted here.
 */
#include "world/itemseam20.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "missions/nametable.h"
#include "shell/savestream.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"

namespace {
// Each entry was allocated as a whole Unit, even for other item types. The casts back to Unit when
// deleting rely on the item being its first member.
std::unordered_set<Item*> gMade;

bool Within16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// An army the tables know and a box whose edges stay 16-bit at its position.
bool SoundHeader(const Item& h) {
  // Works in 64 bits so that extreme values from a save cannot overflow before they are tested. A
  // left edge at 32000 with a width of 1000 ends at 33000 and is refused.
  const int64_t width = int64_t{h.BoxRight} - h.BoxLeft, height = int64_t{h.BoxBottom} - h.BoxTop;
  const int64_t left = int64_t{h.X} + h.BoxOffsetX, top = int64_t{h.Y} + h.BoxOffsetY;
  return h.Army >= 0 && h.Army <= 4 && width >= 0 && height >= 0 && Within16(left) && Within16(top) &&
         Within16(left + width) && Within16(top + height);
}
}  // namespace

int SaveItem(SaveStream* stream, Item* item) {
  // The header is copied as raw memory, so the layout of its first kItemSavedSize bytes is the
  // save format.
  if (!WriteU32(stream, kItemRecordTag) || !WriteBytes(stream, item, kItemSavedSize)) return 0;
  return IsUnit(item) ? UnitSaveBlock(stream, AsUnit(item)) : 1;
}

Item* LoadItem(SaveStream* stream, int) {
  Item header{};
  if (!ReadBytes(stream, &header, kItemSavedSize) || !SoundHeader(header)) return nullptr;
  Unit* record = new Unit{};
  Item* item = &record->item;
  std::memcpy(static_cast<void*>(item), &header, kItemSavedSize);
  UnitInitBlock(record);
  // The uid is claimed last, so a unit block that fails to load leaves nothing in the index. The
  // item is not linked into the world yet, and freeing the followers and the record is enough.
  if ((IsUnit(item) && !UnitLoadBlock(stream, record)) || !AllocItemUid(item, header.Uid)) {
    UidListFree(&record->Followers);
    delete record;
    return nullptr;
  }
  ItemLinkWorld(item);
  gMade.insert(item);
  return item;
}

int SaveItemName(SaveStream* stream, Item* item) {
  const NameTableEntry* entry = NameTableAt(item->NameIndex);
  if (!entry || !entry->name) return WriteU32(stream, kItemNoNameTag);
  // The length counts the ending zero: a four-letter name is stored as 5, and the longest as 256.
  const uint32_t length = static_cast<uint32_t>(strnlen(entry->name, kItemNameBufferSize - 1)) + 1;
  const uint8_t nul = 0;
  return WriteU32(stream, kItemNameTag) && WriteU32(stream, length) && WriteBytes(stream, entry->name, length - 1) &&
         WriteBytes(stream, &nul, 1);
}

int LoadItemName(SaveStream* stream, Item* item) {
  uint32_t tag = 0;
  if (!ReadU32(stream, &tag)) return 0;
  if (tag == kItemNoNameTag) {
    item->NameIndex = -1;
    return 1;
  }
  uint32_t length = 0;
  if (tag != kItemNameTag || !ReadU32(stream, &length) || length == 0 || length > kItemNameBufferSize) return 0;
  char name[kItemNameBufferSize];
  if (!ReadBytes(stream, name, length)) return 0;
  // Overwrites the last byte read, so the name ends even if the file held something else there.
  name[length - 1] = '\0';
  SetItemScriptName(item, name);
  return 1;
}

void ItemUndeploy(Item* item) {
  if (item) item->Flags |= kItemUndeployed;
}

int FreeItem(Item* item, int removeFromIndex) {
  if (!item) return 0;
  // Done while the item still exists. An item missing from the index makes the result 0 but is
  // still freed below if it came from LoadItem.
  const int removed = removeFromIndex ? ItemIndexRemove(item) : 1;
  if (gMade.erase(item)) {
    DestroyItemObject(item, &MapWorldGrid, 1);
    if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
    delete reinterpret_cast<Unit*>(item);
  }
  return removed;
}

void ItemSeam20Reset() {
  for (Item* item : gMade) {
    ItemIndexRemove(item);
    DestroyItemObject(item, &MapWorldGrid, 1);
    if (Unit* unit = AsUnit(item)) UidListFree(&unit->Followers);
    delete reinterpret_cast<Unit*>(item);
  }
  // Cleared only after the loop; erasing entries one by one through FreeItem would invalidate the
  // iterator in use.
  gMade.clear();
}
