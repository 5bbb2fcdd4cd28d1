#include "world/grid.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/memory.h"
#include "units/copter.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

WorldGrid MapWorldGrid;
uint32_t GridQueryStamp = 0;
// Moves on whenever a cell array or an entry's copy changes: an area walk's
// notes of a cell are good while it stands still.
static uint64_t gCellsVersion = 1;

// A cell's items in one array: the walks read it without chasing each
// link. The list's head is the array's last entry. Each entry carries a
// copy of the fields that turn most items away (GridItemChanged keeps it
// current), so a walk reads only the items it may take.
struct WorldCellEntry {
  // The item, bit 0 set while it is hidden (kItemUndeployed); bit 1 set when
  // the item is linked in a cell left of this one too, bit 2 when in a cell
  // above: a rectangle walk knows from them whether it met the item already.
  uintptr_t tagged;
  int32_t low;       // Altitude
  int32_t high;      // Altitude + Height
  int32_t hit[4];    // the hit box in map pixels
  static constexpr uintptr_t kHidden = 1, kLinkedLeft = 2, kLinkedAbove = 4, kBits = 7;
  Item* item() const { return reinterpret_cast<Item*>(tagged & ~kBits); }
  uintptr_t hidden() const { return tagged & kHidden; }
  // The item with its hidden bit, for comparing with an item's address.
  uintptr_t key() const { return tagged & ~(kLinkedLeft | kLinkedAbove); }
};
// Two entries a cache line.
static_assert(sizeof(WorldCellEntry) == 32);
static_assert(alignof(Item) >= 8, "bits 0-2 of an item's address are free");
// Each entry's world box (BoxLeft, BoxTop, BoxRight, BoxBottom), beside the
// entries: only the whole-box rectangle query reads it.
struct WorldCellBox {
  int32_t box[4];
};
struct WorldCellLead {
  Item* item;
  const ItemGridLink* link;
};
struct WorldCellVehicle {
  Item* item;
  const ItemGridLink* link;
  int32_t box[4];  // BoxLeft, BoxTop, BoxRight, BoxBottom
  uint32_t hidden;  // kItemUndeployed
  uint32_t type;
};
struct WorldCellArrays {
  std::vector<std::vector<WorldCellEntry>> cells;
  // The link of each entry of cells, at the same place.
  std::vector<std::vector<ItemGridLink*>> links;
  // The world box of each entry of cells, at the same place.
  std::vector<std::vector<WorldCellBox>> boxes;
  // Each cell's objects alone, in the same order: the bridge lookups ask
  // about a point crowded with units.
  std::vector<std::vector<WorldCellLead>> objects;
  // Each cell's vehicles alone, in the same order, with a copy of what the
  // vehicle point query tests.
  std::vector<std::vector<WorldCellVehicle>> vehicles;
};

namespace {

constexpr int kMaxGridLinks = 255;  // the item's link count is one byte

// The shooter, target and values handed to the parameterised filters.
Item* gFilterShooter = nullptr;
Item* gFilterTarget = nullptr;
int32_t gFilterValue = 0;
int32_t gFilterValue2 = 0;
Item* gFilterCopter = nullptr;

uint32_t NewStamp() {
  if (++GridQueryStamp == 0) {
    // After a wrap an old stamp could equal a new one: forget them all.
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) WorldItemIndex.entries[i].item->QueryStamp = 0;
    GridQueryStamp = 1;
  }
  return GridQueryStamp;
}

int32_t Links(int32_t width, int32_t height) {
  return GridLinksPerAxis(width) * GridLinksPerAxis(height);
}

// The world box at the item's position, each edge kept to 16 bits.
void MoveBoxToPosition(Item* item) {
  // A box read from a saved game may hold anything.
  const int64_t width = int64_t{item->BoxRight} - item->BoxLeft;
  const int64_t height = int64_t{item->BoxBottom} - item->BoxTop;
  item->BoxLeft = static_cast<int16_t>(int64_t{item->X} + item->BoxOffsetX);
  item->BoxTop = static_cast<int16_t>(int64_t{item->Y} + item->BoxOffsetY);
  item->BoxRight = static_cast<int16_t>(item->BoxLeft + width);
  item->BoxBottom = static_cast<int16_t>(item->BoxTop + height);
}

struct CellRange {
  int32_t c0, c1, r0, r1;
  int64_t Count() const {
    if (c1 < c0 || r1 < r0) return 0;
    return int64_t{c1 - c0 + 1} * (r1 - r0 + 1);
  }
};

// The cells a box or rectangle covers, clamped to the grid; false when it
// lies entirely outside.
bool CoveredCells(const WorldGrid* grid, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  CellRange& range) {
  if (!grid->cells || grid->width <= 0 || grid->height <= 0) return false;
  int32_t c0 = left >> kGridCellShift, c1 = right >> kGridCellShift;
  int32_t r0 = top >> kGridCellShift, r1 = bottom >> kGridCellShift;
  if (r1 < 0 || r0 > grid->height - 1 || c1 < 0 || c0 > grid->width - 1) return false;
  range.c0 = c0 < 0 ? 0 : c0;
  range.r0 = r0 < 0 ? 0 : r0;
  range.c1 = c1 > grid->width - 1 ? grid->width - 1 : c1;
  range.r1 = r1 > grid->height - 1 ? grid->height - 1 : r1;
  return true;
}

// The entry's copy of what the walks test first.
void CopyTested(WorldCellEntry& e, const Item* item) {
  e.tagged = reinterpret_cast<uintptr_t>(item) | ((item->Flags & kItemUndeployed) ? 1 : 0);
  e.low = item->Altitude;
  e.high = item->Altitude + item->Height;
  // HitBoxOf's sums, wrapping where a record not yet checked overflows them:
  // a walk reads the copy only of items whose box is sound.
  const bool unit = IsUnit(item);
  for (int k = 0; k < 4; ++k)
    e.hit[k] = static_cast<int32_t>(static_cast<uint32_t>(item->HitBox[k]) +
                                    static_cast<uint32_t>(unit ? (k % 2 ? item->Y : item->X) : 0));
}

// Where else the item of the link is linked: an item's links cover a
// rectangle of cells, its first link at the top left.
uintptr_t LinkedBits(const ItemGridLink* link, const Item* item, int32_t width) {
  const int32_t first = item->GridLinks ? item->GridLinks[0].cell : -1;
  if (first < 0 || link->cell < 0 || width <= 0) return 0;
  return (link->cell % width > first % width ? WorldCellEntry::kLinkedLeft : 0) |
         (link->cell / width > first / width ? WorldCellEntry::kLinkedAbove : 0);
}

void CopyTested(WorldCellEntry& e, WorldCellBox& b, const ItemGridLink* link, const Item* item, int32_t width) {
  CopyTested(e, item);
  e.tagged |= LinkedBits(link, item, width);
  b.box[0] = item->BoxLeft;
  b.box[1] = item->BoxTop;
  b.box[2] = item->BoxRight;
  b.box[3] = item->BoxBottom;
}

void CopyTested(WorldCellVehicle& v, const Item* item) {
  v.box[0] = item->BoxLeft;
  v.box[1] = item->BoxTop;
  v.box[2] = item->BoxRight;
  v.box[3] = item->BoxBottom;
  v.hidden = item->Flags & kItemUndeployed;
  v.type = item->Type;
}

// A debug build checks each copy a walk reads against the item: a writer
// that forgot GridItemChanged stops the program there.
inline void CheckCopy([[maybe_unused]] const WorldCellEntry& e, [[maybe_unused]] const WorldCellBox& b,
                      [[maybe_unused]] const ItemGridLink* link, [[maybe_unused]] int32_t width) {
#ifndef NDEBUG
  WorldCellEntry fresh = e;
  WorldCellBox freshBox = b;
  CopyTested(fresh, freshBox, link, e.item(), width);
  if (fresh.low != e.low || fresh.high != e.high || fresh.tagged != e.tagged || fresh.hit[0] != e.hit[0] ||
      fresh.hit[1] != e.hit[1] || fresh.hit[2] != e.hit[2] || fresh.hit[3] != e.hit[3] ||
      freshBox.box[0] != b.box[0] || freshBox.box[1] != b.box[1] || freshBox.box[2] != b.box[2] ||
      freshBox.box[3] != b.box[3]) {
    std::fprintf(stderr, "world grid: item %u (type %u) changed without GridItemChanged\n", e.item()->Uid,
                 e.item()->Type);
    std::abort();
  }
#endif
}

inline void CheckCopy([[maybe_unused]] const WorldCellVehicle& v) {
#ifndef NDEBUG
  WorldCellVehicle fresh = v;
  CopyTested(fresh, v.item);
  if (fresh.hidden != v.hidden || fresh.type != v.type || fresh.box[0] != v.box[0] || fresh.box[1] != v.box[1] ||
      fresh.box[2] != v.box[2] || fresh.box[3] != v.box[3]) {
    std::fprintf(stderr, "world grid: vehicle %u changed without GridItemChanged\n", v.item->Uid);
    std::abort();
  }
#endif
}

void TakeOutOfKindList(ItemGridLink* link, WorldGrid* grid) {
  if (link->kindPrev) {
    link->kindPrev->kindNext = link->kindNext;
  } else if (grid->vehicleCells && link->cell >= 0 && link->cell < grid->width * grid->height) {
    grid->vehicleCells[link->cell] = link->kindNext;
  }
  if (link->kindNext) link->kindNext->kindPrev = link->kindPrev;
  link->kindPrev = link->kindNext = nullptr;
  link->inKindList = false;
}

void TakeOutOfArray(const ItemGridLink* link, WorldGrid* grid) {
  ++gCellsVersion;
  if (!grid->cellArrays || link->cell < 0 || link->cell >= grid->width * grid->height) return;
  std::vector<WorldCellEntry>& cell = grid->cellArrays->cells[static_cast<size_t>(link->cell)];
  std::vector<ItemGridLink*>& links = grid->cellArrays->links[static_cast<size_t>(link->cell)];
  size_t at = static_cast<size_t>(link->arrayIndex);
  if (at >= links.size() || links[at] != link) {
    at = links.size();
    for (size_t i = links.size(); i-- > 0;)
      if (links[i] == link) {
        at = i;
        break;
      }
  }
  if (at < links.size()) {
    std::vector<WorldCellBox>& boxes = grid->cellArrays->boxes[static_cast<size_t>(link->cell)];
    cell.erase(cell.begin() + static_cast<std::ptrdiff_t>(at));
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(at));
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t i = at; i < links.size(); ++i) links[i]->arrayIndex = static_cast<int32_t>(i);
  }
  std::vector<WorldCellLead>& objects = grid->cellArrays->objects[static_cast<size_t>(link->cell)];
  for (size_t i = objects.size(); i-- > 0;)
    if (objects[i].link == link) {
      objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  std::vector<WorldCellVehicle>& vehicles = grid->cellArrays->vehicles[static_cast<size_t>(link->cell)];
  for (size_t i = vehicles.size(); i-- > 0;)
    if (vehicles[i].link == link) {
      vehicles.erase(vehicles.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

void TakeOut(ItemGridLink* link, WorldGrid* grid) {
  TakeOutOfArray(link, grid);
  if (link->inKindList) TakeOutOfKindList(link, grid);
  if (link->prev) {
    link->prev->next = link->next;
  } else if (grid->cells && link->cell < grid->width * grid->height) {
    grid->cells[link->cell] = link->next;
  }
  if (link->next) link->next->prev = link->prev;
  link->prev = link->next = nullptr;
  link->cell = -1;
}

void PushInto(ItemGridLink* link, Item* item, int32_t cell, WorldGrid* grid) {
  link->item = item;
  link->cell = cell;
  link->prev = nullptr;
  link->next = grid->cells[cell];
  if (link->next) link->next->prev = link;
  grid->cells[cell] = link;
  ++gCellsVersion;
  if (grid->cellArrays) {
    try {
      std::vector<WorldCellEntry>& entries = grid->cellArrays->cells[static_cast<size_t>(cell)];
      std::vector<ItemGridLink*>& links = grid->cellArrays->links[static_cast<size_t>(cell)];
      std::vector<WorldCellBox>& boxes = grid->cellArrays->boxes[static_cast<size_t>(cell)];
      WorldCellEntry entry{};
      WorldCellBox box{};
      CopyTested(entry, box, link, item, grid->width);
      boxes.push_back(box);
      links.push_back(link);
      entries.push_back(entry);
      link->arrayIndex = static_cast<int32_t>(entries.size() - 1);
      if (item->Type == kItemTypeObject) grid->cellArrays->objects[static_cast<size_t>(cell)].push_back({item, link});
      if (item->Type == kItemTypeVehicle) {
        WorldCellVehicle vehicle{item, link, {}, 0, 0};
        CopyTested(vehicle, item);
        grid->cellArrays->vehicles[static_cast<size_t>(cell)].push_back(vehicle);
      }
    } catch (const std::bad_alloc&) {
      // Without room the walks go back to the lists.
      delete grid->cellArrays;
      grid->cellArrays = nullptr;
    }
  }
  // The kind links mean something only while inKindList is set.
  link->inKindList = false;
  if (item->Type == kItemTypeVehicle && grid->vehicleCells) {
    link->inKindList = true;
    link->kindPrev = nullptr;
    link->kindNext = grid->vehicleCells[cell];
    if (link->kindNext) link->kindNext->kindPrev = link;
    grid->vehicleCells[cell] = link;
  }
}

ItemGridLink* MakeLinks(int32_t count) {
  auto* links = static_cast<ItemGridLink*>(
      TrackedCalloc(static_cast<size_t>(count), sizeof(ItemGridLink)));
  if (links)
    for (int32_t i = 0; i < count; ++i) links[i].cell = -1;
  return links;
}

// The cell of a point, -1 outside the grid.
int32_t PointCell(const WorldGrid* grid, uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  if (!grid->cells || x < 0 || y < 0) return -1;
  const int cx = x >> kGridCellShift, cy = y >> kGridCellShift;
  if (cx >= grid->width || cy >= grid->height) return -1;
  return cy * grid->width + cx;
}

bool InBox(int x, int y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

bool Touches(const Rect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return r.right >= left && r.bottom >= top && right >= r.left && bottom >= r.top;
}

// The hit box in map pixels.
Rect HitBoxOf(const Item* item) {
  Rect box = {item->HitBox[0], item->HitBox[1], item->HitBox[2], item->HitBox[3]};
  if (IsUnit(item)) {
    box.left += item->X;
    box.right += item->X;
    box.top += item->Y;
    box.bottom += item->Y;
  }
  return box;
}

bool InBand(const Item* item, int32_t low, int32_t high) {
  return item->Altitude <= high && item->Altitude + item->Height >= low;
}

// The main image of the element's owner, shown: the only element that the
// display queries count.
Item* MainImageOwner(const DisplayElement* element) {
  Item* item = element->owner;
  if (!item || element != item->Parts.parts || !DisplayElementIsShown(element)) return nullptr;
  return item;
}

bool PixelInOverlap(const Item* item, const Rect& image, const Rect& query) {
  Rect o;
  IntersectRect(image, query, &o);
  const int cx = (image.left + image.right) / 2, cy = (image.top + image.bottom) / 2;
  if (InBox(cx, cy, o.left, o.top, o.right, o.bottom) && HitTestItem(item, PackPoint(cx, cy)))
    return true;
  // Rows past the image's bottom can never hit, so the walk stops there.
  const int32_t bottom = query.bottom < image.bottom ? query.bottom : image.bottom;
  for (int32_t y = o.top; y < bottom; y += 8)
    for (int32_t x = o.left; x < o.right; x += 8)
      if (HitTestItem(item, PackPoint(x, y))) return true;
  return false;
}

// The items lie apart in memory: asks for the parts of each that the tests
// read (flags and hit box, and the query stamp where it is read) before the
// first test waits for one.
template <bool kReadsStamp>
inline void PrefetchTested(const std::vector<WorldCellEntry>& items) {
  for (const WorldCellEntry& e : items) {
    const char* at = reinterpret_cast<const char*>(e.item());
    __builtin_prefetch(at + offsetof(Item, Flags));
    __builtin_prefetch(at + offsetof(Item, HitBox));
    if (kReadsStamp) __builtin_prefetch(at + offsetof(Item, QueryStamp));
  }
}

// Calls visit with each item linked in the cell, in the list's order. A
// visit that reads the query stamp of most items asks for it to be fetched.
template <bool kReadsStamp = true, typename Visit>
void ForEachInCell(const WorldGrid* grid, int32_t cell, Visit visit) {
  if (grid->cellArrays) {
    const std::vector<WorldCellEntry>& items = grid->cellArrays->cells[static_cast<size_t>(cell)];
    PrefetchTested<kReadsStamp>(items);
    for (size_t i = items.size(); i-- > 0;) visit(items[i].item());
    return;
  }
  for (ItemGridLink* link = grid->cells[cell]; link; link = link->next) visit(link->item);
}

// Chains, through QueryNext, each deployed item linked in the range's cells
// that accept takes, visiting an item once however many cells it spans. The
// last accepted item heads the chain.
template <typename Accept>
Item* CollectInCells(WorldGrid* grid, const CellRange& range, uint32_t stamp, Accept accept) {
  Item* chain = nullptr;
  for (int32_t r = range.r0; r <= range.r1; ++r)
    for (int32_t c = range.c0; c <= range.c1; ++c)
      ForEachInCell(grid, r * grid->width + c, [&](Item* item) {
        if (item->QueryStamp == stamp) return;
        item->QueryStamp = stamp;
        if (item->Flags & kItemUndeployed) return;
        if (!accept(item)) return;
        item->QueryNext = chain;
        chain = item;
      });
  return chain;
}

// A debug build checks that a rectangle walk over the copies meets the items
// the walk over the items would: one it passes over as met already carries
// the query's stamp, one it takes as new does not.
inline void CheckMet([[maybe_unused]] const Item* item, [[maybe_unused]] uint32_t stamp,
                     [[maybe_unused]] bool met) {
#ifndef NDEBUG
  if ((item->QueryStamp == stamp) != met) {
    std::fprintf(stderr, "world grid: item %u met out of turn in a walk\n", item->Uid);
    std::abort();
  }
#endif
}

// CollectInCells over the cell arrays, with the same items stamped and the
// same chain, reading only the items that the copies do not turn away: an
// item linked in an earlier cell of the range was met there (an item's
// links cover a rectangle of cells, and a walk's stamp is new), and near
// rejects from the entry and its world box what accept would.
template <typename Near, typename Accept>
Item* CollectInCellArrays(WorldGrid* grid, const CellRange& range, uint32_t stamp, const Item* excluded, Near near,
                          Accept accept) {
  const WorldCellArrays& arrays = *grid->cellArrays;
  Item* chain = nullptr;
  for (int32_t r = range.r0; r <= range.r1; ++r)
    for (int32_t c = range.c0; c <= range.c1; ++c) {
      const size_t cell = static_cast<size_t>(r * grid->width + c);
      const uintptr_t met = (c > range.c0 ? WorldCellEntry::kLinkedLeft : 0) |
                            (r > range.r0 ? WorldCellEntry::kLinkedAbove : 0);
      const std::vector<WorldCellEntry>& entries = arrays.cells[cell];
      const std::vector<WorldCellBox>& boxes = arrays.boxes[cell];
      for (size_t i = entries.size(); i-- > 0;) {
        const WorldCellEntry& e = entries[i];
        CheckCopy(e, boxes[i], arrays.links[cell][i], grid->width);
        Item* item = e.item();
        if ((e.tagged & met) || item == excluded) {
          CheckMet(item, stamp, true);
          continue;
        }
        CheckMet(item, stamp, false);
        item->QueryStamp = stamp;
        if (e.hidden() || !near(e, boxes[i]) || !accept(item)) continue;
        item->QueryNext = chain;
        chain = item;
      }
    }
  return chain;
}

// Calls visit with the entry of each item linked in the cell, in the list's
// order: the arrays' own entries, or ones made from the items on the lists.
template <typename Visit>
void ForEachEntryInCell(const WorldGrid* grid, int32_t cell, Visit visit) {
  if (grid->cellArrays) {
    const std::vector<WorldCellEntry>& entries = grid->cellArrays->cells[static_cast<size_t>(cell)];
    for (size_t i = entries.size(); i-- > 0;) {
      CheckCopy(entries[i], grid->cellArrays->boxes[static_cast<size_t>(cell)][i],
                grid->cellArrays->links[static_cast<size_t>(cell)][i], grid->width);
      visit(entries[i]);
    }
    return;
  }
  for (ItemGridLink* link = grid->cells[cell]; link; link = link->next) {
    WorldCellEntry e{};
    CopyTested(e, link->item);
    visit(e);
  }
}

// Calls visit with the entry of each item linked in the range's cells until
// it returns true; whether one did. The order does not count: only the
// items' tests are read, and they answer alike for an item however often
// asked, so over the arrays an item over several cells is visited in the
// first alone (over the lists, once in each).
template <typename Visit>
bool AnyInCells(const WorldGrid* grid, const CellRange& range, Visit visit) {
  for (int32_t r = range.r0; r <= range.r1; ++r)
    for (int32_t c = range.c0; c <= range.c1; ++c) {
      const int32_t cell = r * grid->width + c;
      if (grid->cellArrays) {
        const uintptr_t met = (c > range.c0 ? WorldCellEntry::kLinkedLeft : 0) |
                              (r > range.r0 ? WorldCellEntry::kLinkedAbove : 0);
        const std::vector<WorldCellEntry>& entries = grid->cellArrays->cells[static_cast<size_t>(cell)];
        for (size_t i = 0; i < entries.size(); ++i) {
          CheckCopy(entries[i], grid->cellArrays->boxes[static_cast<size_t>(cell)][i],
                    grid->cellArrays->links[static_cast<size_t>(cell)][i], grid->width);
          if (!(entries[i].tagged & met) && visit(entries[i])) return true;
        }
      } else {
        for (ItemGridLink* link = grid->cells[cell]; link; link = link->next) {
          WorldCellEntry e{};
          CopyTested(e, link->item);
          if (visit(e)) return true;
        }
      }
    }
  return false;
}

// The copies' tests of a rectangle walk, without a branch each: most
// entries fail one of them, and which one is hard to foresee.
inline int BandBit(const WorldCellEntry& e, int32_t low, int32_t high) {
  return static_cast<int>(e.low <= high) & static_cast<int>(e.high >= low);
}
inline int NearRect(const WorldCellEntry& e, const Rect& r, const Item* excluded) {
  return static_cast<int>(e.key() != reinterpret_cast<uintptr_t>(excluded)) & static_cast<int>(e.hidden() == 0) &
         static_cast<int>(r.right >= e.hit[0]) & static_cast<int>(r.bottom >= e.hit[1]) &
         static_cast<int>(e.hit[2] >= r.left) & static_cast<int>(e.hit[3] >= r.top);
}

Rect HitOf(const WorldCellEntry& e) { return Rect{e.hit[0], e.hit[1], e.hit[2], e.hit[3]}; }

Item* RectBand(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high, const Item* excluded,
               bool lattice, ItemFilter filter = nullptr) {
  const uint32_t stamp = NewStamp();
  if (excluded) const_cast<Item*>(excluded)->QueryStamp = stamp;
  if (lattice && (rect.right <= rect.left || rect.bottom <= rect.top)) return nullptr;
  CellRange range;
  if (!CoveredCells(grid, rect.left, rect.top, rect.right, rect.bottom, range)) return nullptr;
  if (grid->cellArrays)
    return CollectInCellArrays(
        grid, range, stamp, excluded,
        [&](const WorldCellEntry& e, const WorldCellBox&) { return NearRect(e, rect, excluded) & BandBit(e, low, high); },
        [&](Item* item) {
          return (!filter || filter(item)) && (!lattice || ItemLatticeHits(rect, item, HitBoxOf(item)));
        });
  return CollectInCells(grid, range, stamp, [&](Item* item) {
    if (!InBand(item, low, high)) return false;
    const Rect hb = HitBoxOf(item);
    if (!Touches(rect, hb.left, hb.top, hb.right, hb.bottom)) return false;
    if (filter && !filter(item)) return false;
    return !lattice || ItemLatticeHits(rect, item, hb);
  });
}

Item* PointQuery(uint32_t point, WorldGrid* grid, ItemFilter filter) {
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return nullptr;
  const int x = PointX(point), y = PointY(point);
  Item* chain = nullptr;
  ForEachInCell<false>(grid, cell, [&](Item* item) {
    if (item->Flags & kItemUndeployed) return;
    if (!InBox(x, y, item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom)) return;
    if (filter && !filter(item)) return;
    if (item->Parts.mask && !MaskHitTest(item, point)) return;
    item->QueryNext = chain;
    chain = item;
  });
  return chain;
}

// Each of the item's entries in the grid's arrays takes the item's fields.
void RefreshCopies(Item* item, WorldGrid* grid) {
  ++gCellsVersion;
  WorldCellArrays* arrays = grid->cellArrays;
  if (!arrays || !item->GridLinks) return;
  const int32_t cells = grid->width * grid->height;
  for (int i = 0; i < item->GridLinkCount && item->GridLinks[i].cell >= 0; ++i) {
    const ItemGridLink& link = item->GridLinks[i];
    if (link.cell >= cells) continue;
    const std::vector<ItemGridLink*>& links = arrays->links[static_cast<size_t>(link.cell)];
    const size_t at = static_cast<size_t>(link.arrayIndex);
    // A link of another grid (a test's) is left to that grid.
    if (at < links.size() && links[at] == &link)
      CopyTested(arrays->cells[static_cast<size_t>(link.cell)][at], arrays->boxes[static_cast<size_t>(link.cell)][at],
                 &link, item, grid->width);
    if (item->Type != kItemTypeVehicle) continue;
    for (WorldCellVehicle& v : arrays->vehicles[static_cast<size_t>(link.cell)])
      if (v.link == &link) CopyTested(v, item);
  }
}

}  // namespace

// Whether the item's hit test takes a point of the rectangle's 8-pixel
// lattice. ItemContainsPoint's choice of test is made once for the item;
// a point outside the hit box never hits, tested on the packed
// co-ordinates.
bool ItemLatticeHits(const Rect& rect, const Item* item, const Rect& hb) {
  // Which lattice columns and rows a box [left, right) x [top, bottom) takes.
  auto columnIn = [&](int32_t left, int32_t right) {
    for (int32_t x = rect.left; x < rect.right; x += 8) {
      const int16_t px = static_cast<int16_t>(x);
      if (px >= left && px < right) return true;
    }
    return false;
  };
  auto rowIn = [&](int32_t top, int32_t bottom) {
    for (int32_t y = rect.top; y < rect.bottom; y += 8) {
      const int16_t py = static_cast<int16_t>(y);
      if (py >= top && py < bottom) return true;
    }
    return false;
  };
  // Every lattice point inside the hit box, to the point test.
  auto anyPoint = [&](auto hits) {
    for (int32_t x = rect.left; x < rect.right; x += 8) {
      const int16_t px = static_cast<int16_t>(x);
      if (px < hb.left || px >= hb.right) continue;
      for (int32_t y = rect.top; y < rect.bottom; y += 8) {
        const int16_t py = static_cast<int16_t>(y);
        if (py < hb.top || py >= hb.bottom) continue;
        if (hits(px, py)) return true;
      }
    }
    return false;
  };
  if (item->Flags & kItemSelfMask || item->Parts.mask)
    return anyPoint([&](int x, int y) { return ItemContainsPoint(PackPoint(x, y), item) != 0; });
  if (item->Type == kItemTypeVehicle || item->Type == kItemTypeCreature) {
    const DisplayElement* main = ItemElement(item);
    if (!main || !main->image) return false;
    const Sprite* image = main->image;
    const int dx = image->hotX - item->X, dy = image->hotY - item->Y;
    return anyPoint([&](int x, int y) { return SpriteHitTest(image, PackPoint(x + dx, y + dy)) != 0; });
  }
  // A box in both: a column and a row inside both make a point inside both.
  const int32_t* cb = item->Parts.collisionBox;
  return columnIn(std::max<int32_t>(hb.left, item->X + cb[0]), std::min<int32_t>(hb.right, item->X + cb[2])) &&
         rowIn(std::max<int32_t>(hb.top, item->Y + cb[1]), std::min<int32_t>(hb.bottom, item->Y + cb[3]));
}

void WorldGridInit(WorldGrid* grid, int32_t widthPixels, int32_t heightPixels) {
  WorldGridFree(grid);
  if (widthPixels <= 0 || heightPixels <= 0) return;
  const int32_t w = (widthPixels + 127) / 128, h = (heightPixels + 127) / 128;
  grid->cells = static_cast<ItemGridLink**>(
      TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(ItemGridLink*)));
  if (!grid->cells) return;
  grid->vehicleCells = static_cast<ItemGridLink**>(
      TrackedCalloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(ItemGridLink*)));
  try {
    grid->cellArrays = new WorldCellArrays;
    grid->cellArrays->cells.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    grid->cellArrays->links.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    grid->cellArrays->boxes.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    grid->cellArrays->objects.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    grid->cellArrays->vehicles.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    delete grid->cellArrays;
    grid->cellArrays = nullptr;
  }
  grid->width = w;
  grid->height = h;
}

void WorldGridEmpty(WorldGrid* grid) {
  ++gCellsVersion;
  const size_t n = static_cast<size_t>(grid->width) * static_cast<size_t>(grid->height);
  if (grid->cells) std::fill(grid->cells, grid->cells + n, nullptr);
  if (grid->vehicleCells) std::fill(grid->vehicleCells, grid->vehicleCells + n, nullptr);
  if (grid->cellArrays) {
    for (std::vector<WorldCellEntry>& cell : grid->cellArrays->cells) cell.clear();
    for (std::vector<ItemGridLink*>& cell : grid->cellArrays->links) cell.clear();
    for (std::vector<WorldCellBox>& cell : grid->cellArrays->boxes) cell.clear();
    for (std::vector<WorldCellLead>& cell : grid->cellArrays->objects) cell.clear();
    for (std::vector<WorldCellVehicle>& cell : grid->cellArrays->vehicles) cell.clear();
  }
}

void WorldGridFree(WorldGrid* grid) {
  ++gCellsVersion;
  delete grid->cellArrays;
  TrackedFree(grid->vehicleCells);
  TrackedFree(grid->cells);
  *grid = WorldGrid{};
}

int GridLinksPerAxis(int32_t size) { return size <= 1 ? 2 : (size - 1) / 128 + 2; }

void ItemLinkWorld(Item* item) {
  MoveBoxToPosition(item);
  WorldGridUnlink(item, &MapWorldGrid);
  if (!(item->Flags & kItemMap)) return;
  if (!item->GridLinks) {
    const int32_t count = Links(item->BoxRight - item->BoxLeft, item->BoxBottom - item->BoxTop);
    if (count > kMaxGridLinks) {
      DebugPrint("Item %u is too large for the world grid\n", item->Uid);
      return;
    }
    item->GridLinks = MakeLinks(count);
    if (!item->GridLinks) return;
    item->GridLinkCount = static_cast<uint8_t>(count);
  }
  if (item->Flags & kItemUndeployed || item->State & kStateCarried) return;
  WorldGridLink(item, &MapWorldGrid);
}

void ItemSetBounds(Item* item, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  WorldGridUnlink(item, &MapWorldGrid);
  item->BoxOffsetX = left;
  item->BoxOffsetY = top;
  item->BoxLeft = item->X + left;
  item->BoxTop = item->Y + top;
  item->BoxRight = item->X + right;
  item->BoxBottom = item->Y + bottom;
  if (!(item->Flags & kItemMap)) return;
  const int32_t count = Links(right - left, bottom - top);
  if (count > kMaxGridLinks) {
    DebugPrint("Item %u is too large for the world grid\n", item->Uid);
    return;
  }
  if (count > item->GridLinkCount) {
    ItemGridLink* links = MakeLinks(count);
    if (!links) return;
    TrackedFree(item->GridLinks);
    item->GridLinks = links;
    item->GridLinkCount = static_cast<uint8_t>(count);
  }
  for (int i = 0; i < item->GridLinkCount; ++i) item->GridLinks[i].cell = -1;
  // A carried item stays out of the grid whatever its look.
  if (item->Flags & kItemUndeployed || item->State & kStateCarried) return;
  WorldGridLink(item, &MapWorldGrid);
}

void WorldGridLink(Item* item, WorldGrid* grid) {
  if (!(item->Flags & kItemMap) || item->State & kStateLinked || !item->GridLinks) return;
  CellRange range;
  if (!CoveredCells(grid, item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom, range)) {
    DebugPrint("Item cannot be inserted in world grid\n");
    return;
  }
  if (range.Count() > item->GridLinkCount) {
    DebugPrint("Item %u covers more cells than it has links\n", item->Uid);
    return;
  }
  int used = 0;
  for (int32_t r = range.r0; r <= range.r1; ++r)
    for (int32_t c = range.c0; c <= range.c1; ++c)
      PushInto(&item->GridLinks[used++], item, r * grid->width + c, grid);
  for (int i = used; i < item->GridLinkCount; ++i) item->GridLinks[i].cell = -1;
  item->State |= kStateLinked;
}

void WorldGridUnlink(Item* item, WorldGrid* grid) {
  for (int i = 0; i < item->GridLinkCount && item->GridLinks[i].cell >= 0; ++i)
    TakeOut(&item->GridLinks[i], grid);
  item->State &= ~kStateLinked;
}

void WorldGridRelink(Item* item, WorldGrid* grid, int force) {
  if (!(item->State & kStateLinked)) return;
  if (!force && item->X == item->PrevX && item->Y == item->PrevY) return;
  MoveBoxToPosition(item);
  CellRange range;
  if (!CoveredCells(grid, item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom, range) ||
      range.Count() > item->GridLinkCount) {
    WorldGridUnlink(item, grid);
    return;
  }
  int used = 0;
  for (int32_t r = range.r0; r <= range.r1; ++r)
    for (int32_t c = range.c0; c <= range.c1; ++c) {
      ItemGridLink* link = &item->GridLinks[used++];
      const int32_t cell = r * grid->width + c;
      if (link->cell == cell) continue;
      if (link->cell >= 0) TakeOut(link, grid);
      PushInto(link, item, cell, grid);
    }
  for (; used < item->GridLinkCount && item->GridLinks[used].cell >= 0; ++used)
    TakeOut(&item->GridLinks[used], grid);
  item->State |= kStateLinked;
  // The links kept in their cells hold the copies of before the move.
  RefreshCopies(item, grid);
}

void DestroyItemObject(Item* item, WorldGrid* grid, int unlink) {
  if (!item->GridLinks) return;
  if (unlink) WorldGridUnlink(item, grid);
  TrackedFree(item->GridLinks);
  item->GridLinks = nullptr;
  item->GridLinkCount = 0;
}

void GridItemChanged(Item* item) {
  if (item) RefreshCopies(item, &MapWorldGrid);
}

void ResetQueryStamps() {
  GridQueryStamp = 0;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) WorldItemIndex.entries[i].item->QueryStamp = 0;
}

Item* GridQueryPoint(uint32_t point, WorldGrid* grid) { return PointQuery(point, grid, nullptr); }

Item* GridQueryPointFiltered(uint32_t point, WorldGrid* grid, ItemFilter filter) {
  return PointQuery(point, grid, filter ? filter : AcceptAllFilter);
}

Item* GridQueryPointVehicles(uint32_t point, WorldGrid* grid) {
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return nullptr;
  const int x = PointX(point), y = PointY(point);
  Item* chain = nullptr;
  if (grid->cellArrays) {
    // The copies answer: no vehicle's record is read.
    const std::vector<WorldCellVehicle>& vehicles = grid->cellArrays->vehicles[static_cast<size_t>(cell)];
    for (size_t i = vehicles.size(); i-- > 0;) {
      const WorldCellVehicle& v = vehicles[i];
      CheckCopy(v);
      if (v.hidden || v.type != kItemTypeVehicle || !InBox(x, y, v.box[0], v.box[1], v.box[2], v.box[3])) continue;
      v.item->QueryNext = chain;
      chain = v.item;
    }
    return chain;
  }
  if (grid->vehicleCells) {
    for (ItemGridLink* link = grid->vehicleCells[cell]; link; link = link->kindNext) {
      Item* item = link->item;
      if (item->Flags & kItemUndeployed || item->Type != kItemTypeVehicle) continue;
      if (!InBox(x, y, item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom)) continue;
      item->QueryNext = chain;
      chain = item;
    }
    return chain;
  }
  for (ItemGridLink* link = grid->cells[cell]; link; link = link->next) {
    Item* item = link->item;
    if (item->Flags & kItemUndeployed || item->Type != kItemTypeVehicle) continue;
    if (!InBox(x, y, item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom)) continue;
    item->QueryNext = chain;
    chain = item;
  }
  return chain;
}

Item* GridQueryRect(const Rect& rect, WorldGrid* grid, ItemFilter filter) {
  const uint32_t stamp = NewStamp();
  CellRange range;
  if (!CoveredCells(grid, rect.left, rect.top, rect.right, rect.bottom, range)) return nullptr;
  if (grid->cellArrays)
    return CollectInCellArrays(
        grid, range, stamp, nullptr,
        [&](const WorldCellEntry&, const WorldCellBox& b) { return Touches(rect, b.box[0], b.box[1], b.box[2], b.box[3]); },
        [&](Item* item) { return !filter || filter(item); });
  return CollectInCells(grid, range, stamp, [&](Item* item) {
    return Touches(rect, item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom) &&
           (!filter || filter(item));
  });
}

Item* GridQueryRectAll(const Rect& rect, WorldGrid* grid) { return GridQueryRect(rect, grid, nullptr); }

Item* GridQueryRectBand(const Rect& rect, int32_t low, int32_t high, const Item* excluded) {
  return RectBand(rect, &MapWorldGrid, low, high, excluded, false);
}

Item* GridQueryRectHeight(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high,
                          const Item* excluded) {
  return RectBand(rect, grid, low, high, excluded, true);
}

Item* GridQueryRectHeightFiltered(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high, const Item* excluded,
                                  ItemFilter filter) {
  return RectBand(rect, grid, low, high, excluded, true, filter);
}

namespace {

// A point gather's test of one cell entry: the entry's copies turn most
// items away, so only the few whose hit box holds the point are read (their
// stamp first). The item taken is stamped (only when taken: a caller
// gathering several points may meet it again at a point it does contain).
inline Item* PointEntryTaken(const WorldCellEntry& e, uint32_t point, int x, int y, int32_t low, int32_t high,
                             const Item* excluded, uint32_t stamp, bool fresh, ItemFilter filter = nullptr) {
  // ItemContainsPoint's first test, here without the call.
  if (!(!e.hidden() & (e.low <= high) & (e.high >= low) & (x >= e.hit[0]) & (x < e.hit[2]) & (y >= e.hit[1]) &
        (y < e.hit[3])))
    return nullptr;
  Item* item = e.item();
  if (item == excluded) return nullptr;
  if (fresh) CheckMet(item, stamp, false);
  else if (item->QueryStamp == stamp) return nullptr;
  if ((filter && !filter(item)) || !ItemContainsPoint(point, item)) return nullptr;
  item->QueryStamp = stamp;
  return item;
}

Item* GatherAtPoint(uint32_t point, WorldGrid* grid, const Item* excluded, Item* chain, uint32_t stamp, int32_t low,
                    int32_t high, ItemFilter filter) {
  // Under a new stamp no item of the cell carries it yet (each is linked
  // there once): the stamp need not be read.
  const bool fresh = stamp == 0;
  if (stamp == 0) {
    stamp = NewStamp();
    chain = nullptr;
  }
  if (excluded) const_cast<Item*>(excluded)->QueryStamp = stamp;
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return chain;
  const int x = PointX(point), y = PointY(point);
  ForEachEntryInCell(grid, cell, [&](const WorldCellEntry& e) {
    if (Item* item = PointEntryTaken(e, point, x, y, low, high, excluded, stamp, fresh, filter)) {
      item->QueryNext = chain;
      chain = item;
    }
  });
  return chain;
}
}  // namespace

Item* GridItemsAtPointBand(uint32_t point, WorldGrid* grid, const Item* excluded, Item* chain,
                           uint32_t stamp, int32_t low, int32_t high) {
  return GatherAtPoint(point, grid, excluded, chain, stamp, low, high, nullptr);
}

void GridAreaWalkBegin(GridAreaWalk* walk, WorldGrid* grid, const Rect& area, int32_t low, int32_t high) {
  walk->area = area;
  walk->low = low;
  walk->high = high;
  walk->grid = grid;
  walk->arrays = grid->cellArrays;
  walk->filter = nullptr;
  for (GridAreaWalk::Noted& n : walk->noted) n.cell = -1;
  walk->next = 0;
}

Item* GridAreaItemsAtPoint(GridAreaWalk* walk, uint32_t point, const Item* excluded, Item* chain, uint32_t stamp) {
  WorldGrid* grid = const_cast<WorldGrid*>(walk->grid);
  const int x = PointX(point), y = PointY(point);
  const Rect& a = walk->area;
  if (!grid->cellArrays || grid->cellArrays != walk->arrays || x < a.left || x > a.right || y < a.top ||
      y > a.bottom)
    return GridItemsAtPointBand(point, grid, excluded, chain, stamp, walk->low, walk->high);
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return GridItemsAtPointBand(point, grid, excluded, chain, stamp, walk->low, walk->high);
  GridAreaWalk::Noted* noted = nullptr;
  for (GridAreaWalk::Noted& n : walk->noted)
    if (n.cell == cell && n.version == gCellsVersion) noted = &n;
  const std::vector<WorldCellEntry>& entries = grid->cellArrays->cells[static_cast<size_t>(cell)];
  if (!noted) {
    // The entries whose copies could take some point of the area, in the
    // walk's order.
    noted = &walk->noted[walk->next];
    walk->next = (walk->next + 1) % GridAreaWalk::kCells;
    noted->cell = cell;
    noted->version = gCellsVersion;
    noted->count = 0;
    for (size_t i = entries.size(); i-- > 0;) {
      const WorldCellEntry& e = entries[i];
      if (!(!e.hidden() & (e.low <= walk->high) & (e.high >= walk->low) & (a.right >= e.hit[0]) &
            (a.left < e.hit[2]) & (a.bottom >= e.hit[1]) & (a.top < e.hit[3])))
        continue;
      if (noted->count == GridAreaWalk::kNoted || i > UINT16_MAX) {
        noted->count = -1;
        break;
      }
      noted->at[noted->count++] = static_cast<uint16_t>(i);
    }
  }
  if (noted->count < 0)
    return GridItemsAtPointBand(point, grid, excluded, chain, stamp, walk->low, walk->high);
  const bool fresh = stamp == 0;
  if (stamp == 0) {
    stamp = NewStamp();
    chain = nullptr;
  }
  if (excluded) const_cast<Item*>(excluded)->QueryStamp = stamp;
  const int32_t low = walk->low, high = walk->high;
  // GridItemsAtPointBand's walk over the noted entries alone: an entry
  // not noted holds no point of the area.
  for (int k = 0; k < noted->count; ++k) {
    const size_t i = noted->at[k];
    const WorldCellEntry& e = entries[i];
    CheckCopy(e, grid->cellArrays->boxes[static_cast<size_t>(cell)][i],
              grid->cellArrays->links[static_cast<size_t>(cell)][i], grid->width);
    if (Item* item = PointEntryTaken(e, point, x, y, low, high, excluded, stamp, fresh, walk->filter)) {
      item->QueryNext = chain;
      chain = item;
    }
  }
  return chain;
}

bool GridAnyRectHeight(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high, const Item* excluded,
                       ItemTest test, const void* context) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  CellRange range;
  if (!CoveredCells(grid, rect.left, rect.top, rect.right, rect.bottom, range)) return false;
  return AnyInCells(grid, range, [&](const WorldCellEntry& e) {
    if (!(NearRect(e, rect, excluded) & BandBit(e, low, high))) return false;
    // The caller's test reads little: it goes before the lattice's.
    return test(e.item(), context) && ItemLatticeHits(rect, e.item(), HitOf(e));
  });
}

int GridAnyRectHeights(const Rect& rect, WorldGrid* grid, const int32_t (&bands)[2][2], const Item* excluded,
                       ItemTest test, const void* context) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
  CellRange range;
  if (!CoveredCells(grid, rect.left, rect.top, rect.right, rect.bottom, range)) return 0;
  int found = 0;
  AnyInCells(grid, range, [&](const WorldCellEntry& e) {
    // The bands this item could still answer for.
    const int in = -NearRect(e, rect, excluded) &
                   (BandBit(e, bands[0][0], bands[0][1]) | BandBit(e, bands[1][0], bands[1][1]) << 1) & ~found;
    if (!in || !test(e.item(), context) || !ItemLatticeHits(rect, e.item(), HitOf(e))) return false;
    found |= in;
    return found == 3;
  });
  return found;
}

bool GridAnyAtPointBand(uint32_t point, WorldGrid* grid, const Item* excluded, int32_t low, int32_t high,
                        ItemTest test, const void* context) {
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return false;
  const int x = PointX(point), y = PointY(point);
  return AnyInCells(grid, CellRange{cell % grid->width, cell % grid->width, cell / grid->width, cell / grid->width},
                    [&](const WorldCellEntry& e) {
                      const int near = static_cast<int>(e.key() != reinterpret_cast<uintptr_t>(excluded)) &
                                       static_cast<int>(e.hidden() == 0) &
                                       BandBit(e, low, high) & static_cast<int>(x >= e.hit[0]) &
                                       static_cast<int>(x < e.hit[2]) & static_cast<int>(y >= e.hit[1]) &
                                       static_cast<int>(y < e.hit[3]);
                      return near && test(e.item(), context) && ItemContainsPoint(point, e.item());
                    });
}

Item* GridItemsAtPoint(uint32_t point, WorldGrid* grid) {
  return GridItemsAtPointBand(point, grid, nullptr, nullptr, 0, -100, 10000);
}

Item* GridItemsAtPointFiltered(uint32_t point, WorldGrid* grid, ItemFilter filter) {
  return GatherAtPoint(point, grid, nullptr, nullptr, 0, -100, 10000, filter);
}

Item* GridLeadAtPoint(uint32_t point, WorldGrid* grid, ItemFilter filter) {
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return nullptr;
  auto takes = [&](Item* item) {
    return !(item->Flags & kItemUndeployed) && filter(item) && InBand(item, -100, 10000) &&
           ItemContainsPoint(point, item);
  };
  // A chain is built head first: the last one taken leads it, the first
  // one the array holds.
  if (grid->cellArrays) {
    for (const WorldCellEntry& e : grid->cellArrays->cells[static_cast<size_t>(cell)])
      if (takes(e.item())) return e.item();
    return nullptr;
  }
  Item* lead = nullptr;
  for (ItemGridLink* link = grid->cells[cell]; link; link = link->next)
    if (takes(link->item)) lead = link->item;
  return lead;
}

Item* GridLeadObjectAtPoint(uint32_t point, WorldGrid* grid, ItemFilter filter) {
  const int32_t cell = PointCell(grid, point);
  if (cell < 0) return nullptr;
  auto takes = [&](Item* item) {
    return item->Type == kItemTypeObject && !(item->Flags & kItemUndeployed) && filter(item) &&
           InBand(item, -100, 10000) && ItemContainsPoint(point, item);
  };
  if (grid->cellArrays) {
    for (const WorldCellLead& e : grid->cellArrays->objects[static_cast<size_t>(cell)])
      if (takes(e.item)) return e.item;
    return nullptr;
  }
  Item* lead = nullptr;
  for (ItemGridLink* link = grid->cells[cell]; link; link = link->next)
    if (takes(link->item)) lead = link->item;
  return lead;
}

int ItemContainsPoint(uint32_t point, const Item* item) {
  const int x = PointX(point), y = PointY(point);
  const Rect hb = HitBoxOf(item);
  if (!InBox(x, y, hb.left, hb.top, hb.right, hb.bottom)) return 0;
  const DisplayElement* main = ItemElement(item);
  if (item->Flags & kItemSelfMask) return HitTestItem(item, PackPoint(x, y - (main ? main->lift : 0)));
  if (item->Parts.mask) return MaskHitTest(item, point);
  if (item->Type == kItemTypeVehicle || item->Type == kItemTypeCreature) {
    if (!main || !main->image) return 0;
    return SpriteHitTest(main->image, PackPoint(x - item->X + main->image->hotX,
                                                y - item->Y + main->image->hotY));
  }
  const int32_t* cb = item->Parts.collisionBox;
  return InBox(x, y, item->X + cb[0], item->Y + cb[1], item->X + cb[2], item->Y + cb[3]) ? 1 : 0;
}

Item* DisplayQueryPoint(uint32_t point, DisplayGrid* grid, ItemFilter filter) {
  const int x = PointX(point), y = PointY(point);
  if (x < 0 || y < 0 || x >= MapPixelWidth() || y >= MapPixelHeight()) return nullptr;
  if (!grid->cells || (x >> 8) >= grid->width || (y >> 8) >= grid->height) return nullptr;
  Item* chain = nullptr;
  // Every test only reads: the one on the element's rectangle goes first,
  // as most elements of the cell lie away from the point.
  auto visit = [&](const DisplayElement* element, const Rect& r) {
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) return;
    Item* item = MainImageOwner(element);
    if (!item || item->Flags & kItemUndeployed) return;
    if (filter && !filter(item)) return;
    if (!HitTestItem(item, point)) return;
    item->QueryNext = chain;
    chain = item;
  };
  const int32_t cell = (y >> 8) * grid->width + (x >> 8);
  if (const DispCellTable* t = DispCurrentTable(grid, cell)) {
    for (int32_t i = 0; i < t->count; ++i) visit(t->elements[i], t->imageRects[i]);
  } else {
    for (DispGridLink* link = grid->cells[cell]; link; link = link->next) visit(link->element, link->element->imageRect);
  }
  return chain;
}

Item* DisplayQueryPointObjects(uint32_t point, DisplayGrid* grid, ItemFilter filter) {
  if (!grid->objectCells) return DisplayQueryPoint(point, grid, filter);
  const int x = PointX(point), y = PointY(point);
  if (x < 0 || y < 0 || x >= MapPixelWidth() || y >= MapPixelHeight()) return nullptr;
  if (!grid->cells || (x >> 8) >= grid->width || (y >> 8) >= grid->height) return nullptr;
  Item* chain = nullptr;
  for (DispGridLink* link = grid->objectCells[(y >> 8) * grid->width + (x >> 8)]; link; link = link->objectNext) {
    const Rect& r = link->element->imageRect;
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    Item* item = MainImageOwner(link->element);
    if (!item || item->Flags & kItemUndeployed || item->Type != kItemTypeObject) continue;
    if (filter && !filter(item)) continue;
    if (!HitTestItem(item, point)) continue;
    item->QueryNext = chain;
    chain = item;
  }
  return chain;
}

Item* GridQueryRectPixels(const Rect& rect, DisplayGrid* grid, ItemFilter filter) {
  const uint32_t stamp = NewStamp();
  if (!grid->cells || grid->width <= 0 || grid->height <= 0) return nullptr;
  if (rect.bottom < 0 || (rect.top >> 8) > grid->height - 1 || rect.right < 0 ||
      (rect.left >> 8) > grid->width - 1)
    return nullptr;
  const int32_t c0 = rect.left < 0 ? 0 : rect.left >> 8, r0 = rect.top < 0 ? 0 : rect.top >> 8;
  const int32_t c1 = (rect.right >> 8) < grid->width - 1 ? rect.right >> 8 : grid->width - 1;
  const int32_t r1 = (rect.bottom >> 8) < grid->height - 1 ? rect.bottom >> 8 : grid->height - 1;
  Item* chain = nullptr;
  auto visit = [&](const DisplayElement* element) {
    Item* item = MainImageOwner(element);
    if (!item || item->QueryStamp == stamp) return;
    item->QueryStamp = stamp;
    if (item->Flags & kItemUndeployed) return;
    const Rect& image = element->imageRect;
    if (!Touches(rect, image.left, image.top, image.right, image.bottom)) return;
    if (filter && !filter(item)) return;
    if (!PixelInOverlap(item, image, rect)) return;
    item->QueryNext = chain;
    chain = item;
  };
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      const int32_t cell = r * grid->width + c;
      if (const DispCellTable* t = DispCurrentTable(grid, cell)) {
        // An item counts through its main image alone, whose rectangle is
        // the same in every cell: one that misses the query here misses it
        // everywhere, and leaving it unstamped changes nothing.
        for (int32_t i = 0; i < t->count; ++i) {
          const Rect& image = t->imageRects[i];
          if (Touches(rect, image.left, image.top, image.right, image.bottom)) visit(t->elements[i]);
        }
      } else {
        for (DispGridLink* link = grid->cells[cell]; link; link = link->next) visit(link->element);
      }
    }
  return chain;
}

Item* GridQueryPixelsAll(const Rect& rect, DisplayGrid* grid) {
  return GridQueryRectPixels(rect, grid, nullptr);
}

Item* GridQueryPixelsHittable(const Rect& rect, DisplayGrid* grid, Item* shooter, Item* target,
                              int32_t value, int32_t value2) {
  gFilterShooter = shooter;
  gFilterTarget = target;
  gFilterValue = value;
  gFilterValue2 = value2;
  return GridQueryRectPixels(rect, grid, HittableGroundFilter);
}

Item* GridQueryPixelsHittableAir(const Rect& rect, DisplayGrid* grid, Item* shooter, Item* target,
                                 int32_t value, int32_t value2) {
  gFilterShooter = shooter;
  gFilterTarget = target;
  gFilterValue = value;
  gFilterValue2 = value2;
  return GridQueryRectPixels(rect, grid, HittableAirFilter);
}

Item* GridQueryPixelsPickup(const Rect& rect, DisplayGrid* grid, Item* copter) {
  gFilterCopter = copter;
  return GridQueryRectPixels(rect, grid, PickupFilter);
}

int AcceptAllFilter(Item*) { return 1; }

int HittableGroundFilter(Item* item) {
  return item->Altitude == GroundHeightAtTile(item->Tile) &&
         CopterTargetFilter(gFilterShooter, gFilterTarget, item, gFilterValue, gFilterValue2, 0);
}

int HittableAirFilter(Item* item) {
  return item->Altitude != GroundHeightAtTile(item->Tile) && !(item->State & kStateCarried) &&
         CopterTargetFilter(gFilterShooter, gFilterTarget, item, gFilterValue, gFilterValue2, 1);
}

int PickupFilter(Item* item) { return CopterCanPickUp(gFilterCopter, item); }

int OffGroundFilter(Item* item) {
  return item->Type == kItemTypeObject && item->Altitude != GroundHeightAtTile(item->Tile) &&
         !(item->State & kStateCarried);
}

int QueryToArray(Item* chain, Item** array) {
  int count = 0;
  for (Item* item = chain; item && count < kMaxQueryArray; item = item->QueryNext) array[count++] = item;
  return count;
}
