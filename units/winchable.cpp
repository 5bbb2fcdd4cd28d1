/*
 * Makes, places, saves and frees log items that can lie on the ground or be shown lifted. The art
 * and footprints of a type are loaded on first use into a shared table, and the display elements
 * of each record point into it, so the types must not be freed while records still use them.
 * WinchableCreate fills in the type fields and WinchableInit builds the item from them;
 * WinchableLoad goes through the same WinchableInit before laying the saved header over the
 * result.
 */
#include "units/winchable.h"

#include <cstring>

#include "missions/nametable.h"
#include "shell/anim.h"
#include "shell/fileio.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "units/VehParse.h"
#include "units/flyerkind.h"
#include "world/grid.h"
#include "world/itemparts.h"
#include "world/itemmsg.h"
#include "world/objdefs.h"
#include "world/wobject.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {
struct TypeInfo {
  int32_t definitionId;
  const char* ani;
  const char* shadowAni;
};
// The row index is the type number and also selects the entry in gTables, so a new type needs both
// arrays and kTypeCount to grow together.
constexpr TypeInfo kTypes[1] = {{402, "log.ani", "log_sha.ani"}};
struct TypeTables {
  Anim body{};
  Anim shadow{};
  // Left, top, width and height, used as it stands when no footprint can be built from the art.
  Rect partRect{-48, -48, 96, 96};
  FootprintRecord footprints[256]{};
};
TypeTables gTables[1];
constexpr int kTypeCount = 1;

bool ValidType(int type) { return type >= 0 && type < kTypeCount; }

void SetLook(Winchable* w, int command) {
  // Element 0 is the body and 1 the shadow; one without art is passed over.
  for (int i = 0; i < ItemElementCount(&w->item) && i < 2; ++i)
    if (DisplayElement* e = ItemElementAt(&w->item, i); e->anim) AnimSetCommand(e, command, 1, 100);
}

void BuildTables(TypeTables& t) {
  Rect rect;
  if (AnimBuildFootprint(&t.body, kWinchableRestCommand, t.footprints, &rect))
    t.partRect = Rect{rect.left - 16, rect.top - 16, rect.right - rect.left + 32, rect.bottom - rect.top + 32};
}
}  // namespace

int IsWinchable(const Item* item) { return item && item->Type == kItemTypeWinchable ? 1 : 0; }

int WinchableTypeLoad(int type) {
  if (!ValidType(type)) return 0;
  TypeTables& t = gTables[type];
  if (AnimIsLoaded(&t.body)) return 1;
  if (!ChangeToDataDir("data\\ani") || !AnimLoad(kTypes[type].ani, &t.body, nullptr, 0, 16)) return 0;
  BuildTables(t);
  // A missing shadow is not a failure, since WinchableInit then uses the body's art for it.
  AnimLoad(kTypes[type].shadowAni, &t.shadow, nullptr, 0, 16);
  return 1;
}

void WinchableTypesFree() {
  for (TypeTables& t : gTables) {
    AnimFree(&t.body);
    AnimFree(&t.shadow);
  }
}

int WinchableCreate(Winchable* record, int type, const char* name, int x, int y, int heightAboveGround, int army,
                    uint32_t flags, int facing, uint32_t uid, int loading) {
  if (!record || !ValidType(type)) return 0;
  // These fields must be set before WinchableInit, which reads the type back from the record to
  // pick its tables.
  record->winchableType = type;
  record->definitionId = kTypes[type].definitionId;
  record->definitionValue = ObjectDefinitionValue(43, record->definitionId);
  return WinchableInit(record, name, x, y, heightAboveGround, army, flags, facing, uid, loading);
}

int WinchableInit(Winchable* record, const char* name, int x, int y, int heightAboveGround, int army,
                  uint32_t flags, int facing, uint32_t uid, int) {
  const int type = ValidType(record->winchableType) ? record->winchableType : 0;
  TypeTables& t = gTables[type];
  if (!WinchableTypeLoad(type) && !AnimIsLoaded(&t.body)) {
    DebugPrint("Winchable %d not loaded.\n", type);
    return 0;
  }
  Item* item = &record->item;
  // Clears only the item inside the record; the type fields beside it have already been set by the
  // caller and must survive.
  std::memset(item, 0, sizeof *item);
  item->Flags = flags | 0x5020001;
  item->SpeedSet = 1;
  item->Height = 15;
  GridItemChanged(item);
  item->FullHealth = item->Health = 1;
  item->Army = static_cast<int8_t>(army);
  item->Facing = item->PrevFacing = static_cast<uint8_t>(facing);
  const uint32_t p = PackPoint(x, y);
  if (!ItemInit(item, name, kItemTypeWinchable, p, t.partRect, 0, uid)) return 0;
  KindRecordTrack(item);
  // The previous position starts equal to the current one, so a new item does not seem to have
  // moved.
  item->PrevX = item->X;
  item->PrevY = item->Y;
  const int ground = GroundHeightAtTile(item->Tile);
  // The height argument is relative: 0 over ground at 12 gives altitude 12, which then selects the
  // resting look below.
  item->Altitude = item->PrevAltitude = static_cast<int16_t>(heightAboveGround + ground);
  const Rect rects[2] = {t.partRect, t.partRect};
  if (InitItemParts(&item->Parts, 2, rects, item->X, item->Y, Rect{-8, -8, 8, 8}, nullptr, item)) {
    DisplayElement* body = ItemElement(item);
    DisplayElement* shadow = ItemElement2(item);
    body->flags |= 0x8020;
    shadow->flags |= 0x2;
    body->anim = &t.body;
    shadow->anim = AnimIsLoaded(&t.shadow) ? &t.shadow : &t.body;
    body->lift = -1;
  }
  SetLook(record, item->Altitude == ground ? kWinchableRestCommand : kWinchableLiftedCommand);
  ItemSetAltitude(item, item->Altitude);
  // The parts were made round the part rectangle's corner: placed, the log
  // is drawn (and hooked) where it lies.
  ItemSyncElements(item);
  StampItemFootprint(item);
  return 1;
}

void WinchablePlace(Winchable* record, int x, int y, int full, int height) {
  if (!record) return;
  Item* item = &record->item;
  const uint32_t p = PackPoint(x, y);
  // The height only chooses between two lookups, bare ground for -10000 and the surface at the
  // point for anything else; its own value is not used.
  const int h = height == -10000 ? GroundHeightAtTile(PosToTileIndex(p)) : SurfaceHeightAt(p);
  item->Flags &= ~kItemUndeployed;
  GridItemChanged(item);
  ItemSetPositionEx(item, p, full ? 1 : 0);
  ItemSetAltitude(item, h);
  for (int i = 0; i < ItemElementCount(item) && i < 2; ++i) DisplayElementShow(ItemElementAt(item, i));
  ItemSyncElements(item);
}

int WinchableSave(Winchable* record, SaveStream* stream) {
  if (!record || !stream) return 0;
  // WinchableLoad reads the four words back in exactly this order, and the first failed write
  // stops the rest.
  return WriteU32(stream, static_cast<uint32_t>(record->winchableType)) &&
         WriteU32(stream, static_cast<uint32_t>(record->stateWord)) &&
         WriteU32(stream, static_cast<uint32_t>(record->definitionValue)) &&
         WriteU32(stream, static_cast<uint32_t>(record->definitionId));
}

int WinchableLoad(Winchable* record, SaveStream* stream, const Item* header) {
  uint32_t words[4];
  for (uint32_t& w : words)
    if (!ReadU32(stream, &w)) return 0;
  // Checked before the record is touched: the type indexes the tables and the army must be 0 to 4.
  if (!ValidType(static_cast<int32_t>(words[0])) || header->Army < 0 || header->Army > 4) return 0;
  record->winchableType = static_cast<int32_t>(words[0]);
  record->stateWord = static_cast<int32_t>(words[1]);
  record->definitionValue = static_cast<int32_t>(words[2]);
  record->definitionId = static_cast<int32_t>(words[3]);
  // No name: the saved name table already binds the item's name to its uid,
  // and the saved header brings the name index back; naming it again would
  // find the name bound and add another.
  const int ground = GroundHeightAtTile(PosToTileIndex(PackPoint(header->X, header->Y)));
  // WinchableInit adds the ground height back, so it is taken off here: a saved altitude of 50
  // over ground at 12 is passed as 38 and ends as 50 again.
  if (!WinchableInit(record, nullptr, header->X, header->Y, header->Altitude - ground, header->Army, header->Flags,
                     header->Facing, header->Uid, 1))
    return 0;
  // The item loader stamps the footprint once the saved header is in; the
  // one just made would be left under it for good.
  RemoveItemFootprint(&record->item);
  std::memcpy(&record->item, header, kItemSavedSize);
  GridItemChanged(&record->item);
  return 1;
}

void WinchableFree(Winchable* record) {
  if (!record) return;
  // The item is destroyed last because the two steps before it still need its contents.
  KindRecordUntrack(&record->item);
  FreeItemParts(&record->item.Parts);
  DestroyItemObject(&record->item, &MapWorldGrid, 1);
}

int WinchableMovementCost(const Item* item) {
  if (!IsWinchable(item)) return 0;
  // The cast relies on the item lying at the very start of its record, and the type check above
  // keeps other items away from it. Without a definition the cost is 0.
  const ObjectDef* def = FindObjectDef(43, reinterpret_cast<const Winchable*>(item)->definitionId, 0);
  return def ? def->movementCost : 0;
}

void WinchableDamage() {}

// Changes only the animation; altitude and position are left to the caller.
void WinchableSetLifted(Winchable* record) {
  if (record) SetLook(record, kWinchableLiftedCommand);
}
void WinchableSetGrounded(Winchable* record) {
  if (record) SetLook(record, kWinchableRestCommand);
}
