/*
 * Makes bare items in place of world objects and records each request, so a caller can see what
 * was asked for. MakeObject stores the item, its id and the call; the lookups below read those
 * tables by item pointer. Templates have no box, mask or hot spot here.
 */
#include "world/mapseams.h"

#include "world/objseam22.h"

#include <deque>
#include <map>

namespace {

struct ObjectFields {
  int cost;
  int damage;
};

// A deque, because adding at its end leaves existing items where they are, and the maps, the
// records and the item index all hold pointers to them.
std::deque<Item> gItems;
std::vector<SeamObjectCall> gMade;
std::map<const Item*, ObjectFields> gFields;
std::map<const Item*, uint32_t> gIds;

}  // namespace

Item* MakeObject(const char* name, int army, uint32_t objectId, uint32_t position, uint32_t flags, int,
                 uint32_t uidHint) {
  // A hint of 0 skips this test. Any other must be at least kFirstSerial and not in use, or
  // nothing is made or recorded.
  if (uidHint != 0 && (uidHint < kFirstSerial || ItemFromUid(uidHint))) return nullptr;
  Item& item = gItems.emplace_back();
  item.Type = kItemTypeObject;
  item.Army = static_cast<int8_t>(army);
  item.Flags = flags;
  item.X = PointX(position);
  item.Y = PointY(position);
  item.Health = 1;
  item.NameIndex = -1;
  AllocItemUid(&item, uidHint);
  gIds[&item] = objectId;
  gMade.push_back({name ? name : "", army, objectId, -1, position, flags, 0, &item});
  return &item;
}

int ComputeObjectClearance(Item* object) { return object->Clearance; }

int ObjectMovementCost(Item* object) {
  auto it = gFields.find(object);
  return it == gFields.end() ? 0 : it->second.cost;
}

int ObjectFootprintDamage(Item* object) {
  auto it = gFields.find(object);
  return it == gFields.end() ? 0 : it->second.damage;
}

uint32_t ObjectIdOf(Item* object) {
  auto it = gIds.find(object);
  if (it != gIds.end()) return it->second;
  for (const SeamObjectCall& call : gMade)
    if (call.item == object) return call.objectId;
  return 0;
}

void SeamSetObjectId(Item* object, uint32_t objectId) { gIds[object] = objectId; }
void InitObjectRegistries() {}
void FreeObjectRegistries() {}
int GetObjectTemplate(int category, int subtype, int variant) {
  return TemplateIndexOfId(MakeObjectId(category, subtype, variant));
}
Rect TemplateBox(int) { return Rect{0, 0, 0, 0}; }
const CollisionMask* TemplateCollisionMask(int) { return nullptr; }

void TemplateImageHotspot(int, int* dx, int* dy) {
  *dx = 0;
  *dy = 0;
}

bool ObjectImageHotspot(uint32_t, int* dx, int* dy) {
  *dx = 0;
  *dy = 0;
  return false;
}

std::vector<SeamObjectCall>& SeamObjectsMade() { return gMade; }

void SeamSetObjectFields(Item* object, int movementCost, int footprintDamage) {
  gFields[object] = {movementCost, footprintDamage};
}

void MapSeamsReset() {
  // The index goes first and the items last, so nothing is left pointing at a destroyed item.
  ItemIndexReset();
  gMade.clear();
  gFields.clear();
  gIds.clear();
  gItems.clear();
}
