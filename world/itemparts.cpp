/*
 * Builds and takes down the array of display elements that draws an item, together with its
 * collision shape. Both ways of filling a list go through NewParts, which frees the old array
 * first; each new element is then placed, shown or hidden, and linked into the map display grid.
 * The list owns the array, and the accessors hand out pointers into it, which go stale as soon as
 * the list is filled again or freed.
 */
#include "world/itemparts.h"

#include <cstdlib>

#include "shell/anim.h"
#include "shell/disp.h"
#include "shell/memory.h"
#include "world/item.h"
#include "world/object.h"

namespace {

// The list must be zeroed or hold a live array on entry, because a non-null pointer is freed here.
// The count is set only once the allocation worked, so after a failure loops over the list do
// nothing. Null is also the normal result for zero parts, which is why callers test the count as
// well.
DisplayElement* NewParts(ItemPartList* list, int count) {
  if (list->parts) FreeItemParts(list);
  list->count = 0;
  if (count <= 0) return nullptr;
  auto* parts = static_cast<DisplayElement*>(
      TrackedCalloc(static_cast<size_t>(count), sizeof(DisplayElement)));
  if (parts) {
    list->parts = parts;
    list->count = count;
  }
  return parts;
}

}  // namespace

int InitItemPartsFromSet(ItemPartList* list, GraphicSet* set, int x, int y, uint32_t itemFlags,
                         Item* owner) {
  list->graphicSet = set;
  const int count = set ? set->partCount : 0;
  DisplayElement* parts = NewParts(list, count);
  // Set after NewParts, since freeing an old array there clears the mask.
  list->mask = set && set->mask.bits ? &set->mask : nullptr;
  for (int i = 0; i < 4; ++i) list->collisionBox[i] = set ? set->box[i] : 0;
  if (count > 0 && !parts) return 0;
  const bool hidden = x == 0 || (itemFlags & kItemUndeployed);
  for (int i = 0; i < list->count; ++i) {
    const GraphicPart& part = set->parts[i];
    DisplayElement* e = &parts[i];
    DisplayElementInit(e, part.sprite, x + part.dx, y + part.dy);
    e->owner = owner;
    if (hidden) DisplayElementHide(e);
    else DisplayElementShow(e);
    e->depth = part.depth;
    const Sprite* s = part.sprite;
    // The links are sized by the sprite; a part without one gets a size of 0 by 0.
    const int w = s ? s->size.right - s->size.left : 0, h = s ? s->size.bottom - s->size.top : 0;
    DispAllocLinks(w, h, e, &MapDisplayGrid);
  }
  return 1;
}

// A rectangle of -10, -20, 32, 40 at position 100, 100 puts the element at 90, 80 with links for
// 32 by 40.
int InitItemParts(ItemPartList* list, int count, const Rect* partRects, int x, int y,
                  const Rect& collisionBox, const uint8_t* remap, Item* owner) {
  list->graphicSet = nullptr;
  list->mask = nullptr;
  list->collisionBox[0] = collisionBox.left;
  list->collisionBox[1] = collisionBox.top;
  list->collisionBox[2] = collisionBox.right;
  list->collisionBox[3] = collisionBox.bottom;
  DisplayElement* parts = NewParts(list, count);
  if (count > 0 && !parts) return 0;
  // Unlike the graphic set variant, an x of 0 does not hide the parts here, and without an owner
  // they are shown.
  const bool hidden = owner && (owner->Flags & kItemUndeployed);
  for (int i = 0; i < list->count; ++i) {
    const Rect& r = partRects[i];
    DisplayElement* e = &parts[i];
    DisplayElementInit(e, nullptr, x + r.left, y + r.top);
    e->owner = owner;
    if (hidden) DisplayElementHide(e);
    else DisplayElementShow(e);
    if (remap) e->remap = remap;
    DispAllocLinks(r.right, r.bottom, e, &MapDisplayGrid);
  }
  return 1;
}

void HideItemParts(ItemPartList* list) {
  for (int i = 0; i < list->count; ++i) DisplayElementHide(&list->parts[i]);
}

// A null remap is stored too, whereas InitItemParts skips it.
void SetItemPartsRemap(ItemPartList* list, const uint8_t* remap) {
  for (int i = 0; i < list->count; ++i) list->parts[i].remap = remap;
}

void FreeItemParts(ItemPartList* list) {
  // Elements have to leave the grid before their memory goes, or the grid would keep links to
  // freed elements.
  for (int i = 0; i < list->count; ++i) DispUnlinkElement(&list->parts[i], &MapDisplayGrid);
  TrackedFree(list->parts);
  list->parts = nullptr;
  list->count = 0;
  list->mask = nullptr;
}

int ItemElementCount(const Item* item) { return item->Parts.count; }

DisplayElement* ItemElement(const Item* item) { return item->Parts.parts; }

DisplayElement* ItemElement2(const Item* item) {
  return item->Parts.count > 1 ? &item->Parts.parts[1] : nullptr;
}

DisplayElement* ItemElement3(const Item* item) {
  return item->Parts.count > 2 ? &item->Parts.parts[2] : nullptr;
}

// Extra 0 is part 5, so an item with 7 parts has extras 0 and 1. A negative index is refused
// because it would reach the parts below the extras.
DisplayElement* ItemExtraElement(const Item* item, int i) {
  const int part = i + kPartFirstExtra;
  return i >= 0 && part < item->Parts.count ? &item->Parts.parts[part] : nullptr;
}

DisplayElement* ItemElementAt(const Item* item, int i) { return &item->Parts.parts[i]; }
