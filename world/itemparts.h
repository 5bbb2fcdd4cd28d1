#pragma once
// An item's display parts: its display elements (part 0 the main image,
// then shadows, turrets, rotors and the like) and its collision shape.
#include <cstdint>

#include "shell/maths.h"

struct Item;
struct DisplayElement;
struct GraphicSet;
struct CollisionMask;

struct ItemPartList {
  GraphicSet* graphicSet;  // the set the parts came from; null for parts made from rectangles
  int32_t count;
  DisplayElement* parts;  // count elements, owned
  const CollisionMask* mask;  // the set's collision mask, null when it has none
  int32_t collisionBox[4];    // left, top, right, bottom relative to the position
};

// Part roles as the world model uses them.
enum : int32_t {
  kPartMain = 0,
  kPartShadow = 1,   // a vehicle's turret
  kPartThird = 2,
  kPartShadow2 = 3,
  kPartFirstExtra = 5,
};

// Parts from a registered graphic set (objects and weapon items): one element
// per part of the set at (x + dx, y + dy), hidden while x is 0 or the flags
// carry Undeployed. Returns 1, or 0 when the array cannot be allocated (the
// list is then empty).
int InitItemPartsFromSet(ItemPartList* list, GraphicSet* set, int x, int y, uint32_t itemFlags,
                         Item* owner);
// Parts from rectangles (the unit kinds): element i at (x + left i, y + top
// i), its display links sized by right i and bottom i. Returns 1 or 0 as above.
int InitItemParts(ItemPartList* list, int count, const Rect* partRects, int x, int y,
                  const Rect& collisionBox, const uint8_t* remap, Item* owner);
void HideItemParts(ItemPartList* list);
void SetItemPartsRemap(ItemPartList* list, const uint8_t* remap);
// Unlinks every element from the display grid and frees the array.
void FreeItemParts(ItemPartList* list);

int ItemElementCount(const Item* item);
DisplayElement* ItemElement(const Item* item);
DisplayElement* ItemElement2(const Item* item);
DisplayElement* ItemElement3(const Item* item);
DisplayElement* ItemExtraElement(const Item* item, int i);
// Part i without a range check.
DisplayElement* ItemElementAt(const Item* item, int i);
