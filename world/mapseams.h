#pragma once
// (Seam.) What the map, occupancy and path modules call of work that is not
// built yet: world objects and their definitions and registries, the
// power-up pictures' hot spots. Each
// function carries the name its owner gives it and does the least; the
// placed things are recorded so tests can see what the map asked for. The
// owners replace these as they land.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/maths.h"
#include "world/item.h"

struct CollisionMask;

// World objects and their definitions.
Item* MakeObject(const char* name, int army, uint32_t objectId, uint32_t position, uint32_t flags,
                 int fromNetwork, uint32_t uidHint);
int ComputeObjectClearance(Item* object);
// The signed movement cost an object or weapon item stamps, and its
// template's default footprint damage.
int ObjectMovementCost(Item* object);
int ObjectFootprintDamage(Item* object);
// The object id (category, subtype, variant) of a world object.
uint32_t ObjectIdOf(Item* object);
void InitObjectRegistries();
void FreeObjectRegistries();
int GetObjectTemplate(int category, int subtype, int variant);
// A template's box relative to an item's position, its collision mask and
// its image's hot spot.
Rect TemplateBox(int templateIndex);
const CollisionMask* TemplateCollisionMask(int templateIndex);
void TemplateImageHotspot(int templateIndex, int* dx, int* dy);
// The hot spot offsets of an object id's image; false when it has none.
bool ObjectImageHotspot(uint32_t objectId, int* dx, int* dy);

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
void SeamSetObjectFields(Item* object, int movementCost, int footprintDamage);
// Changes the id a stand-in object reports (its look).
void SeamSetObjectId(Item* object, uint32_t objectId);
// Forgets the recorded calls and the stand-in items (and the item index
// that points at them).
void MapSeamsReset();
