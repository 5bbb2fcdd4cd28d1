#pragma once
// World objects and their graphic sets as far as the item code needs them.
// (Seam: the object and object-definition work replaces these.)
#include <cstdint>

#include "shell/maths.h"

struct Item;
struct Sprite;

// A 1-bit collision mask: rows of ((width + 31) / 32) x 4 bytes, most
// significant bit first.
struct CollisionMask {
  int32_t x, y, width, height;
  const uint8_t* bits;  // null: no mask data
};

struct GraphicPart {
  Sprite* sprite;
  int16_t dx, dy;
  int32_t depth;
};

// The images of one object look, with its collision shape.
struct GraphicSet {
  uint32_t id;
  int32_t registryIndex;
  int32_t partCount;
  GraphicPart* parts;
  CollisionMask mask;
  int32_t box[4];
};

enum : int16_t { kCategoryBridge = 27 };

// The WorldObject fields read here (objects and weapon items).
int16_t WorldObjectCategory(const Item* object);
uint32_t WorldObjectFirstChild(const Item* object);
uint32_t WorldObjectNextSibling(const Item* object);

void UpdateObjectDepth(Item* object);
void SetObjectElevation(Item* object, int elevation);
// Shape tests of the spatial queries; the point is a packed map point.
int MaskHitTest(const Item* item, uint32_t point);
int HitTestItem(const Item* item, uint32_t point);

// Seam only: the object fields kept for items, and their reset.
void ObjSeam10SetCategory(const Item* object, int16_t category);
void ObjSeam10SetChildren(const Item* object, uint32_t firstChild, uint32_t nextSibling);
void ObjSeam10Reset();
