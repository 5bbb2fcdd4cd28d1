/*
 * Keeps a category and two child links per item in a side table keyed by the item's address, and
 * answers 0 for an item with no entry. Beside the table stand the depth update, which follows an
 * item's altitude, and two point tests: one reads the 1-bit collision mask, the other the drawn
 * image. Entries last until ObjSeam10Reset.
 */
#include "world/objseam10.h"

#include <unordered_map>

#include "shell/anim_seam10.h"
#include "world/item.h"

namespace {
struct ObjectFields {
  int16_t category = 0;
  uint32_t firstChild = 0, nextSibling = 0;
};
std::unordered_map<const Item*, ObjectFields> gObjects;

// Looks up without inserting, so a read never adds an entry to the table.
const ObjectFields* Find(const Item* item) {
  auto it = gObjects.find(item);
  return it == gObjects.end() ? nullptr : &it->second;
}
}  // namespace

int16_t WorldObjectCategory(const Item* object) {
  const ObjectFields* f = Find(object);
  return f ? f->category : 0;
}
uint32_t WorldObjectFirstChild(const Item* object) {
  const ObjectFields* f = Find(object);
  return f ? f->firstChild : 0;
}
uint32_t WorldObjectNextSibling(const Item* object) {
  const ObjectFields* f = Find(object);
  return f ? f->nextSibling : 0;
}

void UpdateObjectDepth(Item* object) {
  // An item without a display element has no depth to set; its altitude still counts at the next
  // update.
  if (DisplayElement* main = ItemElement(object)) main->depth = ElevToDepth(object->Altitude) - 1000;
}

void SetObjectElevation(Item* object, int elevation) {
  object->Altitude = static_cast<int16_t>(elevation);
  UpdateObjectDepth(object);
}

int MaskHitTest(const Item* item, uint32_t point) {
  const CollisionMask* m = item->Parts.mask;
  if (!m || !m->bits || m->width <= 0 || m->height <= 0) return 0;
  // The mask's own origin is added to the offset from the box corner: x 4, BoxLeft 100 and a point
  // at 106 give u 10.
  const int64_t u = int64_t{m->x} - item->BoxLeft + PointX(point);
  const int64_t v = int64_t{m->y} - item->BoxTop + PointY(point);
  if (u < 0 || v < 0 || u >= m->width || v >= m->height) return 0;
  const int64_t stride = (int64_t{m->width} + 31) / 32 * 4;
  // The leftmost pixel is the top bit: u 10 reads byte 1 of the row with 0x20.
  return (m->bits[v * stride + u / 8] & (0x80 >> (u % 8))) ? 1 : 0;
}

int HitTestItem(const Item* item, uint32_t point) {
  const DisplayElement* main = ItemElement(item);
  if (!main || !main->image) return 0;
  const Rect& r = main->imageRect;
  const int x = PointX(point), y = PointY(point);
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return 0;
  const int format = main->image->format;
  // Only formats 1 to 3 are tested by pixel; for others the whole rectangle counts as hit.
  if (format < 1 || format > 3) return 1;
  return SpriteHitTest(main->image, PackPoint(x - r.left, y - r.top));
}

void ObjSeam10SetCategory(const Item* object, int16_t category) { gObjects[object].category = category; }
// Indexing makes a zeroed entry when there is none, so the category stays as it was.
void ObjSeam10SetChildren(const Item* object, uint32_t firstChild, uint32_t nextSibling) {
  gObjects[object].firstChild = firstChild;
  gObjects[object].nextSibling = nextSibling;
}
void ObjSeam10Reset() { gObjects.clear(); }
