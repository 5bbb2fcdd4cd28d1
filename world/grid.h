#pragma once
// The world grid (128-pixel buckets of items) and the spatial queries over
// it and over the display grid.
//
// Results are chains through each item's QueryNext, the last accepted item
// first; a result is valid until the next query.
#include <cstdint>

#include "shell/maths.h"

struct Item;
struct DisplayGrid;

// One link of an item into a world grid cell.
struct ItemGridLink {
  Item* item;
  ItemGridLink* prev;  // null at the head of the cell's list
  ItemGridLink* next;
  int32_t cell;  // -1 when the link is not in use
  // A vehicle's link is also in its cell's list of vehicles, in the same
  // order as in the cell's list.
  bool inKindList;
  ItemGridLink* kindPrev;
  ItemGridLink* kindNext;
  // Where the link's entry lies in its cell's array.
  int32_t arrayIndex;
};

struct WorldCellArrays;

struct WorldGrid {
  int32_t width;   // cells across
  int32_t height;  // cells down
  int32_t spare;
  ItemGridLink** cells;  // width x height list heads, row by row
  // The vehicles of each cell alone, for the point queries that look for
  // one among many other items; null when it could not be had.
  ItemGridLink** vehicleCells;
  // Each cell's links as an array as well, in the list's order read from
  // the array's end, for the walks; null when it could not be had.
  WorldCellArrays* cellArrays;
};
// The grid of the current map.
extern WorldGrid MapWorldGrid;

constexpr int kGridCellShift = 7;  // 128-pixel cells
constexpr int kMaxQueryArray = 399;

typedef int (*ItemFilter)(Item* item);

void WorldGridInit(WorldGrid* grid, int32_t widthPixels, int32_t heightPixels);
void WorldGridFree(WorldGrid* grid);
// Empties every cell at once, for items freed without unlinking.
void WorldGridEmpty(WorldGrid* grid);

// Links per axis that a box of that size needs wherever it lies.
int GridLinksPerAxis(int32_t size);
// Moves the world box to the item's position and links the item anew (the
// link array is made on first use). A box that would need more than 255
// links is never linked.
void ItemLinkWorld(Item* item);
// New box relative to the position; grows the link array when needed.
void ItemSetBounds(Item* item, int32_t left, int32_t top, int32_t right, int32_t bottom);
void WorldGridLink(Item* item, WorldGrid* grid);
void WorldGridUnlink(Item* item, WorldGrid* grid);
void WorldGridRelink(Item* item, WorldGrid* grid, int force);
// Frees the link array (unlinking first with the flag).
void DestroyItemObject(Item* item, WorldGrid* grid, int unlink);
// The cell arrays keep a copy of what the walks test first of each item (its
// altitude band, hit box and hidden flag, and a vehicle's world box and
// type): whatever changes the position, Altitude, Height, HitBox, the world
// box or kItemUndeployed of an item linked in the map's grid calls this
// afterwards, before the next query. Linking and relinking take the copies
// themselves.
void GridItemChanged(Item* item);

// The current query stamp (the stamp given to the last query that took one).
extern uint32_t GridQueryStamp;
// Seam for the start of a mission part: stamps start again from 0.
void ResetQueryStamps();

Item* GridQueryPoint(uint32_t point, WorldGrid* grid);
Item* GridQueryPointFiltered(uint32_t point, WorldGrid* grid, ItemFilter filter);
Item* GridQueryPointVehicles(uint32_t point, WorldGrid* grid);
Item* GridQueryRect(const Rect& rect, WorldGrid* grid, ItemFilter filter);
Item* GridQueryRectAll(const Rect& rect, WorldGrid* grid);
Item* GridQueryRectBand(const Rect& rect, int32_t low, int32_t high, const Item* excluded);
Item* GridQueryRectHeight(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high,
                          const Item* excluded);
// GridQueryRectHeight's chain less the items the filter refuses, the
// filter asked before the costly lattice test; the same items are stamped.
Item* GridQueryRectHeightFiltered(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high, const Item* excluded,
                                  ItemFilter filter);
// Items at the point within the altitude band; with a non-zero stamp the
// items found are pushed onto chain under that stamp (gathering over several
// points), with 0 a new stamp and an empty chain are taken.
Item* GridItemsAtPointBand(uint32_t point, WorldGrid* grid, const Item* excluded, Item* chain,
                           uint32_t stamp, int32_t low, int32_t high);
Item* GridItemsAtPoint(uint32_t point, WorldGrid* grid);
// GridItemsAtPoint's chain without the items the filter refuses, which is
// asked before an item's hit test.
Item* GridItemsAtPointFiltered(uint32_t point, WorldGrid* grid, ItemFilter filter);

// A run of point gathers inside one area (a vehicle's footprint tested
// point by point): the first gather in a cell notes which of its entries
// could hold a point of the area, the next ones in that cell test only
// those. The notes hold while nothing linked in the grid changes.
struct GridAreaWalk {
  static constexpr int kCells = 4, kNoted = 48;
  struct Noted {
    int32_t cell = -1;
    uint64_t version = 0;
    int32_t count = -1;  // -1: too many to note, the whole cell is walked
    uint16_t at[kNoted];
  };
  Rect area;  // inclusive
  int32_t low, high;
  const WorldGrid* grid = nullptr;
  const void* arrays = nullptr;
  // Asked before an item's hit test; it may refuse only items the caller
  // would drop anyway (a gather outside the notes does not ask it).
  ItemFilter filter = nullptr;
  Noted noted[kCells];
  int next = 0;
};
void GridAreaWalkBegin(GridAreaWalk* walk, WorldGrid* grid, const Rect& area, int32_t low, int32_t high);
// GridItemsAtPointBand for a point of the walk's area in its band.
Item* GridAreaItemsAtPoint(GridAreaWalk* walk, uint32_t point, const Item* excluded, Item* chain, uint32_t stamp);

typedef bool (*ItemTest)(const Item* item, const void* context);
// Whether GridQueryRectHeight's chain would hold an item that the test
// takes, found without building the chain: the walk stops at the first
// one, and no item's query fields (nor the query stamp) change.
bool GridAnyRectHeight(const Rect& rect, WorldGrid* grid, int32_t low, int32_t high, const Item* excluded,
                       ItemTest test, const void* context);
// GridAnyRectHeight for two bands ({low, high} each) in one walk: bit 0 for
// the first, bit 1 for the second.
int GridAnyRectHeights(const Rect& rect, WorldGrid* grid, const int32_t (&bands)[2][2], const Item* excluded,
                       ItemTest test, const void* context);
// GridAnyRectHeight for GridItemsAtPointBand's items at one point.
bool GridAnyAtPointBand(uint32_t point, WorldGrid* grid, const Item* excluded, int32_t low, int32_t high,
                        ItemTest test, const void* context);
// The item that would lead GridItemsAtPoint's chain among those the filter
// takes, found without building the chain: the cheap filter goes before
// the point test, and no item's query fields change.
Item* GridLeadAtPoint(uint32_t point, WorldGrid* grid, ItemFilter filter);
// GridLeadAtPoint for a filter that takes objects only: walks the cell's
// objects alone.
Item* GridLeadObjectAtPoint(uint32_t point, WorldGrid* grid, ItemFilter filter);
int ItemContainsPoint(uint32_t point, const Item* item);
// Whether ItemContainsPoint takes a point of the rectangle's 8-pixel
// lattice (from its top left corner); hitBox is the item's hit box in map
// pixels.
bool ItemLatticeHits(const Rect& rect, const Item* item, const Rect& hitBox);

// Queries of the display grid: items whose drawn pixels lie there.
Item* DisplayQueryPoint(uint32_t point, DisplayGrid* grid, ItemFilter filter);
// DisplayQueryPoint among objects alone (the same chain as DisplayQueryPoint
// with a filter that takes objects only), walking each cell's object links.
Item* DisplayQueryPointObjects(uint32_t point, DisplayGrid* grid, ItemFilter filter);
Item* GridQueryRectPixels(const Rect& rect, DisplayGrid* grid, ItemFilter filter);
Item* GridQueryPixelsAll(const Rect& rect, DisplayGrid* grid);
Item* GridQueryPixelsHittable(const Rect& rect, DisplayGrid* grid, Item* shooter, Item* target,
                              int32_t value, int32_t value2);
Item* GridQueryPixelsHittableAir(const Rect& rect, DisplayGrid* grid, Item* shooter, Item* target,
                                 int32_t value, int32_t value2);
Item* GridQueryPixelsPickup(const Rect& rect, DisplayGrid* grid, Item* copter);

int AcceptAllFilter(Item* item);
int HittableGroundFilter(Item* item);
int HittableAirFilter(Item* item);
int PickupFilter(Item* item);
int OffGroundFilter(Item* item);

// Copies a result chain into an array, at most 399 items; returns the count.
int QueryToArray(Item* chain, Item** array);
