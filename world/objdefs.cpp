/*
 * Turns object lines of the definition data into sorted records, then into graphic sets and
 * templates that items refer to by index. The parsers fill the definition and link tables.
 * InitObjectRegistries then registers the built-in looks, and GetObjectTemplate adds further ones
 * on first request, from a record, a sprite and an optional collision mask. Templates copy their
 * values out of the records, so definitions have to be loaded before the templates that need them.
 * Indices and pointers from the two registries stay good until FreeObjectRegistries, which
 * InitObjectRegistries also runs first.
 */
#include "world/objdefs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/audio.h"
#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/level.h"
#include "shell/memory.h"
#include "shell/sprite.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

// Zero until InitObjectRegistries sets them. The three explosive ids become 0 again when their
// sprite is missing. FreeObjectRegistries leaves all six as they are.
ObjectId CameraObjectId = 0, BuiltinMarkerId = 0, BuiltinDotId = 0, MineObjectId = 0, TimedChargeObjectId = 0,
         DetonatorObjectId = 0;

namespace {

// Categories of the object keywords, in keyword id order from 127.
constexpr int32_t kKeywordCategories[] = {20, 21, 22, 23, 25, 26, 27, 29, 37, 38, 31, 32, 33, 42, 43, 45};
// Weapon types the power-up pictures are offered for; rows past the
// weapon tables are never asked about.
constexpr int kWeaponTypeRows = 117;
// Higher than kWeaponTypeRows, so subtypes 117 to 120 skip the weapon test and reuse the picture
// of the subtype before them.
constexpr int kPowerupSubtypes = 121;
constexpr uint32_t kObjectSpriteFlags = 0x1000;

// AddObjectDef inserts in the middle, which moves records: a pointer from one of the Find
// functions is good only until the next insertion.
std::vector<ObjectDef> gDefs;    // sorted by category, subtype, variant
std::vector<ObjectLink> gLinks;  // sorted by parent id, then link number

// Pairs an id with its place in a registry. The pairs are sorted by id for binary search, while
// the registries keep registration order so that indices already handed out do not shift.
struct IdIndex {
  ObjectId id;
  int32_t index;
};
// Never destroyed: a registry still holding records at exit keeps them
// reachable rather than dropping them unfreed.
std::vector<GraphicSet*>& gSets = *new std::vector<GraphicSet*>;
std::vector<IdIndex> gSetIds;
std::vector<ObjectTemplate*>& gTemplates = *new std::vector<ObjectTemplate*>;
std::vector<IdIndex> gTemplateIds;

// The table is indexed by distance from the first object keyword, so its entries must match the
// keyword range one for one: the first id gives 20, the one after it 21.
int CategoryOfKeywordId(int32_t id) {
  if (id < kKeywordFirstObject || id > kKeywordLastObject) return -1;
  return kKeywordCategories[id - kKeywordFirstObject];
}

// The category named by an object keyword token, -1 for anything else.
int CategoryOfToken(const char* token) {
  if (!token) return -1;
  const int row = DefLookupKeyword(token);
  return row < 0 ? -1 : CategoryOfKeywordId(DefKeywordTable[row].id);
}

// Compares a record with a key of three plain numbers, category first, then subtype, then variant:
// (22, 1, 5) comes before (22, 2, 0).
bool DefLess(const ObjectDef& a, int category, int subtype, int variant) {
  if (a.category != category) return a.category < category;
  if (a.subtype != subtype) return a.subtype < subtype;
  return a.variant < variant;
}

// The 0 handed to lower_bound is a dummy; the real key reaches the comparison through the lambda's
// captures. The result is also the place at which a new record keeps the order.
std::vector<ObjectDef>::iterator DefLowerBound(int category, int subtype, int variant) {
  return std::lower_bound(gDefs.begin(), gDefs.end(), 0, [&](const ObjectDef& d, int) {
    return DefLess(d, category, subtype, variant);
  });
}

// lower_bound gives the first record not below the key, which may be a different one or the end,
// so the three fields are compared again before it counts as a match.
const ObjectDef* FindExactDef(int category, int subtype, int variant) {
  auto it = DefLowerBound(category, subtype, variant);
  if (it == gDefs.end() || it->category != category || it->subtype != subtype || it->variant != variant)
    return nullptr;
  return &*it;
}

bool LinkLess(const ObjectLink& a, ObjectId parent, int number) {
  return a.parent != parent ? a.parent < parent : a.number < number;
}

// Rounds halves up for positive values: with FlatMap set 5 becomes 3, 4 becomes 2 and 1 stays 1,
// so a positive height does not drop to 0.
int HalvedUp(int value) { return FlatMap ? (value + 1) / 2 : value; }

const char* CategoryWord(int category) {
  switch (category) {
    case 20: return "rock";
    case 21: return "bush";
    case 22: return "tree";
    case 23: return "ground";
    case 25: return "fence";
    case 26: return "wall";
    case 27: return "bridge";
    case 29: return "explosive";
    case 31: return "aagun";
    case 32: return "tent";
    case 33: return "garage";
    case 37: return "building";
    case 38: return "pillbox";
    case 42: return "radar";
    case 43: return "miscell.";
    case 45: return "powerup";
    default: return "";
  }
}

// Gives the registry index of the id, or -1 when it is not there. The registration functions use
// this as their test for duplicates.
int FindIn(const std::vector<IdIndex>& ids, ObjectId id) {
  auto it = std::lower_bound(ids.begin(), ids.end(), id, [](const IdIndex& e, ObjectId v) { return e.id < v; });
  return it != ids.end() && it->id == id ? it->index : -1;
}

void InsertId(std::vector<IdIndex>& ids, ObjectId id, int32_t index) {
  auto it = std::lower_bound(ids.begin(), ids.end(), id, [](const IdIndex& e, ObjectId v) { return e.id < v; });
  ids.insert(it, IdIndex{id, index});
}

// The sprite's rectangle measured from its hotspot: a 40 x 30 picture with hotspot (20, 25) gives
// left -20, top -25, right 20, bottom 5.
Rect SpriteBox(const Sprite* s) {
  const int w = s->size.right - s->size.left, h = s->size.bottom - s->size.top;
  return Rect{-s->hotX, -s->hotY, w - s->hotX, h - s->hotY};
}

// A one-part set of the sprite at (0, 0); its collision mask read from the
// data files, the box of +-16 without one.
GraphicSet* OnePartSet(Sprite* sprite, int dx, int dy, int depth, ObjectId id, bool readMask) {
  // The part keeps the caller's sprite pointer; the set does not own the sprite, and
  // FreeGraphicSet leaves it alone.
  const GraphicPart part{sprite, static_cast<int16_t>(dx), static_cast<int16_t>(dy), depth};
  GraphicSet* set = NewGraphicSet(1, &part, id);
  if (!set) return nullptr;
  if (readMask && sprite) LoadObjectMask(&set->mask, ObjIdCategory(id), ObjIdSubtype(id), ObjIdVariant(id));
  const Rect box = set->mask.bits && sprite ? SpriteBox(sprite) : Rect{-16, -16, 16, 16};
  set->box[0] = box.left;
  set->box[1] = box.top;
  set->box[2] = box.right;
  set->box[3] = box.bottom;
  return set;
}

// Settles ownership: on success the registry holds the set, on failure it is freed here and the
// caller must not touch it again. A null set passes through and gives -1, so the result of a
// failed allocation can be handed straight in.
int RegisterOrFree(GraphicSet* set) {
  const int index = RegisterGraphicSet(set);
  if (index < 0) FreeGraphicSet(set);
  return index;
}

int RegisterTemplateOrFree(ObjectTemplate* templ) {
  const int index = RegisterObjectTemplate(templ);
  if (index < 0) TrackedFree(templ);
  return index;
}

// A built-in look: its image as one part with the given box; nothing when
// the image is missing and no sprite is given.
ObjectId RegisterBuiltin(int category, ObjectId id, Sprite* sprite, int dx, int dy, int depth, const Rect& box) {
  // A null sprite still makes a set with one empty part. The result is 0 when the set cannot be
  // allocated or its id is already registered.
  GraphicSet* set = OnePartSet(sprite, dx, dy, depth, id, false);
  if (!set) return 0;
  set->box[0] = box.left;
  set->box[1] = box.top;
  set->box[2] = box.right;
  set->box[3] = box.bottom;
  const int setIndex = RegisterOrFree(set);
  if (setIndex < 0) return 0;
  // The category given here is only a default: NewObjectTemplate replaces it when a definition
  // exists for exactly this id.
  RegisterTemplateOrFree(NewObjectTemplate(category, id, setIndex, box.left, box.top, box.right, box.bottom));
  return id;
}

Sprite* ObjectSprite(ObjectId id) {
  return GetSprite(ObjIdCategory(id), ObjIdSubtype(id), ObjIdVariant(id), kObjectSpriteFlags, 1);
}

// Gives the power-up subtypes a picture in ascending order, carrying the last one along: a weapon
// type that is not available shows the picture of the subtype before it. The order of the loop
// therefore decides what is seen.
void RegisterPowerups() {
  Sprite* previous = nullptr;
  for (int subtype = 0; subtype < kPowerupSubtypes; ++subtype) {
    Sprite* sprite = previous;
    // The row test must come first, as it keeps WeaponTypeAvailable from being asked about rows
    // past its tables.
    if (subtype < kWeaponTypeRows && WeaponTypeAvailable(subtype)) {
      sprite = GetSprite(kCategoryPowerups, subtype, 0, kObjectSpriteFlags, 1);
      if (!sprite) sprite = GetSprite(kCategoryPowerups, 4, 0, kObjectSpriteFlags, 1);
      // Puts the hotspot in the middle, so a 32 x 20 picture gets (16, 10); subtypes 15 to 19 keep
      // the hotspot they came with. The sprite itself is changed, so later subtypes that reuse it
      // share the new hotspot.
      if (sprite && (subtype < 15 || subtype > 19)) {
        sprite->hotX = static_cast<int16_t>((sprite->size.right - sprite->size.left) / 2);
        sprite->hotY = static_cast<int16_t>((sprite->size.bottom - sprite->size.top) / 2);
      }
    }
    // The first subtypes (no weapon, the troopers' own rifle) never appear
    // and have nothing before them to reuse, yet a scenario's riflemen are
    // armed from subtype 1: they take the fallback picture.
    if (!sprite) sprite = GetSprite(kCategoryPowerups, 4, 0, kObjectSpriteFlags, 1);
    previous = sprite;
    // Reached when even the fallback picture is missing. The next subtype then starts with nothing
    // to reuse and tries again.
    if (!sprite) continue;
    RegisterBuiltin(kCategoryPowerups, MakeObjId(kCategoryPowerups, subtype, 0), sprite, 0, 0, 1000,
                    Rect{-16, -16, 16, 16});
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Definition lines

int DefObjParse(int32_t id, char*) {
  // Returns 0 on success, 1 for a keyword that is no object, and otherwise the position of the
  // missing field plus 2: a missing subtype gives 2, a missing float gives 10.
  const int category = CategoryOfKeywordId(id);
  if (category < 0) {
    DebugPrint("DefObjParse: Bad object Constant Type\n");
    return 1;
  }
  ObjectDef def{};
  def.category = category;
  // Order of the columns in the line; the null entry marks the ninth, which is read as a float
  // into partFloat. Moving an entry changes which column fills which field.
  int32_t* required[] = {&def.subtype, &def.variant, &def.linkCount, reinterpret_cast<int32_t*>(&def.flags),
                         &def.hitPoints, &def.height, &def.movementCost, &def.depthOffset, nullptr,
                         &def.armour, &def.value11};
  int count = 0;
  for (int i = 0; i < 11; ++i) {
    const bool ok = required[i] ? NextTokenInt(required[i], &count) != 0 : ParseFloat(&def.partFloat, NextToken()) != 0;
    if (!ok) return i + 2;
  }
  // The count in the line is read just to step over its column. CountObjectLinks fills in the real
  // number from the links that were loaded.
  def.linkCount = 0;
  // Trailing columns that older or shorter lines may leave out: reading stops at the first one
  // missing, and those after it keep the 0 from the initialisation.
  int32_t* optional[] = {&def.footprintValue, &def.value13, &def.explosionType, &def.soundRow};
  for (int32_t* value : optional)
    if (!NextTokenInt(value, &count)) break;
  def.height = HalvedUp(def.height);
  if (def.explosionType != 0) PreloadExplosionSound(def.explosionType);
  if (def.soundRow > 0) PreloadSfxRow(def.soundRow);
  // The result is ignored on purpose of parsing: a duplicate line still returns 0, and the record
  // added first stays.
  AddObjectDef(def);
  return 0;
}

// Reads parent word and subtype, child word and subtype, dx, dy and optional flags, which default
// to 0. Codes 2 to 7 tell which of the six required fields failed, in that order.
int DefLinkParse(int32_t id, char*) {
  if (id != kKeywordLink) {
    DebugPrint("DefLinkParse: 'LINK' command not found.\n");
    return 1;
  }
  int count = 0;
  const int parentCategory = CategoryOfToken(NextToken());
  if (parentCategory < 0) return 2;
  int32_t parentSubtype = 0, childSubtype = 0, dx = 0, dy = 0, flags = 0;
  if (!NextTokenInt(&parentSubtype, &count)) return 3;
  const int childCategory = CategoryOfToken(NextToken());
  if (childCategory < 0) return 4;
  if (!NextTokenInt(&childSubtype, &count)) return 5;
  if (!NextTokenInt(&dx, &count)) return 6;
  if (!NextTokenInt(&dy, &count)) return 7;
  if (!NextTokenInt(&flags, &count)) flags = 0;

  ObjectLink link{};
  // Links are stored under variant 0 on both sides; a lookup with another variant in the parent id
  // finds nothing.
  link.parent = MakeObjId(parentCategory, parentSubtype, 0);
  link.child = MakeObjId(childCategory, childSubtype, 0);
  link.dx = static_cast<int16_t>(dx);
  link.dy = static_cast<int16_t>(dy);
  link.flags = flags;
  auto first = std::lower_bound(gLinks.begin(), gLinks.end(), 0,
                                [&](const ObjectLink& l, int) { return LinkLess(l, link.parent, 0); });
  auto end = first;
  while (end != gLinks.end() && end->parent == link.parent) ++end;
  // Numbers a parent's links 0, 1, 2 in the order they are read: with two already stored the next
  // gets 2. Inserting at the end of the parent's run keeps the table sorted without a further
  // sort.
  link.number = static_cast<int32_t>(end - first);
  if (FindObjectLink(link.parent, link.number)) return 0;
  gLinks.insert(end, link);
  return 0;
}

// Sets the elevation on the variants of a subtype loaded so far. Records added later are not
// touched, so these lines have to follow the object lines they refer to.
int DefExtraParse(int32_t, char*) {
  const int category = CategoryOfToken(NextToken());
  if (category < 0) {
    DebugPrint("DefExtraParse: Bad object Constant Type\n");
    return 1;
  }
  int count = 0;
  int32_t subtype = 0, elevation = 0;
  if (!NextTokenInt(&subtype, &count)) return 3;
  if (!NextTokenInt(&elevation, &count)) return 4;
  elevation = HalvedUp(elevation);
  for (ObjectDef& d : gDefs)
    if (d.category == category && d.subtype == subtype) d.elevation = elevation;
  return 0;
}

// Returns 1 when the record was added and 0 for a duplicate, which is dropped in favour of the
// first.
int AddObjectDef(const ObjectDef& def) {
  auto it = DefLowerBound(def.category, def.subtype, def.variant);
  if (it != gDefs.end() && it->category == def.category && it->subtype == def.subtype && it->variant == def.variant) {
    DebugPrint("duplicate record in object.aai file %d-%d\n", def.category, def.subtype);
    return 0;
  }
  gDefs.insert(it, def);
  return 1;
}

void SortObjectDefs() {
  // Kept in order as they are added; sorting again costs nothing.
  std::stable_sort(gDefs.begin(), gDefs.end(),
                   [](const ObjectDef& a, const ObjectDef& b) { return DefLess(a, b.category, b.subtype, b.variant); });
}

// Run once the links are loaded. Sorting puts the links of one parent side by side, so the length
// of a run is its count: three links give linkCount 3, reachable as numbers 0 to 2.
void CountObjectLinks() {
  std::stable_sort(gLinks.begin(), gLinks.end(),
                   [](const ObjectLink& a, const ObjectLink& b) { return LinkLess(a, b.parent, b.number); });
  for (size_t i = 0; i < gLinks.size();) {
    const ObjectId parent = gLinks[i].parent;
    size_t end = i;
    while (end < gLinks.size() && gLinks[end].parent == parent) ++end;
    const int category = ObjIdCategory(parent), subtype = ObjIdSubtype(parent);
    // Casting const away is sound because gDefs itself is not const, and linkCount is no part of
    // the sort key, so writing it leaves the order intact. A subtype without its own record falls
    // back to subtype 0 of the category.
    ObjectDef* def = const_cast<ObjectDef*>(FindExactDef(category, subtype, 0));
    if (!def) def = const_cast<ObjectDef*>(FindExactDef(category, 0, 0));
    if (def) def->linkCount = static_cast<int32_t>(end - i);
    else DebugPrint("AAI description record not found for link %s%02d-%-3d\n", CategoryWord(category), subtype, 0);
    i = end;
  }
}

// Falls back by steps: a request for (22, 7, 1) tries that, then (22, 0, 1), then (22, 0, 0). The
// subtype's own variant 0, (22, 7, 0), is not tried. Null when the category has none of these.
const ObjectDef* FindObjectDef(int category, int subtype, int variant) {
  if (const ObjectDef* d = FindExactDef(category, subtype, variant)) return d;
  if (const ObjectDef* d = FindExactDef(category, 0, variant)) return d;
  return FindExactDef(category, 0, 0);
}

const ObjectDef* FindExactObjectDef(int category, int subtype, int variant) {
  return FindExactDef(category, subtype, variant);
}

// Numbers run from 0 without gaps, so a caller can count up until this returns null. The pointer
// is good until the next link is inserted.
const ObjectLink* FindObjectLink(ObjectId parent, int number) {
  auto it = std::lower_bound(gLinks.begin(), gLinks.end(), 0,
                             [&](const ObjectLink& l, int) { return LinkLess(l, parent, number); });
  return it != gLinks.end() && it->parent == parent && it->number == number ? &*it : nullptr;
}

// Templates already registered hold copies and keep working, but GetObjectTemplate cannot make new
// ones until records are loaded again.
void FreeObjectDefs() {
  gDefs.clear();
  gDefs.shrink_to_fit();
  gLinks.clear();
  gLinks.shrink_to_fit();
}

int ObjectDefCount() { return static_cast<int>(gDefs.size()); }
int ObjectLinkCount() { return static_cast<int>(gLinks.size()); }
const ObjectDef* ObjectDefAt(int index) {
  return index >= 0 && index < ObjectDefCount() ? &gDefs[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------------------
// Registries

GraphicSet* NewGraphicSet(int partCount, const GraphicPart* parts, ObjectId id) {
  // Copies the parts array, so the caller's may be a local. The new set belongs to the caller,
  // with index -1, until RegisterGraphicSet accepts it.
  if (partCount <= 0 || !parts) return nullptr;
  auto* set = static_cast<GraphicSet*>(TrackedCalloc(1, sizeof(GraphicSet)));
  if (!set) return nullptr;
  set->parts = static_cast<GraphicPart*>(TrackedCalloc(static_cast<size_t>(partCount), sizeof(GraphicPart)));
  if (!set->parts) {
    TrackedFree(set);
    return nullptr;
  }
  std::memcpy(set->parts, parts, sizeof(GraphicPart) * static_cast<size_t>(partCount));
  set->id = id;
  set->registryIndex = -1;
  set->partCount = partCount;
  return set;
}

void FreeGraphicSet(GraphicSet* set) {
  if (!set) return;
  // The set owns its mask bits, though the mask declares them const for its readers; hence the
  // cast.
  TrackedFree(const_cast<uint8_t*>(set->mask.bits));
  TrackedFree(set->parts);
  TrackedFree(set);
}

// Returns -1 for null or an id already present, and the set then still belongs to the caller.
// Otherwise the index is the set's position, which stays fixed because entries are not removed
// singly.
int RegisterGraphicSet(GraphicSet* set) {
  if (!set || FindIn(gSetIds, set->id) >= 0) return -1;
  set->registryIndex = static_cast<int32_t>(gSets.size());
  gSets.push_back(set);
  InsertId(gSetIds, set->id, set->registryIndex);
  return set->registryIndex;
}

int FindGraphicSet(ObjectId id) { return FindIn(gSetIds, id); }

GraphicSet* GraphicSetAt(int index) {
  return index >= 0 && index < static_cast<int>(gSets.size()) ? gSets[static_cast<size_t>(index)] : nullptr;
}

// Makes an unregistered template that the caller owns. The box comes from the arguments, the other
// values from the definition of exactly this id. Without such a record they stay 0 from the zeroed
// allocation; the fallbacks of FindObjectDef do not apply here.
ObjectTemplate* NewObjectTemplate(int category, ObjectId id, int setIndex, int left, int top, int right, int bottom) {
  auto* t = static_cast<ObjectTemplate*>(TrackedCalloc(1, sizeof(ObjectTemplate)));
  if (!t) return nullptr;
  t->category = category;
  t->id = id;
  t->registryIndex = -1;
  t->graphicSetIndex = setIndex;
  t->box[0] = left;
  t->box[1] = top;
  t->box[2] = right;
  t->box[3] = bottom;
  const int cat = ObjIdCategory(id), sub = ObjIdSubtype(id);
  if (const ObjectDef* d = FindExactDef(cat, sub, ObjIdVariant(id))) {
    t->category = d->category;
    t->flags = d->flags;
    // Narrowed to 16 bits, as are the other cast fields, so values in the data have to fit in
    // -32768 to 32767.
    t->hitPoints = static_cast<int16_t>(d->hitPoints);
    t->height = static_cast<int16_t>(d->height);
    t->movementCost = d->movementCost;
    t->depthOffset = d->depthOffset;
    t->partFloat = d->partFloat;
    t->footprintValue = static_cast<int16_t>(d->footprintValue);
    t->armour = static_cast<int16_t>(d->armour);
    t->value13 = d->value13;
    // Elevation is taken from variant 0 of the subtype, so the variants share it whatever their
    // own record says.
    if (const ObjectDef* base = FindExactDef(cat, sub, 0)) t->elevation = base->elevation;
    t->soundRow = static_cast<int16_t>(d->soundRow);
    t->explosionType = static_cast<int16_t>(d->explosionType);
    // The record's depth offset replaces the depth the parts were made with, such as the 1000 of
    // the power-ups. Set 0 is left as it was made.
    if (setIndex > 0)
      if (GraphicSet* set = GraphicSetAt(setIndex))
        for (int i = 0; i < set->partCount; ++i) set->parts[i].depth = d->depthOffset;
  }
  return t;
}

int RegisterObjectTemplate(ObjectTemplate* templ) {
  if (!templ || FindIn(gTemplateIds, templ->id) >= 0) return -1;
  templ->registryIndex = static_cast<int32_t>(gTemplates.size());
  gTemplates.push_back(templ);
  InsertId(gTemplateIds, templ->id, templ->registryIndex);
  return templ->registryIndex;
}

// Checks the range, so the -1 of a failed lookup can be passed in and gives null. The small
// getters below turn that into 0.
ObjectTemplate* ObjectTemplateAt(int index) {
  return index >= 0 && index < static_cast<int>(gTemplates.size()) ? gTemplates[static_cast<size_t>(index)]
                                                                    : nullptr;
}

// Reads the definition rather than a template, so it works before the object is registered and
// follows the fallbacks of FindObjectDef.
int ObjectDefinitionValue(int category, int subtype) {
  const ObjectDef* def = FindObjectDef(category, subtype, 0);
  return def ? def->value13 : 0;
}

uint32_t TemplateObjectId(int templateIndex) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  return t ? t->id : 0;
}
int TemplateHitPoints(int templateIndex) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  return t ? t->hitPoints : 0;
}
int TemplateHeight(int templateIndex) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  return t ? t->height : 0;
}
int TemplateIndexOfId(ObjectId id) {
  return FindObjectTemplate(ObjIdCategory(id), ObjIdSubtype(id), ObjIdVariant(id));
}

int ObjectPassThrough(Item* item) {
  // The type test must precede the cast, since the item is read as a WorldObject below. The result
  // is the low byte of value13: 0x0102 gives 2.
  if (!item || (item->Type != kItemTypeObject && item->Type != kItemTypeWeapon)) return 0;
  const ObjectTemplate* t = ObjectTemplateAt(reinterpret_cast<WorldObject*>(item)->object.templateIndex);
  return t ? t->value13 & 0xFF : 0;
}

int ObjectTemplateCount() { return static_cast<int>(gTemplates.size()); }

int FindObjectTemplate(int category, int subtype, int variant) {
  // Limits each number to its range, 127, 1023 and 127, before MakeObjId packs them into one id.
  if (category < 0 || category > 0x7F || subtype < 0 || subtype > 0x3FF || variant < 0 || variant > 0x7F) return -1;
  return FindIn(gTemplateIds, MakeObjId(category, subtype, variant));
}

// Finds the template or builds and registers it on first use, returning its index, or -1 when a
// number is out of range, or when the definition, sprite or memory is missing.
int GetObjectTemplate(int category, int subtype, int variant) {
  const int found = FindObjectTemplate(category, subtype, variant);
  if (found >= 0) {
    // Requests the pictures of a known template again by their keys. The result is not used, so
    // the parts keep the pointers they have.
    if (GraphicSet* set = GraphicSetAt(gTemplates[static_cast<size_t>(found)]->graphicSetIndex))
      for (int i = 0; i < set->partCount; ++i)
        if (set->parts[i].sprite) GetSpriteByKey(set->parts[i].sprite->key, kObjectSpriteFlags, 1);
    return found;
  }
  // Tested again because the -1 above can mean either not registered yet or out of range, and just
  // the first may go on.
  if (category < 0 || category > 0x7F || subtype < 0 || subtype > 0x3FF || variant < 0 || variant > 0x7F) return -1;
  const ObjectDef* def = FindObjectDef(category, subtype, variant);
  if (!def) return -1;
  const ObjectId id = MakeObjId(category, subtype, variant);
  Sprite* sprite = ObjectSprite(id);
  if (!sprite) return -1;
  int setIndex = FindGraphicSet(id);
  // A set already registered under this id is reused, since RegisterGraphicSet would refuse a
  // second. The fallback record can supply the depth here, even when NewObjectTemplate finds no
  // exact record to copy.
  if (setIndex < 0) setIndex = RegisterOrFree(OnePartSet(sprite, 0, 0, def->depthOffset, id, true));
  if (setIndex < 0) return -1;
  // The template's box is the sprite's rectangle even without a mask, where the set's own box is
  // the plain square of OnePartSet.
  const Rect box = SpriteBox(sprite);
  return RegisterTemplateOrFree(NewObjectTemplate(category, id, setIndex, box.left, box.top, box.right, box.bottom));
}

// On success returns 1 and hands the bits over to the mask, whose set frees them later. On failure
// returns 0, leaves the mask empty and frees what was read.
int LoadObjectMask(CollisionMask* mask, int category, int subtype, int variant) {
  *mask = CollisionMask{};
  ObjectMask read{};
  if (!LoadDataFileMask(&read, category, subtype, variant) || !read.bits) {
    TrackedFree(read.bits);
    return 0;
  }
  // The hit tests address whole rows of the mask's width.
  const uint64_t rowBytes = (uint64_t{read.width} + 31) / 32 * 4;
  // Rows are padded to 32 bits: a width of 33 takes 8 bytes, so 10 rows need at least 80. The
  // product is formed in 64 bits, so large sizes cannot wrap round and pass the test.
  if (read.width == 0 || read.height == 0 || rowBytes * read.height > read.bitsSize) {
    DebugPrint("Collision mask of image %d-%d-%d is too short\n", category, subtype, variant);
    TrackedFree(read.bits);
    return 0;
  }
  mask->width = read.width;
  mask->height = read.height;
  mask->bits = read.bits;
  return 1;
}

Item* SpawnObjectAt(int category, int subtype, uint32_t position, const char* name, int exact) {
  const ObjectId id = MakeObjId(category, subtype, 0);
  if (!exact) {
    int dx = 0, dy = 0;
    // Without exact the position is the corner of the picture, and the hotspot is added to reach
    // the object's own point: (100, 200) with hotspot (16, 30) becomes (116, 230). If no picture
    // is found the position is used unchanged.
    if (ObjectImageHotspot(id, &dx, &dy)) position = PackPoint(PointX(position) + dx, PointY(position) + dy);
  }
  Item* object = MakeObject(name ? name : "", 4, id, position, 0, 1, 0);
  // An altitude of 0 counts as not set and is replaced by the ground height of the tile on which
  // the object was placed.
  if (object && object->Altitude == 0) SetObjectElevation(object, GroundHeightAtTile(object->Tile));
  return object;
}

Item* SpawnObject(int category, int subtype, uint32_t position) {
  return SpawnObjectAt(category, subtype, position, nullptr, 0);
}

// Needs the definitions loaded, because templates copy their values as they are made. Template
// indices obtained earlier no longer hold after this call.
void InitObjectRegistries() {
  FreeObjectRegistries();
  CameraObjectId = RegisterBuiltin(kCategoryNone, MakeObjId(19, 0, 0), ObjectSprite(MakeObjId(19, 0, 0)), 0, 0, 0,
                                   Rect{-20, -5, 60, 35});
  BuiltinMarkerId = RegisterBuiltin(kCategoryNone, MakeObjId(19, 2, 0), ObjectSprite(MakeObjId(19, 2, 0)), 0, 0, 0,
                                    Rect{0, 0, 1, 1});
  BuiltinDotId = RegisterBuiltin(kCategoryNone, MakeObjId(19, 1, 0), ObjectSprite(MakeObjId(19, 1, 0)), -2, -2, 1500,
                                 Rect{-2, -2, 2, 2});
  RegisterPowerups();
  // Pairs with globals by position, so both lists must keep the same order.
  const ObjectId explosives[] = {MakeObjId(kCategoryBarrel, kBarrelMine, 0),
                                 MakeObjId(kCategoryBarrel, kBarrelTimedCharge, kTimedChargeVariant),
                                 MakeObjId(kCategoryBarrel, kBarrelDetonator, 0)};
  ObjectId* globals[] = {&MineObjectId, &TimedChargeObjectId, &DetonatorObjectId};
  for (int i = 0; i < 3; ++i) {
    Sprite* sprite = ObjectSprite(explosives[i]);
    *globals[i] = sprite ? RegisterBuiltin(kCategoryBarrel, explosives[i], sprite, 0, 0, 0, Rect{-16, -16, 16, 16}) : 0;
  }
}

// Frees sets and templates but no sprites. The id tables must be cleared along with them, or
// lookups would return indices into empty registries.
void FreeObjectRegistries() {
  for (GraphicSet* set : gSets) FreeGraphicSet(set);
  for (ObjectTemplate* t : gTemplates) TrackedFree(t);
  gSets.clear();
  gSets.shrink_to_fit();
  gSetIds.clear();
  gSetIds.shrink_to_fit();
  gTemplates.clear();
  gTemplates.shrink_to_fit();
  gTemplateIds.clear();
  gTemplateIds.shrink_to_fit();
}

Rect TemplateBox(int templateIndex) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  return t ? Rect{t->box[0], t->box[1], t->box[2], t->box[3]} : Rect{0, 0, 0, 0};
}

// Null when the template, its set or the mask is missing. The pointer leads into the registered
// set, so it must not be kept past FreeObjectRegistries.
const CollisionMask* TemplateCollisionMask(int templateIndex) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  const GraphicSet* set = t ? GraphicSetAt(t->graphicSetIndex) : nullptr;
  return set && set->mask.bits ? &set->mask : nullptr;
}

// Takes the hotspot of the first part's sprite and leaves out the part's own dx and dy. Both
// outputs are 0 when there is no such sprite.
void TemplateImageHotspot(int templateIndex, int* dx, int* dy) {
  *dx = 0;
  *dy = 0;
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  const GraphicSet* set = t ? GraphicSetAt(t->graphicSetIndex) : nullptr;
  if (set && set->partCount > 0 && set->parts[0].sprite) {
    *dx = set->parts[0].sprite->hotX;
    *dy = set->parts[0].sprite->hotY;
  }
}

// Asks for the sprite by id, so no template needs to exist yet, which SpawnObjectAt relies on. The
// outputs are set to 0 even when it returns false.
bool ObjectImageHotspot(ObjectId id, int* dx, int* dy) {
  *dx = 0;
  *dy = 0;
  const Sprite* s = GetSprite(ObjIdCategory(id), ObjIdSubtype(id), ObjIdVariant(id), kObjectSpriteFlags, 0);
  if (!s) return false;
  *dx = s->hotX;
  *dy = s->hotY;
  return true;
}
