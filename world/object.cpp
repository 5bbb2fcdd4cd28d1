/*
 * Makes, updates, damages, redraws, saves and destroys map objects and short-lived notice items.
 * MakeObject expands an id through its LINK records in Build, and MakeOne turns one id into a
 * WorldObject record: template, display grid, footprint, then clearance, which is measured from
 * what the display grid holds. Pieces of an assembled object are joined by uid (linkParent,
 * firstChild, nextSibling), and damage, frame changes and depth pass from the parent to them.
 * SetObjectFrame rebuilds the display elements, so element pointers taken before it are stale
 * afterwards. Ending an object marks it kStateGone; the record itself is freed in the Destroy
 * functions.
 */
#include "world/object.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "missions/event.h"
#include "missions/nametable.h"
#include "missions/objscript.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "shell/sprite.h"
#include "units/air.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/path.h"
#include "world/pathmover.h"
#include "world/position.h"
#include "world/wobject.h"

namespace {

// Set by the first fire damage to a wooden object, so that later fire damage does not start a
// second fire.
constexpr uint32_t kStateBurning = 0x400;
constexpr int kRadarRevealRadius = 2048;
constexpr int kRadarRevealMs = 3000;
// Shorter than kRadarRevealMs, so each reveal is renewed about 1100 ms before the previous one
// would run out.
constexpr uint32_t kRadarRevealEvery = 1900;
constexpr uint32_t kRadarFrameEvery = 350;
// One second longer than the nine countdown steps, so variant 0 shows for the last second.
constexpr uint32_t kTimedChargeFuseMs = 10000;
// LINK pieces nest at most this deep, and one object has at most this many
// pieces, whatever the definition files say.
constexpr size_t kMaxLinkDepth = 8;
constexpr int kMaxLinkPieces = 256;

// Live notice items: raised at the end of a successful MakeNoticeItem, lowered in
// DestroyNoticeItem.
int gNoticeCount = 0;
// The one item IsSearchTarget accepts. The display query's filter gets just an item, so the target
// is passed through this variable; it is set during the scan in ComputeObjectClearance and null
// otherwise.
Item* gSearchTarget = nullptr;

// Valid for items of a kind IsObjectItem accepts: their header lies inside a WorldObject record,
// so the pointer can be turned back into the record.
WorldObject* AsObject(Item* item) { return reinterpret_cast<WorldObject*>(item); }

bool IsMine(const ObjectFields& o) { return o.category == kCategoryBarrel && o.subtype == kBarrelMine; }

// The children of a LINK parent in chain order; a chain from a file may
// loop or name things that are not objects, so the walk stops there.
template <typename F>
void ForEachLinkChild(Item* parent, F&& f) {
  // The walk takes at most as many steps as there are items in the index, which ends a chain that
  // loops without having to remember the uids visited.
  int32_t left = WorldItemIndex.count;
  for (uint32_t uid = ObjectFieldsOf(parent)->firstChild; uid != 0 && left-- > 0;) {
    Item* child = ItemFromUid(uid);
    if (!child || !IsObjectItem(child) || child == parent) break;
    // Read before the callback runs, so the walk does not depend on what the callback does to the
    // child.
    const uint32_t next = ObjectFieldsOf(child)->nextSibling;
    f(child);
    uid = next;
  }
}

const char* ScriptNameOf(const Item* item) {
  const NameTableEntry* entry = NameTableAt(item->NameIndex);
  return entry ? entry->name : nullptr;
}

// The uid that mine and timed charge explosions are credited to: the side's leader, or the object
// itself when the side has none.
uint32_t LeaderOrSelf(const Item* item) {
  const Item* leader = SideLeader(item->Army);
  return leader ? leader->Uid : item->Uid;
}

// Links every part of the object into the display grid where it stands.
void LinkParts(Item* object) {
  for (int i = 0; i < ItemElementCount(object); ++i) DispUpdateElement(ItemElementAt(object, i), 1, &MapDisplayGrid);
}

// Makes a single object without looking at LINK records. LoadObject calls it directly because the
// pieces of an assembled object are saved separately.
Item* MakeOne(const char* name, int army, ObjectId id, uint32_t position, uint32_t flags, int fromNetwork,
              uint32_t uidHint) {
  const int category = ObjIdCategory(id), subtype = ObjIdSubtype(id), variant = ObjIdVariant(id);
  const int templ = GetObjectTemplate(category, subtype, variant);
  if (templ < 0) return nullptr;
  auto* record = static_cast<WorldObject*>(TrackedCalloc(1, sizeof(WorldObject)));
  if (!record) return nullptr;
  record->object.scriptIndex = -1;
  Item* object = &record->header;
  if (!InitObjectFromTemplate(object, category, subtype, name, army, templ, position, flags, fromNetwork, uidHint)) {
    // Initialising can fail before or after the record enters the uid index, so it is taken out
    // only when the index really maps the uid to this record. Otherwise the entry of another item
    // with that uid could be lost.
    if (object->Uid != 0 && ItemFromUid(object->Uid) == object) ItemIndexRemove(object);
    FreeItemParts(&object->Parts);
    DestroyItemObject(object, &MapWorldGrid, 1);
    TrackedFree(record);
    return nullptr;
  }
  LinkParts(object);
  StampItemFootprint(object);
  // The flag is taken off first, so ItemConceal is called on an object whose parts and footprint
  // are in place and which is not yet marked invisible.
  if (object->Flags & kItemInvisible) {
    object->Flags &= ~kItemInvisible;
    ItemConceal(object, 1);
  }
  // Sides are 0 to 3. Explode takes the mark off under the same test, so the two must stay in
  // step. LoadObject makes its records with army 4, so a loaded mine places no mark here.
  if (IsMine(record->object) && army >= 0 && army <= 3) MarkSideArea(army, PackPoint(object->X, object->Y));
  record->object.animVariant = variant;
  // Must follow LinkParts: the measurement asks the display grid which pixels belong to this
  // object.
  ComputeObjectClearance(object);
  return object;
}

// Recursively makes an id and everything its LINK records name, and returns the piece of record 0,
// which stands for the whole. The path holds the ids being expanded now, from the outermost
// inwards; pieces counts the single objects tried across the whole recursion.
Item* Build(const char* name, int army, ObjectId id, uint32_t position, uint32_t flags, int fromNetwork,
            uint32_t uidHint, std::vector<ObjectId>* path, int* pieces) {
  // An id without a record 0 is a plain object. The count goes up before the attempt, so pieces
  // that fail to be made use up the limit too.
  if (!FindObjectLink(id, 0)) {
    if (++*pieces > kMaxLinkPieces) return nullptr;
    return MakeOne(name, army, id, position, flags, fromNetwork, uidHint);
  }
  // An id already on the path would contain itself. The same id may still appear twice side by
  // side, since it is popped once its own records are done.
  if (std::find(path->begin(), path->end(), id) != path->end() || path->size() >= kMaxLinkDepth) {
    DebugPrint("LINK records of object %d-%d loop or nest too deep; the piece is not made\n", ObjIdCategory(id),
               ObjIdSubtype(id));
    return nullptr;
  }
  path->push_back(id);
  Item* first = nullptr;
  Item* previous = nullptr;
  for (int n = 0;; ++n) {
    const ObjectLink* link = FindObjectLink(id, n);
    if (!link) break;
    // Copied, so the flags read after the recursive call do not depend on the table entry still
    // being where it was.
    const ObjectLink l = *link;
    const uint32_t at = PackPoint(PointX(position) + l.dx, PointY(position) + l.dy);
    Item* piece = nullptr;
    // Record 0 is the anchor: it gets the caller's own name and uid hint, and the others hang from
    // it. If it cannot be made the whole object is given up, while a later piece that fails is
    // just left out.
    if (n == 0) {
      piece = Build(name, army, l.child, at, flags, fromNetwork, uidHint, path, pieces);
      if (!piece) break;
      first = piece;
    } else {
      char pieceName[64] = "";
      if (name && *name) {
        // The link number always fits: a long name gives way to it.
        char suffix[16];
        const int suffixLength = std::snprintf(suffix, sizeof suffix, "-%d", n);
        // Piece 2 of "gate" becomes "gate-2". With the suffix "-12" at most 63 - 3 = 60 characters
        // of the name are kept, so the buffer holds both and the final null.
        std::snprintf(pieceName, sizeof pieceName, "%.*s%s", static_cast<int>(sizeof pieceName) - 1 - suffixLength,
                      name, suffix);
      }
      piece = Build(pieceName[0] ? pieceName : nullptr, army, l.child, at, flags, fromNetwork, 0, path, pieces);
      if (!piece) continue;
      ObjectFieldsOf(piece)->linkParent = first->Uid;
      // Children are appended in record order: the first is stored in the anchor's firstChild,
      // each later one in the nextSibling of the one before.
      if (previous) ObjectFieldsOf(previous)->nextSibling = piece->Uid;
      else ObjectFieldsOf(first)->firstChild = piece->Uid;
      previous = piece;
    }
    if (l.flags & 1) piece->Flags |= kItemNoAnimLink;
  }
  path->pop_back();
  return first;
}

// Sets the object's box to its main image's rectangle about the hot spot
// when they differ.
void FitBoundsToImage(Item* object) {
  const DisplayElement* main = ItemElement(object);
  if (!main || !main->image) return;
  const Sprite* s = main->image;
  const int w = s->size.right - s->size.left, h = s->size.bottom - s->size.top;
  // The hot spot lies on the item's position, so a 32 by 40 image with its hot spot at (12, 20)
  // gives a box from (-12, -20) to (20, 20).
  const int left = -s->hotX, top = -s->hotY;
  if (left != object->BoxOffsetX || top != object->BoxOffsetY || w != object->BoxRight - object->BoxLeft ||
      h != object->BoxBottom - object->BoxTop)
    ItemSetBounds(object, left, top, left + w, top + h);
}

// Takes the object off the map but keeps the record, so DamageObject can still read its position
// and kind for the explosion and the dropped weapon.
void DestroyOnMap(Item* object) {
  RemoveItemFootprint(object);
  object->State |= kStateGone;
  if (DisplayElement* main = ItemElement(object)) {
    DisplayElementHide(main);
    DispUpdateElement(main, 0, &MapDisplayGrid);
  }
  WorldGridUnlink(object, &MapWorldGrid);
}

// Sets off what was destroyed or damaged to its next stage; anything but a barrel, and the
// detonator among the barrels, does nothing here.
void Explode(Item* object, uint32_t attackerUid) {
  ObjectFields& o = *ObjectFieldsOf(object);
  if (o.category != kCategoryBarrel || o.subtype == kBarrelDetonator) return;
  // A mine's blast belongs to the mine's own side and its leader, whoever set it off. Other
  // barrels below count for the attacker's army when the attacker still exists.
  if (IsMine(o)) {
    if (object->Army >= 0 && object->Army <= 3) UnmarkSideArea(object->Army, PackPoint(object->X, object->Y));
    CreateExplosion(object->X, object->Y, 28, 129, object->Army, LeaderOrSelf(object), 11, 0, 0, 0);
    return;
  }
  object->State |= kStateGone;
  object->Timer = GameInfo.GameClockMs;
  const Item* attacker = ItemFromUid(attackerUid);
  const int army = attacker ? attacker->Army : object->Army;
  // Subtype 20 gives explosion 138 with damage 120, subtype 21 gives 131 with 150, and the rest
  // 139 with 50.
  const int type = o.subtype == 20 ? 138 : o.subtype == 21 ? 131 : 139;
  const int damage = o.subtype == 20 ? 120 : o.subtype == 21 ? 150 : 50;
  CreateExplosion(object->X, object->Y, 28, type, army, object->Uid, 0, damage, 0, 0);
}

// A step along the facing at the object's speed; off the map it leaves the
// battlefield. False when it left.
bool MoveStep(Item* object) {
  // No game time has passed, so there is no step to take; the object still counts as on the map.
  if (GameInfo.FrameStepMs == 0) return true;
  uint32_t next = 0;
  ItemStepTarget(object, object->Facing, 0, object->Speed, 0, 0, &next);
  const int x = PointX(next), y = PointY(next);
  // The target is tested before the move, so an object is never moved to a point outside. On a map
  // 4096 pixels wide, x may run from 1 to 4095.
  if (x < 1 || y < 1 || x >= MapState.Header.PixelWidth || y >= MapState.Header.PixelHeight) {
    ItemUndeploy(object);
    return false;
  }
  ItemMoveStep(object, object->Altitude, 0, 0, object->Facing);
  ItemSyncElements(object);
  return true;
}

// Renews the revealed area for the local army and turns the dish. The object's Timer holds the
// time of the last reveal, and the main element's frameStart that of the last picture change.
void UpdateRadar(Item* object) {
  ObjectFields& o = *ObjectFieldsOf(object);
  const uint32_t now = GameInfo.GameClockMs;
  if (object->Army == LocalArmy && now - object->Timer >= kRadarRevealEvery) {
    RevealArea(PackPoint(object->X, object->Y), kRadarRevealRadius, kRadarRevealMs);
    object->Timer = now;
  }
  const DisplayElement* main = ItemElement(object);
  if (!main || now - main->frameStart <= kRadarFrameEvery) return;
  int variant = o.animVariant + 1;
  // Picture 1 is skipped: the cycle runs 0, 2, 3 and so on to 16, then back to 0.
  if (variant == 1) variant = 2;
  if (variant > 16) variant = 0;
  ChangeObjectFrame(object, variant, 1);
  // Fetched again because ChangeObjectFrame may have freed the element main points to. Without
  // this stamp the next picture would not wait its 350 ms.
  if (DisplayElement* now_main = ItemElement(object)) now_main->frameStart = now;
}

void UpdateTimedCharge(Item* object) {
  const uint32_t elapsed = GameInfo.GameClockMs - object->Timer;
  // Counts down from picture 9: after 3500 ms three seconds have passed and picture 6 shows. The
  // limit of 9 keeps the variant from going below 0.
  const int seconds = static_cast<int>(std::min<uint32_t>(elapsed / 1000, kTimedChargeVariant));
  ChangeObjectFrame(object, kTimedChargeVariant - seconds, 1);
  if (elapsed < kTimedChargeFuseMs) return;
  object->State |= kStateGone;
  object->Timer = GameInfo.GameClockMs;
  CreateExplosion(object->X, object->Y, 28, 139, object->Army, LeaderOrSelf(object), 12, 0, 0, 0);
}

// The definition of the look the object shows now.
const ObjectDef* CurrentDef(const Item* object) {
  const ObjectFields& o = *ObjectFieldsOf(object);
  // A damage stage outranks an animation picture, so a damaged object keeps that stage's depth
  // offset while it animates.
  const int variant = o.damageVariant > 0 ? o.damageVariant : o.animVariant;
  return FindObjectDef(o.category, o.subtype, variant);
}

// An id holds the variant in 7 bits and MakeObjId masks the rest away, so 130 would quietly become
// 2 unless it is turned down first.
bool ValidVariant(int32_t v) { return v >= 0 && v <= 0x7F; }

// The saved header over a record just made from it. Where it stands (its
// position, tile and world box with its offsets) and whether the grid holds
// it stay the new record's own, so a damaged file cannot part the record
// from its links.
void CopySavedHeader(Item* item, const Item* header) {
  const int32_t offsetX = item->BoxOffsetX, offsetY = item->BoxOffsetY;
  const int32_t box[4] = {item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom};
  const int16_t x = item->X, y = item->Y;
  const uint16_t tile = item->Tile;
  const uint32_t linked = item->State & kStateLinked;
  // The index holds the record by the uid it was made with (a carry-over
  // load gives a new one).
  const uint32_t uid = item->Uid;
  std::memcpy(static_cast<void*>(item), header, kItemSavedSize);
  item->Uid = uid;
  item->BoxOffsetX = offsetX;
  item->BoxOffsetY = offsetY;
  item->BoxLeft = box[0];
  item->BoxTop = box[1];
  item->BoxRight = box[2];
  item->BoxBottom = box[3];
  item->X = x;
  item->Y = y;
  item->Tile = tile;
  item->State = (item->State & ~kStateLinked) | linked;
  // Called last, when the copied fields and the restored ones are all in place.
  GridItemChanged(item);
}

}  // namespace

// ---------------------------------------------------------------------------

ObjectFields* ObjectFieldsOf(Item* item) { return IsObjectItem(item) ? &AsObject(item)->object : nullptr; }
const ObjectFields* ObjectFieldsOf(const Item* item) {
  return IsObjectItem(item) ? &reinterpret_cast<const WorldObject*>(item)->object : nullptr;
}

// Weapon items count too: they are kept in the same WorldObject record. ObjectFieldsOf relies on
// this test, so functions here that use its result unchecked must be given one of these two kinds.
int IsObjectItem(const Item* item) {
  return item && (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon) ? 1 : 0;
}

int IsSearchTarget(Item* item) { return item == gSearchTarget ? 1 : 0; }

Item* MakeObject(const char* name, int army, ObjectId id, uint32_t position, uint32_t flags, int fromNetwork,
                 uint32_t uidHint) {
  // An army not run on this machine gets its objects through the network path, so a local request
  // for one makes nothing.
  if (!fromNetwork && !ArmyIsLocal(army)) return nullptr;
  std::vector<ObjectId> path;
  int pieces = 0;
  return Build(name, army, id, position, flags, fromNetwork, uidHint, &path, &pieces);
}

// Fills a zeroed record from its template. On 0 the record may be partly set up, and the caller
// must undo it as MakeOne does.
int InitObjectFromTemplate(Item* object, int category, int subtype, const char* name, int army, int templateIndex,
                           uint32_t position, uint32_t flags, int, uint32_t uidHint) {
  const ObjectTemplate* t = ObjectTemplateAt(templateIndex);
  if (!t) return 0;
  ObjectFields& o = AsObject(object)->object;
  if (t->elevation != 0) {
    // The ground is read at the original position, before the elevation is added to y. With y 500
    // and elevation 24 the item stands at y 524 with a lift of 24; SaveObject subtracts the lift
    // again, so a load does not add it twice.
    object->Altitude = static_cast<int16_t>(GroundHeightAtTile(PosToTileIndex(position)) + t->elevation);
    position = PackPoint(PointX(position), PointY(position) + t->elevation);
  }
  o.category = static_cast<int16_t>(category);
  o.subtype = static_cast<int16_t>(subtype);
  if (t->flags & kItemUndeployed) DebugPrint("Cannot used UNDEPLOYFLAG on object %d %d in aai file\n", category, subtype);
  // A definition may not make an object undeployed, but the caller's flags still may, since they
  // are added after the bit is taken out.
  object->Flags = (t->flags & ~kItemUndeployed) | flags;
  object->Army = static_cast<int8_t>(army);
  if (!ItemInit(object, name, kItemTypeObject, position, Rect{t->box[0], t->box[1], t->box[2], t->box[3]}, 0,
                uidHint))
    return 0;
  o.templateIndex = templateIndex;
  object->FullHealth = t->hitPoints;
  object->Health = t->hitPoints;
  object->Height = t->height;
  GridItemChanged(object);
  object->Armour = t->armour;
  o.movementCost = static_cast<int8_t>(t->movementCost);
  o.soundRow = t->soundRow;
  o.explosionType = t->explosionType;
  object->Timer = GameInfo.GameClockMs;
  if (!InitItemPartsFromSet(&object->Parts, GraphicSetAt(t->graphicSetIndex), object->X, object->Y, object->Flags,
                            object))
    return 0;
  if (DisplayElement* main = ItemElement(object)) {
    main->lift = static_cast<int16_t>(t->elevation);
    main->subDepth = object->Altitude;
    if (object->Flags & kItemVariableOrder) main->flags |= kDispHeightProfile;
  }
  for (int i = 0; i < ItemElementCount(object); ++i) ItemElementAt(object, i)->slope = t->partFloat;
  return 1;
}

// Moves the object, runs its path or script, and then handles the kinds that animate by
// themselves. An object that left the map in MoveStep gets no further update this time.
void UpdateObject(Item* object) {
  ObjectFields& o = *ObjectFieldsOf(object);
  if (object->Type == kItemTypeObject) {
    if (object->Speed != 0 && !MoveStep(object)) return;
    // An object whose script name belongs to a path mover is driven by that path; its object
    // script is then not run.
    const int mover = PathMoverOf(ScriptNameOf(object));
    if (mover >= 0) PathMoverStep(object, mover);
    else UpdateObjectScript(object);
  } else if (object->VerticalSpeed != 0.0f || object->Speed != 0) {
    if (!MoveStep(object)) return;
    if (object->Speed == 0) {
      const int surface = HighestSurfaceUnder(object);
      if (surface >= object->Altitude) {
        ItemSetAltitude(object, surface);
        object->VerticalSpeed = 0.0f;
      }
    }
  }
  if (object->Flags & kItemChanged) {
    ItemMoveStep(object, kGroundAltitude, 0, 0, object->Facing);
    ItemSyncElements(object);
    object->Flags &= ~kItemChanged;
  }
  if (o.category == kCategoryRadar && object->Health > 0) UpdateRadar(object);
  // The id comes from the template, which a change of picture leaves alone, so the charge is
  // recognised all through its countdown. The test against 0 matters because ObjectIdOf also
  // returns 0 when there is no template.
  if (TimedChargeObjectId != 0 && ObjectIdOf(object) == TimedChargeObjectId) UpdateTimedCharge(object);
}

// Takes damage off an object, moves it to its next damage stage or destroys it, and sets it off.
// child is 1 when the call comes from the parent's own spreading of a blow.
void DamageObject(Item* object, int amount, int direction, int kind, uint32_t attackerUid, int child) {
  ObjectFields& o = *ObjectFieldsOf(object);
  if (!child) {
    // A direct hit on a linked piece is ignored: pieces are hurt through their parent alone, so a
    // blast touching several of them does not count several times over.
    if (o.linkParent != 0) return;
    if (o.firstChild != 0) {
      // The parent takes the blow through the same path with child set to 1, which keeps it from
      // spreading the blow again.
      DamageObject(object, amount, direction, kind, attackerUid, 1);
      ForEachLinkChild(object, [&](Item* c) { DamageObject(c, amount, direction, kind, attackerUid, 1); });
      return;
    }
  }
  if (object->Health <= 0) return;
  int armour = object->Armour;
  // Kind 1 treats negative armour as none and has no effect on metal; the other kinds use the size
  // of the armour whatever its sign. A blow of 50 against armour -20 leaves 50 for kind 1 and 30
  // for the rest.
  if (kind == 1) {
    if (armour < 0) armour = 0;
    if (object->Flags & kItemMetal) return;
  }
  // Armour and health may come from a saved game: counted wide.
  const int64_t left = int64_t{amount} - std::llabs(int64_t{armour});
  if (left < 1) return;
  amount = static_cast<int>(left);
  if (kind == 1) {
    if ((object->Flags & kItemWood) && !(object->State & kStateBurning)) {
      object->State |= kStateBurning;
      // Worked out from the health before this blow: 20 health gives (20 + 4) x 250 = 6000. It is
      // limited to what an int can hold.
      const int64_t burn = (int64_t{object->Health} + 4) * 250;
      SpawnBurningFire(PackPoint(object->X, object->Y), attackerUid, 0, object->Altitude,
                       static_cast<int>(std::min<int64_t>(burn, INT32_MAX)), 1, 15);
    }
    // Must come before the health is lowered, since full health is how the first burning blow is
    // told from later ones.
    if ((object->Flags & kItemIgnitable) && object->Health == object->FullHealth)
      RaiseItemEvent(kEventItemIgnited, object, ItemFromUid(attackerUid));
  }
  // Floored at 0 before it is kept to 16 bits, so a huge blow cannot wrap
  // round to a high health.
  object->Health = static_cast<int16_t>(std::clamp<int64_t>(int64_t{object->Health} - amount, 0, INT16_MAX));
  if (object->Health > 0) return;

  if (object->Type == kItemTypeWeapon) PlaySfx(29, 0, 0, object->X, object->Y);
  const int next = o.damageVariant + 1;
  bool destroyed = true;
  // The exact lookup matters: FindObjectDef would fall back to a general row and there would seem
  // to be a further stage without end. A found stage starts with its own full health, so the
  // object lives on.
  if (FindExactObjectDef(o.category, o.subtype, next) && SetObjectFrame(object, o.category, o.subtype, next, 0)) {
    destroyed = false;
    RaiseItemEvent(kEventDmgLvlChange, object, nullptr);
  }
  if (destroyed) DestroyOnMap(object);
  Explode(object, attackerUid);
  if (destroyed && object->Type == kItemTypeWeapon) {
    // The carrier item leaves the battlefield first, then the weapon it stood for is spawned from
    // it; its record is still there to read.
    ItemUndeploy(object);
    SpawnWeaponFromItem(object);
  }
}

// Gives an object another look. With keepHealth 1 it is an animation picture and health and armour
// stay; with 0 it is a damage stage and they are refilled from the definition. Returns 1 also when
// the object already shows that id, and then nothing is refilled.
int SetObjectFrame(Item* object, int category, int subtype, int variant, int keepHealth) {
  const GraphicSet* current = object->Parts.graphicSet;
  if (!current) return 0;
  if (!ValidVariant(variant) || category < 0 || category > 0x7F || subtype < 0 || subtype > 0x3FF) return 0;
  const ObjectId id = MakeObjId(category, subtype, variant);
  if (current->id == id) return 1;
  const ObjectDef* def = FindObjectDef(category, subtype, variant);
  if (!def) return 0;
  // Copied, so the values used through the rest of the function do not hang on the pointer into
  // the definition table.
  const ObjectDef d = *def;

  // The new look is found or made before anything of the old one goes.
  int setIndex = FindGraphicSet(id);
  if (setIndex < 0) {
    Sprite* sprite = GetSprite(category, subtype, variant, category == kCategoryTrees ? 0x1080 : 0x1000, 1);
    if (!sprite) return 0;
    const GraphicPart part{sprite, 0, 0, d.depthOffset};
    GraphicSet* set = NewGraphicSet(1, &part, id);
    if (!set) return 0;
    // An object that keeps its collision shape takes the mask of variant 0 whatever picture it
    // shows. Without mask bits the box is a plain 32 by 32 square about the position.
    if (!(object->Flags & kItemSelfMask))
      LoadObjectMask(&set->mask, category, subtype, (object->Flags & kItemKeepCollide) ? 0 : variant);
    const int w = sprite->size.right - sprite->size.left, h = sprite->size.bottom - sprite->size.top;
    const Rect box = set->mask.bits ? Rect{-sprite->hotX, -sprite->hotY, w - sprite->hotX, h - sprite->hotY}
                                    : Rect{-16, -16, 16, 16};
    set->box[0] = box.left;
    set->box[1] = box.top;
    set->box[2] = box.right;
    set->box[3] = box.bottom;
    setIndex = RegisterGraphicSet(set);
    // Registering failed, so the set still belongs to this function and must be freed here.
    if (setIndex < 0) {
      FreeGraphicSet(set);
      return 0;
    }
  }
  // Taken off while the old parts and box are still in place; they are replaced from here on.
  if (!(object->Flags & kItemKeepCollide)) RemoveItemFootprint(object);

  FreeItemParts(&object->Parts);
  if (!InitItemPartsFromSet(&object->Parts, GraphicSetAt(setIndex), object->X, object->Y, object->Flags, object))
    return 0;
  for (int i = 0; i < ItemElementCount(object); ++i) {
    DisplayElement* part = ItemElementAt(object, i);
    part->slope = d.partFloat;
    part->lift = static_cast<int16_t>(d.elevation);
    if (object->Flags & kItemInvisible) part->flags |= kDispNoGrid;
  }

  ObjectFields& o = *ObjectFieldsOf(object);
  // What the object is doing now stays; its kind comes from the definition.
  const uint32_t kept = object->Flags & (kItemUndeployed | kItemInvisible | kItemNoAnimLink);
  object->Flags = d.flags | kept;
  o.soundRow = static_cast<int16_t>(d.soundRow);
  o.explosionType = static_cast<int16_t>(d.explosionType);
  o.movementCost = static_cast<int8_t>(d.movementCost);
  if (!keepHealth) {
    object->FullHealth = d.hitPoints;
    object->Health = d.hitPoints;
    object->Armour = d.armour;
  }
  object->Height = static_cast<int16_t>(d.height);
  GridItemChanged(object);
  if (keepHealth) {
    o.animVariant = variant;
  } else {
    // A new damage stage starts without an animation picture, which is why LoadObject restores the
    // damage look before the animation one.
    o.animVariant = 0;
    o.damageVariant = variant;
  }

  FitBoundsToImage(object);
  ItemSetAltitude(object, object->Altitude);
  LinkParts(object);
  // ComputeObjectClearance returns early on a clearance that is not 0. Clearing it makes a
  // definition without a height measure the new picture, and the height is then taken from that.
  // LinkParts has to run first, as the measurement reads the grid.
  if (d.height == 0) object->Clearance = 0;
  ComputeObjectClearance(object);
  StampItemFootprint(object, d.footprintValue != 0, d.footprintValue);
  return 1;
}

// Shows one variant on an object and its linked children, each within its own category and
// subtype. Returns 1 if at least one of them has the look, and 0 for an undeployed object.
int ChangeObjectFrame(Item* object, int variant, int keepHealth) {
  if (!IsObjectItem(object) || (object->Flags & kItemUndeployed)) return 0;
  const ObjectFields& o = *ObjectFieldsOf(object);
  int changed = SetObjectFrame(object, o.category, o.subtype, variant, keepHealth);
  ForEachLinkChild(object, [&](Item* child) {
    if (child->Flags & kItemNoAnimLink) return;
    const ObjectFields& c = *ObjectFieldsOf(child);
    changed |= SetObjectFrame(child, c.category, c.subtype, variant, keepHealth);
  });
  return changed;
}

// Works out drawing depth from altitude. An object above its ground is ordered by its top,
// altitude plus height, unless kItemKeepBaseDepth holds it to its base.
void UpdateObjectDepth(Item* object) {
  DisplayElement* main = ItemElement(object);
  if (!main || !IsObjectItem(object)) return;
  const ObjectDef* def = CurrentDef(object);
  const bool raised = object->Altitude > GroundHeightAtTile(object->Tile);
  int depth = ElevToDepth(object->Altitude) - 1000;
  if (object->Type == kItemTypeObject && raised && !(object->Flags & kItemKeepBaseDepth))
    depth = ElevToDepth(object->Altitude + object->Height) - 1005;
  main->depth = depth + (def ? def->depthOffset : 0);
  if (object->Type != kItemTypeObject) return;
  // Children take the parent's altitude, not their own, so the pieces sort together and differ by
  // their definitions' depth offsets alone.
  const int childDepth = ElevToDepth(object->Altitude) - 1000 - (raised ? 5 : 0);
  ForEachLinkChild(object, [&](Item* child) {
    if (DisplayElement* childMain = ItemElement(child)) {
      const ObjectDef* childDef = CurrentDef(child);
      childMain->depth = childDepth + (childDef ? childDef->depthOffset : 0);
    }
  });
}

void SetObjectElevation(Item* object, int elevation) {
  object->Altitude = static_cast<int16_t>(elevation);
  GridItemChanged(object);
  UpdateObjectDepth(object);
}

// Measures how tall the object's visible picture is and remembers the foot of the tallest column
// in ProbePosition. A result other than 0 is kept, so later calls return it without scanning.
int ComputeObjectClearance(Item* object) {
  if (object->Clearance != 0) return object->Clearance;
  const DisplayElement* main = ItemElement(object);
  const int lift = main ? main->lift : 0;
  int best = -1;
  uint32_t bestPoint = 0;
  gSearchTarget = object;
  // Tries a column every 10 pixels and goes up each from the bottom, less the lift. Hits from y
  // 180 up to y 130 give 50; gaps between them do not shorten the span. Of equal columns the
  // leftmost wins.
  for (int x = object->BoxLeft; x < object->BoxRight; x += 10) {
    int lowest = -1, highest = -1;
    for (int y = object->BoxBottom - lift - 1; y >= object->BoxTop && y >= 1; --y) {
      if (!DisplayQueryPoint(PackPoint(x, y), &MapDisplayGrid, IsSearchTarget)) continue;
      if (lowest < 0) lowest = y;
      highest = y;
    }
    if (lowest >= 0 && lowest - highest > best) {
      best = lowest - highest;
      bestPoint = PackPoint(x, lowest);
    }
  }
  gSearchTarget = nullptr;
  // With no pixel found, as when the parts are not in the grid, the clearance is 5 and the probe
  // point is the object's position.
  object->Clearance = static_cast<int16_t>(best >= 0 ? best : 5);
  object->ProbePosition = static_cast<int32_t>(best >= 0 ? bestPoint : PackPoint(object->X, object->Y));
  if (object->Height == 0) {
    object->Height = object->Clearance;
    GridItemChanged(object);
  }
  return object->Clearance;
}

// Writes the fields, the object id and the position, in the order LoadObject reads them. The id is
// saved because template indices are handed out anew by each map load.
int SaveObject(SaveStream* stream, Item* object) {
  const ObjectFields& o = *ObjectFieldsOf(object);
  const DisplayElement* main = ItemElement(object);
  const int lift = main ? main->lift : 0;
  // The lift is subtracted because making the object adds the elevation to y again. An object with
  // x 0 is saved at position 0.
  const uint32_t position =
      object->X == 0 ? 0
                     : static_cast<uint32_t>(static_cast<uint16_t>(object->X)) << 16 |
                           static_cast<uint16_t>(object->Y - lift);
  return WriteBytes(stream, &o, sizeof o) && WriteU32(stream, ObjectIdOf(object)) && WriteU32(stream, position);
}

Item* LoadObject(SaveStream* stream, const Item* header) {
  ObjectFields saved{};
  uint32_t id = 0, position = 0;
  if (!ReadBytes(stream, &saved, sizeof saved) || !ReadU32(stream, &id) || !ReadU32(stream, &position)) return nullptr;
  // Refused before anything is made, so a bad record leaves nothing to undo.
  if (!ValidVariant(saved.damageVariant) || !ValidVariant(saved.animVariant) || saved.category < 0 ||
      saved.subtype < 0 || saved.scriptIndex < -1) {
    DebugPrint("Saved object %u refused: bad object fields\n", header->Uid);
    return nullptr;
  }
  const int x = static_cast<int16_t>(position >> 16), y = static_cast<int16_t>(position & 0xFFFF);
  // Each piece of a LINK object is a record of its own in the file, so
  // only this piece is made.
  Item* object = MakeOne(nullptr, 4, id, PackPoint(x, y), header->Flags, 1, header->Uid);
  if (!object) return nullptr;
  // The looks of the saved frames first, then the saved header and fields
  // over what they set, so health, flags and height are the saved ones.
  if (saved.damageVariant > 0) SetObjectFrame(object, saved.category, saved.subtype, saved.damageVariant, 0);
  if (saved.animVariant > 0) SetObjectFrame(object, saved.category, saved.subtype, saved.animVariant, 1);
  // Where the saved header says it stands (it differs from the made one
  // only when the altitude moved the picture's lift).
  if (object->X != header->X || object->Y != header->Y) ItemSetPositionEx(object, PackPoint(header->X, header->Y), 1);
  // Saved again, a box beyond the 16-bit range would be refused: refuse it
  // now. The box is kept in 16 bits, so one that crossed the edge has
  // wrapped round to less than nothing.
  const int64_t left = int64_t{object->X} + object->BoxOffsetX, top = int64_t{object->Y} + object->BoxOffsetY;
  const int64_t right = left + (int64_t{object->BoxRight} - object->BoxLeft);
  const int64_t bottom = top + (int64_t{object->BoxBottom} - object->BoxTop);
  if (std::min(left, top) < INT16_MIN || std::max(right, bottom) > INT16_MAX || object->BoxRight < object->BoxLeft ||
      object->BoxBottom < object->BoxTop) {
    DebugPrint("Saved object %u refused: its box leaves the map's range\n", header->Uid);
    FreeItem(object, 1);
    return nullptr;
  }
  // The footprint goes while the record still describes the made object. The saved state may say
  // one is stamped, so that bit is cleared after the copy to match the map.
  RemoveItemFootprint(object);
  CopySavedHeader(object, header);
  object->State &= ~kStateFootprint;
  ObjectFields& o = *ObjectFieldsOf(object);
  const int32_t templateIndex = o.templateIndex;
  o = saved;
  // The saved index belongs to the registry of the earlier load; the one found through the object
  // id is kept.
  o.templateIndex = templateIndex;
  if (DisplayElement* main = ItemElement(object)) {
    // Visibility follows the saved flags, since the element was set up before they were copied in.
    if (object->Flags & kItemUndeployed) DisplayElementHide(main);
    else DisplayElementShow(main);
    DispUpdateElement(main, 1, &MapDisplayGrid);
  }
  return object;
}

void DestroyObject(Item* object, int unlink) {
  FreeItemParts(&object->Parts);
  // The mask pointer is dropped, not freed, here. The record goes last because the header used by
  // the calls above lies inside it.
  object->Parts.mask = nullptr;
  DestroyItemObject(object, &MapWorldGrid, unlink);
  TrackedFree(AsObject(object));
}

// Tests a map point against the collision mask. Items without mask bits, and points outside the
// mask, are not hit.
int MaskHitTest(const Item* item, uint32_t point) {
  const CollisionMask* m = item->Parts.mask;
  if (!m || !m->bits || m->width <= 0 || m->height <= 0) return 0;
  // Mask coordinates are the point's distance from the box corner plus the mask's own offset, in
  // 64 bits so that extreme values cannot overflow.
  const int64_t u = int64_t{m->x} - item->BoxLeft + PointX(point);
  const int64_t v = int64_t{m->y} - item->BoxTop + PointY(point);
  if (u < 0 || v < 0 || u >= m->width || v >= m->height) return 0;
  const int64_t stride = (int64_t{m->width} + 31) / 32 * 4;
  // For a mask 40 wide a row takes 8 bytes. The point u 10, v 2 is in byte 2 x 8 + 1 = 17, under
  // bit 0x80 >> 2 = 0x20.
  return (m->bits[v * stride + u / 8] & (0x80 >> (u % 8))) ? 1 : 0;
}

// Tests a point against the drawn picture rather than the collision mask. Images of formats 1 to 3
// are tested by pixel, relative to the image's corner; for others the whole rectangle counts.
int HitTestItem(const Item* item, uint32_t point) {
  const DisplayElement* main = ItemElement(item);
  if (!main || !main->image) return 0;
  const Rect& r = main->imageRect;
  const int x = PointX(point), y = PointY(point);
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return 0;
  const int format = main->image->format;
  if (format < 1 || format > 3) return 1;
  return SpriteHitTest(main->image, PackPoint(x - r.left, y - r.top));
}

// This and the three accessors below give 0 for null and for items that are not objects, so 0
// alone does not prove that the item is an object.
int16_t WorldObjectCategory(const Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  return o ? o->category : 0;
}
int16_t WorldObjectSubtype(const Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  return o ? o->subtype : 0;
}
uint32_t WorldObjectFirstChild(const Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  return o ? o->firstChild : 0;
}
uint32_t WorldObjectNextSibling(const Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  return o ? o->nextSibling : 0;
}

int ObjectMovementCost(Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  return o ? o->movementCost : 0;
}

// Reads the template the object was made from, so a later damage stage does not change the result.
int ObjectFootprintDamage(Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  const ObjectTemplate* t = o ? ObjectTemplateAt(o->templateIndex) : nullptr;
  return t ? t->footprintValue : 0;
}

// The id the object was made with, not the one it shows now: SetObjectFrame changes the graphic
// set and leaves the template index.
ObjectId ObjectIdOf(const Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  const ObjectTemplate* t = o ? ObjectTemplateAt(o->templateIndex) : nullptr;
  return t ? t->id : 0;
}

int32_t ObjectDefinitionOf(const Item* object) {
  const ObjectId id = ObjectIdOf(object);
  return id ? ObjIdSubtype(id) : 0;
}

// The armour the definition gives, whatever the item holds now. The item's own value is used when
// no definition is found, and 0 for null.
int32_t ObjectDefinitionArmour(const Item* object) {
  const ObjectId id = ObjectIdOf(object);
  const ObjectDef* d = id ? FindObjectDef(ObjIdCategory(id), ObjIdSubtype(id), ObjIdVariant(id)) : nullptr;
  if (d) return d->armour;
  return object ? object->Armour : 0;
}

int ObjectDamageVariant(const Item* object) {
  const ObjectFields* o = ObjectFieldsOf(object);
  return o ? o->damageVariant : 0;
}

// ---------------------------------------------------------------------------
// Notice items

Item* MakeNoticeItem(uint32_t position, int, int army, int facing, int, uint32_t uidHint) {
  if (gNoticeCount + 1 > kMaxNoticeItems) return nullptr;
  auto* notice = static_cast<Item*>(TrackedCalloc(1, sizeof(Item)));
  if (!notice) return nullptr;
  notice->Army = static_cast<int8_t>(army);
  notice->Flags = kItemMap;
  if (!ItemInit(notice, nullptr, kItemTypeNotice, position, Rect{0, 0, 1, 1}, 0, uidHint)) {
    DestroyItemObject(notice, &MapWorldGrid, 1);
    TrackedFree(notice);
    return nullptr;
  }
  ++gNoticeCount;
  // For a notice the Timer is the moment it ends, while for objects it holds a past time.
  notice->Timer = GameInfo.GameClockMs + 1000;
  notice->Facing = static_cast<uint8_t>(facing);
  return notice;
}

// Needs nothing from the stream: a notice has no fields beyond the header, which is why
// SaveNoticeItem writes nothing and reports success.
Item* LoadNoticeItem(SaveStream*, const Item* header) {
  Item* notice = MakeNoticeItem(PackPoint(header->X, header->Y), 0, header->Army, header->Facing, 0, header->Uid);
  if (!notice) return nullptr;
  CopySavedHeader(notice, header);
  return notice;
}

int SaveNoticeItem(SaveStream*, Item*) { return 1; }

void UpdateNoticeItem(Item* notice) {
  // Only marks the notice; the memory and the count are dealt with in DestroyNoticeItem.
  if (GameInfo.GameClockMs > notice->Timer) notice->State |= kStateGone;
}

void DestroyNoticeItem(Item* notice, int unlink) {
  // ObjectsReset may have set the count to 0 while notices were still alive, so it is not taken
  // below 0.
  if (gNoticeCount > 0) --gNoticeCount;
  FreeItemParts(&notice->Parts);
  notice->Parts.mask = nullptr;
  DestroyItemObject(notice, &MapWorldGrid, unlink);
  TrackedFree(notice);
}

int IsNoticeItem(const Item* item) { return item && item->Type == kItemTypeNotice ? 1 : 0; }
int NoticeItemCount() { return gNoticeCount; }

// Clears the counters of this module without freeing an item; the items themselves go through
// their Destroy functions.
void ObjectsReset() {
  gNoticeCount = 0;
  gSearchTarget = nullptr;
}
