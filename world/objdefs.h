#pragma once
// Object definitions (one line per category, subtype and variant of the
// definition files), the LINK records that assemble an object from pieces,
// the "extra" elevations, and the two registries a map load builds: graphic
// sets (the images of one object look) and object templates (one per object
// id in use), the built-in templates among them. Main thread only.
#include <cstddef>
#include <cstdint>

#include "shell/maths.h"

struct Sprite;
struct Item;

// category in bits 19..25, subtype in bits 7..16, variant in bits 0..6.
typedef uint32_t ObjectId;

inline ObjectId MakeObjId(int category, int subtype, int variant) {
  return static_cast<uint32_t>(category & 0x7F) << 19 | static_cast<uint32_t>(subtype & 0x3FF) << 7 |
         static_cast<uint32_t>(variant & 0x7F);
}
inline int ObjIdCategory(ObjectId id) { return static_cast<int>(id >> 19 & 0x7F); }
inline int ObjIdSubtype(ObjectId id) { return static_cast<int>(id >> 7 & 0x3FF); }
inline int ObjIdVariant(ObjectId id) { return static_cast<int>(id & 0x7F); }

enum ObjectCategory : int32_t {
  kCategoryBuiltin = 19,
  kCategoryRocks = 20,
  kCategoryBush = 21,
  kCategoryTrees = 22,
  kCategoryGround = 23,
  kCategoryFence = 25,
  kCategoryWall = 26,
  kCategoryBridge = 27,
  kCategoryBarrel = 29,
  kCategoryAagun = 31,
  kCategoryTent = 32,
  kCategoryGarage = 33,
  kCategoryBuilding = 37,
  kCategoryPillbox = 38,
  kCategoryRadar = 42,
  kCategoryMiscellaneous = 43,
  kCategoryPowerups = 45,
  kCategoryNone = 46,  // templates made without a category
};

// Explosive subtypes with their own rules.
enum : int32_t { kBarrelMine = 11, kBarrelTimedCharge = 12, kBarrelDetonator = 13 };
constexpr int kTimedChargeVariant = 9;

// Keyword ids of the definition files.
enum : int32_t { kKeywordFirstObject = 127, kKeywordLastObject = 142, kKeywordLink = 143, kKeywordExtra = 199 };

struct ObjectDef {
  int32_t category;
  int32_t subtype;
  int32_t variant;
  int32_t linkCount;  // the LINK records of (category, subtype, 0), counted after loading
  uint32_t flags;     // item flag word
  int32_t hitPoints;
  int32_t height;
  int32_t movementCost;
  int32_t depthOffset;
  float partFloat;
  int32_t armour;
  int32_t value11;
  int32_t footprintValue;
  int32_t value13;
  int32_t elevation;  // from "extra" lines only
  int32_t explosionType;
  int32_t soundRow;
};
#define OBJDEF_OFFSET(field, off) static_assert(offsetof(ObjectDef, field) == (off), "ObjectDef " #field)
OBJDEF_OFFSET(linkCount, 12);
OBJDEF_OFFSET(flags, 16);
OBJDEF_OFFSET(depthOffset, 32);
OBJDEF_OFFSET(partFloat, 36);
OBJDEF_OFFSET(footprintValue, 48);
OBJDEF_OFFSET(elevation, 56);
OBJDEF_OFFSET(soundRow, 64);
#undef OBJDEF_OFFSET
static_assert(sizeof(ObjectDef) == 68);

struct ObjectLink {
  ObjectId parent;  // variant 0
  int32_t number;   // 0, 1, 2 ... in the order the parent's links were read
  ObjectId child;   // variant 0
  int16_t dx, dy;
  int32_t flags;  // bit 0: the piece gets NoAnimLink
};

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
  ObjectId id;
  int32_t registryIndex;
  int32_t partCount;
  GraphicPart* parts;
  CollisionMask mask;
  int32_t box[4];  // left, top, right, bottom relative to the position
};

struct ObjectTemplate {
  int32_t category;
  ObjectId id;
  int32_t registryIndex;  // -1 until registered
  int32_t graphicSetIndex;
  int32_t box[4];
  // From the definition of the exact id, when there is one.
  uint32_t flags;
  int16_t hitPoints;
  int16_t height;
  int32_t movementCost;
  int32_t depthOffset;
  float partFloat;
  int16_t footprintValue;
  int16_t armour;
  int32_t value13;
  int32_t elevation;  // of the definition of variant 0
  int16_t soundRow;
  int16_t explosionType;
  // The colour table its pictures are drawn through; null draws them as
  // stored.
  const uint8_t* remap;
};

// Keyword handlers: 0, or the number of the first bad token.
int DefObjParse(int32_t id, char* line);
int DefLinkParse(int32_t id, char* line);
int DefExtraParse(int32_t id, char* line);

// Adds unless the id is defined already (then "duplicate record" is logged
// and the first kept). 1 when added.
int AddObjectDef(const ObjectDef& def);
void SortObjectDefs();
void CountObjectLinks();
// (category, subtype, variant), else (category, 0, variant), else
// (category, 0, 0), else null.
const ObjectDef* FindObjectDef(int category, int subtype, int variant);
// The definition of exactly that id, null without one.
const ObjectDef* FindExactObjectDef(int category, int subtype, int variant);
const ObjectLink* FindObjectLink(ObjectId parent, int number);
void FreeObjectDefs();
int ObjectDefCount();
int ObjectLinkCount();
const ObjectDef* ObjectDefAt(int index);

// Registries. A set takes a copy of the parts; null for a count of 0 or
// less. Register returns the index, -1 for null or an id registered already
// (the caller keeps ownership then).
GraphicSet* NewGraphicSet(int partCount, const GraphicPart* parts, ObjectId id);
int RegisterGraphicSet(GraphicSet* set);
void FreeGraphicSet(GraphicSet* set);
ObjectTemplate* NewObjectTemplate(int category, ObjectId id, int setIndex, int left, int top, int right,
                                  int bottom);
int RegisterObjectTemplate(ObjectTemplate* templ);
int FindObjectTemplate(int category, int subtype, int variant);
int GetObjectTemplate(int category, int subtype, int variant);
// Index of a registered set by id, -1 none.
int FindGraphicSet(ObjectId id);
GraphicSet* GraphicSetAt(int index);
ObjectTemplate* ObjectTemplateAt(int index);
int ObjectTemplateCount();
// The value of an object definition that other kinds keep (its value 13),
// 0 when there is none.
int ObjectDefinitionValue(int category, int subtype);
// A template's object id, hit points and height (0 for an unknown index),
// and the index of the template of an object id (-1 none).
uint32_t TemplateObjectId(int templateIndex);
int TemplateHitPoints(int templateIndex);
int TemplateHeight(int templateIndex);
int TemplateIndexOfId(ObjectId id);
// The pass-through value of a world object's or weapon item's template (the
// low byte of its definition's value 13); 0 none.
int ObjectPassThrough(Item* item);
// Loads the collision mask of an image into a set's record (bits owned by
// the caller, TrackedFree). 1 when mask bits were read.
int LoadObjectMask(CollisionMask* mask, int category, int subtype, int variant);

Item* SpawnObject(int category, int subtype, uint32_t position);
Item* SpawnObjectAt(int category, int subtype, uint32_t position, const char* name, int exact);

void InitObjectRegistries();
void FreeObjectRegistries();

// A template's box relative to an item's position, its collision mask and
// its image's hot spot (for footprints of things not yet placed).
Rect TemplateBox(int templateIndex);
const CollisionMask* TemplateCollisionMask(int templateIndex);
void TemplateImageHotspot(int templateIndex, int* dx, int* dy);
// The hot spot of an object id's image; false when it has none.
bool ObjectImageHotspot(ObjectId id, int* dx, int* dy);

// Built-in template ids.
extern ObjectId CameraObjectId, BuiltinMarkerId, BuiltinDotId, MineObjectId, TimedChargeObjectId,
    DetonatorObjectId;
