#pragma once
// (Seam.) What the map, occupancy and path modules call of world-model and
// display work that is not built yet: item records and their freeing, the
// world and display grids, item parts and masks, world objects and their
// registries, item damage and concealment, sprite hot spots. Each function
// carries the name its owner gives it and does the least; the placed things
// are recorded so tests can see what the map asked for. The owners replace
// these as they land.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/maths.h"
#include "world/worldseams.h"

// Item records (world items): frees every item, keeping the uid counters.
void FreeAllItemsKeepIds();
// Damages an item (kind 4 is a footprint crush).
void ItemDamage(Item* item, int amount, int kind, uint32_t attackerUid);
// Hides an item from the local player.
void ItemConceal(Item* item, int force);

// The world grid and the display grid for a map of the given pixel size
// (WorldGridInit and DisplayGridInit), and their release.
void CreateMapGrids(int pixelWidth, int pixelHeight);
void FreeMapGrids();
// The items at a map point, last found first; returns how many were stored.
int GridItemsAtPoint(uint32_t point, Item** out, int capacity);

// An item's 1-bit collision mask: rows padded to 4 bytes, most significant
// bit first; the rectangle is the part that holds set bits.
struct ItemMask {
  int32_t width;
  int32_t height;
  const uint8_t* bits;
  int32_t left, top, right, bottom;
};
const ItemMask* ItemCollisionMask(Item* item);
int HitTestItem(Item* item, uint32_t point);

// World objects and their definitions.
Item* MakeObject(const char* name, int army, uint32_t objectId, uint32_t position, uint32_t flags,
                 int fromNetwork, uint32_t uidHint);
void SetObjectElevation(Item* object, int elevation);
void UpdateObjectDepth(Item* object);
int ComputeObjectClearance(Item* object);
// The signed movement cost an object or weapon item stamps, and its
// template's default footprint damage.
int ObjectMovementCost(Item* object);
int ObjectFootprintDamage(Item* object);
void InitObjectRegistries();
void FreeObjectRegistries();
int GetObjectTemplate(int category, int subtype, int variant);
// A template's box, relative to an item's position, its collision mask and
// its image's hot spot.
Rect TemplateBox(int templateIndex);
const ItemMask* TemplateCollisionMask(int templateIndex);
void TemplateImageHotspot(int templateIndex, int* dx, int* dy);
// The object id (category, subtype, variant) of a world object.
uint32_t ObjectIdOf(Item* object);
// The hot spot offsets of an object id's image; false when it has none.
bool ObjectImageHotspot(uint32_t objectId, int* dx, int* dy);
// The local player's army.
int MapLocalArmy();

inline uint32_t MakeObjectId(int category, int subtype, int variant) {
  return static_cast<uint32_t>(category & 0x7F) << 19 | static_cast<uint32_t>(subtype & 0x3FF) << 7 |
         static_cast<uint32_t>(variant & 0x7F);
}

// What the stand-ins were asked to make, in order, for the tests of the map
// loader; the items live until MapSeamsReset.
struct SeamObjectCall {
  std::string name;
  int army;
  uint32_t objectId;
  int templateIndex;  // weapon items
  uint32_t position;
  uint32_t flags;
  int count;
  Item* item;
};
std::vector<SeamObjectCall>& SeamObjectsMade();
// Per-item object fields for tests of footprints.
void SeamSetObjectFields(Item* object, int movementCost, int footprintDamage, const ItemMask* mask);
// Items that GridItemsAtPoint reports at their tile, and the damage dealt.
void SeamAddGridItem(Item* item);
struct SeamDamageCall {
  Item* item;
  int amount;
  int kind;
  uint32_t attackerUid;
};
std::vector<SeamDamageCall>& SeamDamageDealt();
void MapSeamsReset();
