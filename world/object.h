#pragma once
// World objects (item type 1): everything placed on the map that is not a
// unit. Each is made from its object id through a template, may be built
// from LINK pieces, shows damage frames, burns, can move or follow a path
// table, and saves its state. Weapon items (type 5) share the object part
// of the record. Notice items (type 8) are the one-second noise markers
// that explosions leave for the AI. Main thread only.
#include <cstddef>
#include <cstdint>

#include "world/item.h"
#include "world/objdefs.h"

struct SaveStream;

// The object part of the record, after the item header: also its saved
// form (56 bytes), so fixed widths and no pointers.
struct ObjectFields {
  int32_t templateIndex;  // registry index of the template (ignored on loading)
  int8_t movementCost;    // stamped into the MOVE layer under the footprint
  uint8_t spare5[3];
  int32_t damageVariant;  // current damage frame, 0 undamaged
  int32_t animVariant;    // current animation frame
  uint32_t linkParent;    // uid of the LINK parent, 0 none
  uint32_t firstChild;
  uint32_t nextSibling;
  int32_t scriptIndex;  // -1 none
  int32_t scriptState;
  int32_t scriptFrame;
  uint32_t scriptNextTime;
  int16_t category;
  int16_t subtype;
  int32_t spare48;
  int16_t soundRow;
  int16_t explosionType;
};
static_assert(sizeof(ObjectFields) == 56);
static_assert(offsetof(ObjectFields, damageVariant) == 8 && offsetof(ObjectFields, linkParent) == 16);
static_assert(offsetof(ObjectFields, scriptIndex) == 28 && offsetof(ObjectFields, category) == 44);
static_assert(offsetof(ObjectFields, soundRow) == 52);

struct WorldObject {
  Item header;
  ObjectFields object;
};
static_assert(ITEM_RECORD_FILE_OFFSET(WorldObject, object) == 208);
constexpr size_t kWorldObjectFileSize = 264;
// The saved section after the header: the fields, the template's id and
// the position.
constexpr size_t kObjectSectionSize = sizeof(ObjectFields) + 8;
static_assert(kObjectSectionSize == 64);

// At most this many notice items exist at once.
constexpr int kMaxNoticeItems = 32;

// Objects and weapon items; null for anything else.
ObjectFields* ObjectFieldsOf(Item* item);
const ObjectFields* ObjectFieldsOf(const Item* item);
int IsObjectItem(const Item* item);
// Query filter: objects and weapon items that are searched as targets.
int IsSearchTarget(Item* item);

Item* MakeObject(const char* name, int army, ObjectId id, uint32_t position, uint32_t flags, int fromNetwork,
                 uint32_t uidHint);
// 1, or 0 for a bad template index.
int InitObjectFromTemplate(Item* object, int category, int subtype, const char* name, int army, int templateIndex,
                           uint32_t position, uint32_t flags, int fromNetwork, uint32_t uidHint);
void UpdateObject(Item* object);
void DamageObject(Item* object, int amount, int direction, int kind, uint32_t attackerUid, int child);
int SetObjectFrame(Item* object, int category, int subtype, int variant, int keepHealth);
int ChangeObjectFrame(Item* object, int variant, int keepHealth);
void UpdateObjectDepth(Item* object);
void SetObjectElevation(Item* object, int elevation);
int ComputeObjectClearance(Item* object);
int SaveObject(SaveStream* stream, Item* object);
Item* LoadObject(SaveStream* stream, const Item* header);
void DestroyObject(Item* object, int unlink);

// Shape tests of the spatial queries; the point is a packed map point.
int MaskHitTest(const Item* item, uint32_t point);
int HitTestItem(const Item* item, uint32_t point);

// Fields the other world modules read.
int16_t WorldObjectCategory(const Item* object);
int16_t WorldObjectSubtype(const Item* object);
uint32_t WorldObjectFirstChild(const Item* object);
uint32_t WorldObjectNextSibling(const Item* object);
// The signed movement cost it stamps and its template's footprint value.
int ObjectMovementCost(Item* object);
int ObjectFootprintDamage(Item* object);
// The id of its template, 0 for anything else.
ObjectId ObjectIdOf(const Item* object);
// Its object definition number (its template's subtype: 909 is food) and
// that definition's armour; 0, and the item's own armour, without one.
int32_t ObjectDefinitionOf(const Item* object);
int32_t ObjectDefinitionArmour(const Item* object);
int ObjectDamageVariant(const Item* object);

// Notice items.
Item* MakeNoticeItem(uint32_t position, int ignored, int army, int facing, int ignored2, uint32_t uidHint);
Item* LoadNoticeItem(SaveStream* stream, const Item* header);
int SaveNoticeItem(SaveStream* stream, Item* notice);
void UpdateNoticeItem(Item* notice);
void DestroyNoticeItem(Item* notice, int unlink);
int IsNoticeItem(const Item* item);
int NoticeItemCount();

// The notice count and search target back to their start (level load).
void ObjectsReset();
