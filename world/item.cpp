#include "world/item.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/map.h"

WorldItemIndexRecord WorldItemIndex;

namespace {

constexpr int32_t kIndexGrowth = 100;
constexpr int32_t kUidListGrowth = 20;
constexpr int32_t kRemapGrowth = 10;
// GameInfo keeps a counter for armies 0..4 only.
constexpr int kCounterArmies = 5;

struct UidRemapPair {
  uint32_t savedUid;
  uint32_t newUid;
};
struct UidRemapList {
  int32_t capacity;
  int32_t count;
  UidRemapPair* pairs;
};
UidRemapList gRemap;

// The entries a removal batch took out (see ItemIndexBeginRemovals).
Item gIndexHole{};
int32_t gRemovalDepth = 0;
int32_t gHoles = 0;

using UidSlot = WorldItemIndexRecord::UidSlot;

// Fibonacci hashing: serials run on one after another, and the top bits of
// the product spread them over the table.
size_t UidHome(uint32_t uid, int32_t bits) { return (uid * 0x9E3779B1u) >> (32 - bits); }

void UidTablePut(WorldItemIndexRecord& index, uint32_t uid, Item* item) {
  const size_t mask = (size_t{1} << index.uidBits) - 1;
  size_t s = UidHome(uid, index.uidBits);
  while (index.uidSlots[s].uid != 0) s = (s + 1) & mask;
  index.uidSlots[s] = {uid, item};
}

// Takes the uid out, moving back the slots after it that it pushed along
// (no markers of removed slots, so a miss stops at the first free slot).
void UidTableErase(WorldItemIndexRecord& index, uint32_t uid) {
  if (!index.uidSlots) return;
  UidSlot* slots = index.uidSlots;
  const size_t mask = (size_t{1} << index.uidBits) - 1;
  size_t hole = UidHome(uid, index.uidBits);
  while (slots[hole].uid != uid) {
    if (slots[hole].uid == 0) return;
    hole = (hole + 1) & mask;
  }
  for (size_t j = (hole + 1) & mask; slots[j].uid != 0; j = (j + 1) & mask) {
    // A slot whose home lies cyclically after the hole must stay past it.
    const size_t home = UidHome(slots[j].uid, index.uidBits);
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots[hole] = slots[j];
      hole = j;
    }
  }
  slots[hole] = {0, nullptr};
}

// Builds the table afresh from the entries, half full at most; it is built
// again once three quarters are taken.
void UidTableRebuild(WorldItemIndexRecord& index) {
  TrackedFree(index.uidSlots);
  index.uidSlots = nullptr;
  int32_t bits = 8;
  while (bits < 30 && (int64_t{1} << bits) < int64_t{index.count} * 2) ++bits;
  auto* slots = static_cast<UidSlot*>(TrackedCalloc(size_t{1} << bits, sizeof(UidSlot)));
  if (!slots) return;
  index.uidSlots = slots;
  index.uidBits = bits;
  for (int32_t i = 0; i < index.count; ++i)
    if (index.entries[i].item != &gIndexHole) UidTablePut(index, index.entries[i].uid, index.entries[i].item);
}

int32_t& Counter(int army) { return GameInfo.NextUidSerial[army]; }

// Raises the army's counter past the serial (hints read from files or peers).
void RaiseCounter(int army, uint32_t serial) {
  if (army < 0 || army >= kCounterArmies) return;
  const int64_t next = int64_t{Counter(army)} + 1;
  const int64_t past = int64_t{serial} + 1;
  Counter(army) = static_cast<int32_t>(next > past ? next : past);
}

bool UidInUse(uint32_t uid) {
  int32_t at;
  return FindUidIndex(uid, &at) >= 0;
}

// Starts the army's serials again from 1000, past the ones still in use.
void RestartCounter(int army) {
  DebugPrint("Uid serials of army %d used up; counting again from %u\n", army, kFirstSerial);
  uint32_t serial = kFirstSerial;
  while (serial <= kSerialRestart && UidInUse(static_cast<uint32_t>(army) << 21 | serial)) ++serial;
  Counter(army) = static_cast<int32_t>(serial);
}

int32_t BackRoom(const WorldItemIndexRecord& index) { return index.capacity - index.front - index.count; }

// Moves the entries to the middle of their block, half the free slots on
// either side.
void CentreEntries(WorldItemIndexRecord& index) {
  ItemIndexEntry* block = ItemIndexBlock(index);
  const int32_t front = (index.capacity - index.count) / 2;
  std::memmove(block + front, index.entries, static_cast<size_t>(index.count) * sizeof(ItemIndexEntry));
  index.entries = block + front;
  index.front = front;
}

// New items mostly land at one place, the end of the local army's uids
// (its shots and explosions), and the entries on the far side of it may
// number thousands: the shorter side moves instead.
bool InsertEntry(Item* item, int32_t at) {
  WorldItemIndexRecord& index = WorldItemIndex;
  if (index.count >= index.capacity) {
    if (index.capacity > INT32_MAX - kIndexGrowth) return false;
    const int32_t capacity = index.capacity + kIndexGrowth;
    // Every slot is taken, so the entries start at the block's start.
    auto* grown = static_cast<ItemIndexEntry*>(
        TrackedRealloc(ItemIndexBlock(index), static_cast<size_t>(capacity) * sizeof(ItemIndexEntry)));
    if (!grown) return false;
    index.entries = grown;
    index.front = 0;
    index.capacity = capacity;
  }
  bool down = at < index.count - at;
  if ((down ? index.front : BackRoom(index)) == 0) {
    if (index.capacity - index.count >= 2) CentreEntries(index);
    else down = !down;
  }
  if (down) {
    std::memmove(index.entries - 1, index.entries, static_cast<size_t>(at) * sizeof(ItemIndexEntry));
    --index.entries;
    --index.front;
  } else {
    std::memmove(&index.entries[at + 1], &index.entries[at],
                 static_cast<size_t>(index.count - at) * sizeof(ItemIndexEntry));
  }
  index.entries[at] = {.uid = item->Uid, .updateStamp = 0, .item = item};
  ++index.count;
  if (!index.uidSlots || int64_t{index.count} * 4 > (int64_t{3} << index.uidBits)) UidTableRebuild(index);
  else UidTablePut(index, item->Uid, item);
  return true;
}

}  // namespace

int32_t FindUidIndex(uint32_t uid, int32_t* insertAt) {
  const ItemIndexEntry* entries = WorldItemIndex.entries;
  const int32_t count = WorldItemIndex.count;
  // The first entry not below the uid, halving without branches: the index
  // is too large for the cache, and a taken-or-not guess at every step
  // misses half the time.
  int32_t low = 0;
  if (count > 0) {
    int32_t length = count;
    while (length > 1) {
      const int32_t half = length / 2;
      low = entries[low + half].uid < uid ? low + half : low;
      length -= half;
    }
    low += entries[low].uid < uid;
  }
  // A hole keeps its uid's place; an item given the same uid since then lies
  // beside it.
  for (int32_t i = low; i < count && entries[i].uid == uid; ++i)
    if (entries[i].item != &gIndexHole) return i;
  if (insertAt) *insertAt = low;
  return -1;
}

namespace {

// Where the last uid of each army went in: the army's next serial usually
// goes right after it.
int32_t gLastPlaced[8];

// FindUidIndex for a uid about to be given: true when it is in use. The
// place after the army's last one is taken when the entries on either side
// of it prove it the first entry above the uid (so no entry, hole or not,
// holds the uid); else the index is searched.
bool UidTaken(uint32_t uid, int32_t* insertAt) {
  const ItemIndexEntry* entries = WorldItemIndex.entries;
  const int32_t count = WorldItemIndex.count;
  const int32_t at = gLastPlaced[UidOwnerSide(uid)] + 1;
  if (at >= 0 && at <= count && (at == 0 || entries[at - 1].uid < uid) && (at == count || entries[at].uid > uid)) {
    *insertAt = at;
    return false;
  }
  return FindUidIndex(uid, insertAt) >= 0;
}

}  // namespace

uint32_t AllocItemUid(Item* item, uint32_t uidHint) {
  uint32_t uid;
  int army;
  int32_t at = 0;
  if (uidHint != 0) {
    if (uidHint < kFirstSerial || UidTaken(uidHint, &at)) {
      DebugPrint("Refused uid %u for a new item\n", uidHint);
      item->Uid = 0;
      return 0;
    }
    uid = uidHint;
    // The counter of the uid's own army moves past it as well as the header
    // army's, so that a later serial of either army never meets it. Army
    // bits 5..7 have no counter.
    army = UidOwnerSide(uid);
    RaiseCounter(item->Army & 7, uid & kSerialMask);
    if (army != (item->Army & 7)) RaiseCounter(army, uid & kSerialMask);
  } else {
    const uint32_t type = item->Type;
    army = (type == kItemTypeNull || type == kItemTypeProjectile || type == kItemTypeExplosion ||
            type == kItemTypeNotice)
               ? LocalArmy
               : item->Army;
    if (army < 0 || army >= kCounterArmies) army = 4;
    if (Counter(army) < static_cast<int32_t>(kFirstSerial)) Counter(army) = kFirstSerial;
    // Serials still in use (a restart, or a counter read from a file) are
    // skipped, so no uid is ever given twice.
    for (;;) {
      if (static_cast<uint32_t>(Counter(army)) > kSerialMask) RestartCounter(army);
      uid = static_cast<uint32_t>(army) << 21 | static_cast<uint32_t>(Counter(army)++);
      if (!UidTaken(uid, &at)) break;
    }
  }
  item->Uid = uid;
  if (!InsertEntry(item, at)) {
    item->Uid = 0;
    return 0;
  }
  gLastPlaced[UidOwnerSide(uid)] = at;
  for (int a = 0; a < kCounterArmies; ++a)
    if (Counter(a) > static_cast<int32_t>(kSerialRestart)) RestartCounter(a);
  return uid;
}

Item* ItemFromUid(uint32_t uid) {
  if (uid < kFirstSerial) return nullptr;
  const WorldItemIndexRecord& index = WorldItemIndex;
  if (index.uidSlots) {
    const size_t mask = (size_t{1} << index.uidBits) - 1;
    for (size_t s = UidHome(uid, index.uidBits);; s = (s + 1) & mask) {
      const UidSlot& slot = index.uidSlots[s];
      if (slot.uid == uid) return slot.item;
      if (slot.uid == 0) return nullptr;
    }
  }
  const int32_t i = FindUidIndex(uid, nullptr);
  return i < 0 ? nullptr : index.entries[i].item;
}

uint32_t ItemTypeOfUid(uint32_t uid) {
  const Item* item = ItemFromUid(uid);
  return item ? item->Type : 0;
}

const char* ItemDisplayName(const Item* item) {
  static char text[80];
  if (!item) return "";
  if (const NameTableEntry* entry = NameTableAt(item->NameIndex)) return entry->name;
  std::snprintf(text, sizeof text, "Item %u", item->Uid);
  return text;
}

int ItemInit(Item* item, const char* name, uint32_t type, uint32_t position, const Rect& box,
             int, uint32_t uidHint) {
  item->Type = type;
  const uint32_t uid = AllocItemUid(item, uidHint);
  item->NameIndex = uid != 0 ? BindItemScriptName(name, uid) : -1;
  item->X = PointX(position);
  item->Y = PointY(position);
  item->Tile = PosToTileIndex(position);
  item->BoxOffsetX = box.left;
  item->BoxOffsetY = box.top;
  item->BoxLeft = 0;
  item->BoxTop = 0;
  item->BoxRight = static_cast<int16_t>(box.right - box.left);
  item->BoxBottom = static_cast<int16_t>(box.bottom - box.top);
  if (uid == 0) return 0;
  ItemLinkWorld(item);
  return 1;
}

namespace {
int32_t gRemoveHint = -1;
}  // namespace

void ItemIndexRemoveHint(int32_t position) { gRemoveHint = position; }

int ItemIndexRemove(Item* item) {
  if (!item) return 0;
  // An entry holding both the item and its uid is the one the search finds:
  // no two entries that are not holes share a uid.
  int32_t i = gRemoveHint;
  if (i < 0 || i >= WorldItemIndex.count || WorldItemIndex.entries[i].item != item ||
      WorldItemIndex.entries[i].uid != item->Uid) {
    i = FindUidIndex(item->Uid, nullptr);
    if (i < 0 || WorldItemIndex.entries[i].item != item) return 0;
  }
  UidTableErase(WorldItemIndex, item->Uid);
  if (gRemovalDepth > 0) {
    WorldItemIndex.entries[i].item = &gIndexHole;
    ++gHoles;
    return 1;
  }
  WorldItemIndexRecord& index = WorldItemIndex;
  if (i < index.count - 1 - i) {
    std::memmove(index.entries + 1, index.entries, static_cast<size_t>(i) * sizeof(ItemIndexEntry));
    ++index.entries;
    ++index.front;
  } else {
    std::memmove(&index.entries[i], &index.entries[i + 1],
                 static_cast<size_t>(index.count - i - 1) * sizeof(ItemIndexEntry));
  }
  --index.count;
  if (WorldItemIndex.cursor > i) --WorldItemIndex.cursor;
  return 1;
}

void ItemIndexBeginRemovals() {
  if (gRemovalDepth++ == 0) gIndexHole.State = kStateGone;
}

void ItemIndexEndRemovals() {
  if (gRemovalDepth == 0 || --gRemovalDepth > 0 || gHoles == 0) return;
  // The entries keep their order; the cursor moves back past every hole
  // before it, as it did past each entry taken out.
  WorldItemIndexRecord& index = WorldItemIndex;
  const int32_t cursor = index.cursor;
  int32_t kept = 0;
  for (int32_t i = 0; i < index.count; ++i) {
    if (index.entries[i].item == &gIndexHole) {
      if (i < cursor) --index.cursor;
      continue;
    }
    if (kept != i) index.entries[kept] = index.entries[i];
    ++kept;
  }
  index.count = kept;
  gHoles = 0;
}

bool ItemIndexHole(const Item* item) { return item == &gIndexHole; }

void ItemIndexReset() {
  gHoles = 0;
  TrackedFree(ItemIndexBlock(WorldItemIndex));
  TrackedFree(WorldItemIndex.uidSlots);
  WorldItemIndex = WorldItemIndexRecord{};
  for (int army = 0; army < kCounterArmies; ++army) Counter(army) = kFirstSerial;
  UidRemapClear();
}

void UidListInit(UidList* list) { *list = UidList{0, 0, nullptr}; }

void UidListFree(UidList* list) {
  TrackedFree(list->array);
  *list = UidList{0, 0, nullptr};
}

int UidListAppend(UidList* list, uint32_t uid) {
  if (list->count >= list->capacity) {
    if (list->capacity > INT32_MAX - kUidListGrowth) return 0;
    const int32_t capacity = list->capacity + kUidListGrowth;
    auto* grown = static_cast<uint32_t*>(
        TrackedRealloc(list->array, static_cast<size_t>(capacity) * sizeof(uint32_t)));
    if (!grown) return 0;
    list->array = grown;
    list->capacity = capacity;
  }
  list->array[list->count++] = uid;
  return 1;
}

void UidListRemoveAt(UidList* list, int32_t index) {
  if (index < 0 || index >= list->count) return;
  std::memmove(&list->array[index], &list->array[index + 1],
               static_cast<size_t>(list->count - index - 1) * sizeof(uint32_t));
  --list->count;
  // Shrinks by a step once a whole step is free; the list still holds every
  // entry afterwards.
  if (list->count + kUidListGrowth > list->capacity) return;
  const int32_t capacity = list->capacity - kUidListGrowth;
  if (capacity == 0) {
    TrackedFree(list->array);
    list->array = nullptr;
    list->capacity = 0;
    return;
  }
  auto* shrunk = static_cast<uint32_t*>(
      TrackedRealloc(list->array, static_cast<size_t>(capacity) * sizeof(uint32_t)));
  if (!shrunk) return;  // the larger block stays
  list->array = shrunk;
  list->capacity = capacity;
}

void UidRemapClear() {
  TrackedFree(gRemap.pairs);
  gRemap = UidRemapList{};
}

int UidRemapAdd(uint32_t savedUid, uint32_t newUid) {
  if (gRemap.count >= gRemap.capacity) {
    if (gRemap.capacity > INT32_MAX - kRemapGrowth) return 0;
    const int32_t capacity = gRemap.capacity + kRemapGrowth;
    auto* grown = static_cast<UidRemapPair*>(
        TrackedAlloc(static_cast<size_t>(capacity) * sizeof(UidRemapPair)));
    if (!grown) return 0;
    if (gRemap.count > 0)
      std::memcpy(grown, gRemap.pairs, static_cast<size_t>(gRemap.count) * sizeof(UidRemapPair));
    TrackedFree(gRemap.pairs);
    gRemap.pairs = grown;
    gRemap.capacity = capacity;
  }
  gRemap.pairs[gRemap.count++] = {savedUid, newUid};
  return 1;
}

void UidRemapApply() {
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    if (!(item->State & kStateRemapSlots)) continue;
    item->State &= ~kStateRemapSlots;
    if (!IsUnit(item)) continue;
    uint32_t* slots = AsUnit(item)->SlotUids;
    for (int s = 0; s < 16; ++s) {
      if (slots[s] == 0) continue;
      for (int32_t p = 0; p < gRemap.count; ++p) {
        if (slots[s] == gRemap.pairs[p].savedUid) {
          slots[s] = gRemap.pairs[p].newUid;
          break;
        }
      }
    }
    if (item->Type == kItemTypeTrooper) item->State &= ~kStateSelected;
  }
}
