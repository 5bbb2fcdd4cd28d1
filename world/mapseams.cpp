#include "world/mapseams.h"

#include <deque>
#include <map>

namespace {

struct ObjectFields {
  int cost;
  int damage;
  const ItemMask* mask;
};

std::deque<Item> gItems;
std::vector<SeamObjectCall> gMade;
std::map<const Item*, ObjectFields> gFields;
std::vector<Item*> gGridItems;
std::vector<SeamDamageCall> gDamage;

}  // namespace

void FreeAllItemsKeepIds() {}

void ItemDamage(Item* item, int amount, int kind, uint32_t attackerUid) {
  gDamage.push_back({item, amount, kind, attackerUid});
}

void ItemConceal(Item* item, int) {
  if (item) item->Flags |= 0x200;  // Invisible
}

void CreateMapGrids(int, int) {}
void FreeMapGrids() {}

int GridItemsAtPoint(uint32_t point, Item** out, int capacity) {
  int n = 0;
  const int x = PointX(point), y = PointY(point);
  for (auto it = gGridItems.rbegin(); it != gGridItems.rend() && n < capacity; ++it) {
    Item* item = *it;
    if (x >= item->BoxLeft && x < item->BoxRight && y >= item->BoxTop && y < item->BoxBottom) out[n++] = item;
  }
  return n;
}

const ItemMask* ItemCollisionMask(Item* item) {
  auto it = gFields.find(item);
  return it == gFields.end() ? nullptr : it->second.mask;
}

int HitTestItem(Item* item, uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  return x >= item->BoxLeft && x < item->BoxRight && y >= item->BoxTop && y < item->BoxBottom;
}

Item* MakeObject(const char* name, int army, uint32_t objectId, uint32_t position, uint32_t flags, int, uint32_t) {
  Item& item = gItems.emplace_back();
  item.Type = 1;
  item.Army = static_cast<int8_t>(army);
  item.Flags = flags;
  item.X = PointX(position);
  item.Y = PointY(position);
  item.Health = 1;
  item.NameIndex = -1;
  AllocItemUid(&item, 0);
  gMade.push_back({name ? name : "", army, objectId, -1, position, flags, 0, &item});
  return &item;
}

void SetObjectElevation(Item* object, int elevation) { object->Altitude = static_cast<int16_t>(elevation); }
void UpdateObjectDepth(Item*) {}
int ComputeObjectClearance(Item* object) { return object->Clearance; }

int ObjectMovementCost(Item* object) {
  auto it = gFields.find(object);
  return it == gFields.end() ? 0 : it->second.cost;
}

int ObjectFootprintDamage(Item* object) {
  auto it = gFields.find(object);
  return it == gFields.end() ? 0 : it->second.damage;
}

void InitObjectRegistries() {}
void FreeObjectRegistries() {}
int GetObjectTemplate(int, int, int) { return 0; }
Rect TemplateBox(int) { return Rect{0, 0, 0, 0}; }
const ItemMask* TemplateCollisionMask(int) { return nullptr; }

void TemplateImageHotspot(int, int* dx, int* dy) {
  *dx = 0;
  *dy = 0;
}

uint32_t ObjectIdOf(Item*) { return 0; }

bool ObjectImageHotspot(uint32_t, int* dx, int* dy) {
  *dx = 0;
  *dy = 0;
  return false;
}

int MapLocalArmy() { return 0; }

std::vector<SeamObjectCall>& SeamObjectsMade() { return gMade; }

void SeamSetObjectFields(Item* object, int movementCost, int footprintDamage, const ItemMask* mask) {
  gFields[object] = {movementCost, footprintDamage, mask};
}

void SeamAddGridItem(Item* item) { gGridItems.push_back(item); }

std::vector<SeamDamageCall>& SeamDamageDealt() { return gDamage; }

void MapSeamsReset() {
  // The index points into the stand-in items about to go.
  ItemIndexReset();
  gMade.clear();
  gFields.clear();
  gGridItems.clear();
  gDamage.clear();
  gItems.clear();
}
