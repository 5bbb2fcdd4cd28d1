/*
 * Keeps the map's movement costs and occupancy counts in step with the items standing on it.
 * StampItemFootprint walks the tiles under an item by box, drawn shape or collision mask and adds
 * its cost to each; RemoveItemFootprint walks them again and subtracts it. When a tile's cost
 * crosses kMoveBlocked, its own count and those of the ring around it change too. kStateFootprint
 * marks a stamped item. Removal works from the item's present place, box, altitude and cost, so it
 * must run before any of these change.
 */
#include "world/occupancy.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/memory.h"
#include "units/copter.h"
#include "units/VehParse.h"
#include "units/creature.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/weapon.h"
#include "units/winchable.h"
#include "world/map.h"
#include "world/object.h"
#include "world/path.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"

namespace {

MapLayers& L() { return MapState.Layers; }

// The two-tile margin gives the ring offsets room, as they are added with no check of their own.
// On a map 10 tiles wide, columns 2 to 7 pass.
bool InnerTile(uint16_t tile) {
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  if (tile >= L().TileCount || !L().Occupancy) return false;
  const int col = tile % w, row = tile / w;
  return col >= 2 && row >= 2 && col <= w - 3 && row <= h - 3;
}

// Counts stop at the byte's ends: a bridge counts its tiles out by 2 but in
// by 1, and a count walked down past -128 must not come back as 127, which
// would keep the tile crowded for good.
int8_t Saturated(int value) { return static_cast<int8_t>(std::clamp(value, int{INT8_MIN}, int{INT8_MAX})); }

// Tiles in the margin are skipped for adding and taking away alike, so their counts stay
// untouched.
void AddOccupancy(uint16_t tile, int self, int ring) {
  if (!InnerTile(tile)) return;
  int8_t* occ = L().Occupancy;
  occ[tile] = Saturated(occ[tile] + self);
  for (int32_t offset : RingOffsets) occ[tile + offset] = Saturated(occ[tile + offset] + ring);
}

bool IsObjectLike(const Item* item) { return item->Type == kItemTypeObject || item->Type == kItemTypeWeapon; }

int AltitudeAboveGround(const Item* item) { return item->Altitude - GroundHeight(item->Tile); }

// A bridge drawn above the ground covers the tiles further down the map.
int ShiftedTile(Item* item, uint16_t tile, int cost) {
  // Only a negative cost, as a bridge has, is shifted; other items stamp the tile they were walked
  // on.
  if (!IsObjectLike(item) || cost >= 0) return tile;
  const int above = AltitudeAboveGround(item);
  if (above == 0) return tile;
  // Sixteen units of height make one tile step: 40 above the ground gives 2, 8 gives 0.
  return StepTile(tile, 0, above >> 4);
}

// The item's world box raised by its height above the ground.
Rect RaisedWorldBox(Item* item) {
  Rect box{item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom};
  const int above = AltitudeAboveGround(item);
  // Map y grows downwards, so raising subtracts. An item below the ground keeps its box.
  if (above > 0) {
    box.top -= above;
    box.bottom -= above;
  }
  return box;
}

// Walks the pixels of a box, calling back once per tile column and 16-row
// band for the first pixel that hits.
template <typename Hit>
void WalkPixels(Item* item, const Rect& box, int damage, int cost, TileCallback callback, Hit hit) {
  const int w = MapState.Header.Width;
  if (w <= 0 || box.right <= box.left || box.bottom <= box.top) return;
  // Indexed by tile column without a check, so callers must cut the box to the map first. Bands
  // start at 1, so the initial 0 means not yet reported.
  std::vector<int> lastBand(static_cast<size_t>(w), 0);
  int band = 1;
  for (int y = box.top; y < box.bottom; ++y) {
    // Bands follow the tile rows, not the box's top: rows 20 to 49 fall into 20-31, 32-47 and
    // 48-49.
    if (y % 16 == 0) ++band;
    for (int x = box.left; x < box.right; ++x) {
      const int col = x / 16;
      // A tile already reported skips the costly pixel test, and it is never called back twice,
      // which would stamp its cost twice.
      if (lastBand[col] == band || !hit(x, y)) continue;
      lastBand[col] = band;
      callback(item, PosToTileIndex(PackPoint(x, y)), damage, cost);
    }
  }
}

// The rectangle a collision mask covers, relative to the world box's corner
// (the mask hit test addresses bit (x - left + mask x, y - top + mask y)).
Rect MaskRect(const CollisionMask* mask) {
  // A mask with x 4 and width 20 covers -4 to 16 from the corner, as bit 0 lies at -4.
  return Rect{-mask->x, -mask->y, mask->width - mask->x, mask->height - mask->y};
}

void RefreshHitBox(Item* item, const CollisionMask* mask) {
  // The order of choice is that of WalkObject: own shape, then mask, then box.
  if (item->Flags & kItemSelfMask) {
    item->HitBox[0] = item->BoxLeft;
    item->HitBox[1] = item->BoxTop;
    item->HitBox[2] = item->BoxRight;
    item->HitBox[3] = item->BoxBottom;
  } else if (mask) {
    const Rect r = MaskRect(mask);
    item->HitBox[0] = item->BoxLeft + r.left;
    item->HitBox[1] = item->BoxTop + r.top;
    item->HitBox[2] = item->BoxLeft + r.right;
    item->HitBox[3] = item->BoxTop + r.bottom;
  } else {
    Rect r;
    GetItemBox(item, -1, &r, PackPoint(item->X, item->Y));
    item->HitBox[0] = r.left;
    item->HitBox[1] = r.top;
    item->HitBox[2] = r.right;
    item->HitBox[3] = r.bottom;
  }
  // The grid is told last, once all four sides are written.
  GridItemChanged(item);
}

// A mask without bits or with an empty size counts as none, so the caller falls back to the box.
const CollisionMask* UsableMask(const Item* item) {
  const CollisionMask* m = item->Parts.mask;
  return m && m->bits && m->width > 0 && m->height > 0 ? m : nullptr;
}

// The walk of an object's tiles: shape, mask or box.
void WalkObject(Item* item, const CollisionMask* mask, int damage, int cost, TileCallback callback) {
  const uint32_t pos = PackPoint(item->X, item->Y);
  if (item->Flags & kItemSelfMask) ForEachTileUnderShape(item, pos, -1, damage, cost, callback);
  else if (mask) ForEachTileUnderMask(item, pos, -1, damage, cost, callback);
  else ForEachTileUnderBox(item, pos, -1, damage, cost, callback);
}

}  // namespace

void OccupyTile(uint16_t tile) { AddOccupancy(tile, 1, 1); }
void VacateTile(uint16_t tile) { AddOccupancy(tile, -1, -1); }

void FlagTileOpenness(uint16_t tile) {
  MapLayers& l = L();
  // A blocked tile gets neither flag. Flags are only set here, so one set earlier stays until
  // something else clears it.
  if (!InnerTile(tile) || !l.Move || !l.Trig || l.Move[tile] >= kMoveBlocked) return;
  int blocked = 0, occupied = 0;
  for (int32_t offset : RingOffsets) {
    if (l.Move[tile + offset] >= kMoveBlocked) ++blocked;
    if (l.Occupancy[tile + offset] >= 1) ++occupied;
  }
  if (blocked == 0) l.Trig[tile] |= kTrigNoBlockInRing;
  // One occupied tile in the ring is still allowed.
  if (occupied < 2) l.Trig[tile] |= kTrigFewOccupied;
}

void GetItemBox(Item* item, int templateIndex, Rect* rect, uint32_t position) {
  const int x = PointX(position), y = PointY(position);
  if (templateIndex >= 0) {
    const Rect box = TemplateBox(templateIndex);
    *rect = Rect{x + box.left, y + box.top, x + box.right, y + box.bottom};
    return;
  }
  // Only the size comes from the item's current box; the place comes from the position given, so a
  // box can be asked for where the item does not stand. Position 100, offset -8 and width 16 give
  // 92 to 108.
  const int width = item->BoxRight - item->BoxLeft, height = item->BoxBottom - item->BoxTop;
  rect->left = x + item->BoxOffsetX;
  rect->top = y + item->BoxOffsetY;
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
}

void ForEachTileUnderBox(Item* item, uint32_t position, int templateIndex, int damage, int cost,
                         TileCallback callback) {
  if (!MapLoaded()) return;
  Rect box;
  GetItemBox(item, templateIndex, &box, position);
  const int pw = MapState.Header.PixelWidth, ph = MapState.Header.PixelHeight;
  box.left = Clamp(box.left, 16, pw - 16);
  box.right = Clamp(box.right, 16, pw - 16);
  box.top = Clamp(box.top, 16, ph - 16);
  box.bottom = Clamp(box.bottom, 16, ph - 16);
  // Both ends are included and the step is one tile, so no tile comes twice: 40 to 72 visits x 40,
  // 56 and 72, columns 2, 3 and 4.
  for (int y = box.top; y <= box.bottom; y += 16)
    for (int x = box.left; x <= box.right; x += 16) callback(item, PosToTileIndex(PackPoint(x, y)), damage, cost);
}

// The position and template are ignored: the drawn image is tested where it stands now. A box
// wholly off the map is clamped to zero size and visits nothing.
void ForEachTileUnderShape(Item* item, uint32_t, int, int damage, int cost, TileCallback callback) {
  if (!MapLoaded()) return;
  Rect box = RaisedWorldBox(item);
  const int pw = MapState.Header.PixelWidth, ph = MapState.Header.PixelHeight;
  box.left = Clamp(box.left, 32, pw - 32);
  box.right = Clamp(box.right, 32, pw - 32);
  box.top = Clamp(box.top, 32, ph - 32);
  box.bottom = Clamp(box.bottom, 32, ph - 32);
  WalkPixels(item, box, damage, cost, callback, [item](int x, int y) { return HitTestItem(item, PackPoint(x, y)) != 0; });
}

void ForEachTileUnderMask(Item* item, uint32_t position, int templateIndex, int damage, int cost,
                          TileCallback callback) {
  if (!MapLoaded()) return;
  const CollisionMask* mask = nullptr;
  Rect box;
  if (templateIndex >= 0) {
    // A template's mask placed at the position less its image's hot spot.
    mask = TemplateCollisionMask(templateIndex);
    if (!mask || !mask->bits || mask->width <= 0 || mask->height <= 0) return;
    int hx = 0, hy = 0;
    TemplateImageHotspot(templateIndex, &hx, &hy);
    const Rect r = MaskRect(mask);
    const int left = PointX(position) - hx, top = PointY(position) - hy;
    box = Rect{left + r.left, top + r.top, left + r.right, top + r.bottom};
  } else {
    // With no template the position is ignored and the item's world box is walked, so mask bits
    // outside that box are not seen.
    mask = UsableMask(item);
    if (!mask) return;
    box = Rect{item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom};
  }
  // The lift comes from the item even when the mask is a template's, so item must not be null.
  const int above = AltitudeAboveGround(item);
  const int lift = above > 0 ? above : 0;
  box.top -= lift;
  box.bottom -= lift;
  // The mask is addressed from the unraised box's corner.
  const int originX = box.left - (templateIndex >= 0 ? MaskRect(mask).left : 0);
  const int originY = box.top + lift - (templateIndex >= 0 ? MaskRect(mask).top : 0);
  const int pw = MapState.Header.PixelWidth, ph = MapState.Header.PixelHeight;
  // Clipping comes after the origin is taken, or the mask would slide with the clipped edge. A box
  // off the map ends up inverted, and WalkPixels returns at once.
  box.left = std::max(box.left, 32);
  box.right = std::min(box.right, pw - 32);
  box.top = std::max(box.top, 32);
  box.bottom = std::min(box.bottom, ph - 32);
  const int64_t rowBytes = (int64_t{mask->width} + 31) / 32 * 4;
  WalkPixels(item, box, damage, cost, callback, [&](int x, int y) {
    // Adding the lift brings a raised pixel back to its mask row: with lift 16, origin 200 and
    // mask y 0, pixel row 190 reads mask row 6.
    const int64_t u = int64_t{x} - originX + mask->x, v = int64_t{y} + lift - originY + mask->y;
    if (u < 0 || v < 0 || u >= mask->width || v >= mask->height) return false;
    return (mask->bits[v * rowBytes + u / 8] & (0x80 >> (u & 7))) != 0;
  });
}

void AddTileMovement(Item* item, uint16_t tile, int damage, int cost) {
  MapLayers& l = L();
  const int target = ShiftedTile(item, tile, cost);
  // A zero cost leaves before the damage step too, so such a footprint hurts nobody.
  if (target < 0 || target >= l.TileCount || !l.Move || cost == 0) return;
  const uint16_t t = static_cast<uint16_t>(target);
  const int old = l.Move[t];
  // The sum wraps at 8 bits, and subtracting the same cost undoes it: 100 + 50 is stored as -106,
  // and -106 - 50 comes back to 100.
  const int now = static_cast<int8_t>(old + cost);
  // Counts change only when the tile crosses the limit, not with each item added to an already
  // blocked tile. A negative cost can cross it downwards.
  if (old < kMoveBlocked && now >= kMoveBlocked) AddOccupancy(t, 1, 1);
  else if (old >= kMoveBlocked && now < kMoveBlocked) AddOccupancy(t, -2, -1);
  l.Move[t] = static_cast<int8_t>(now);
  if (damage == 0) return;
  Item* found[kMaxQueryArray];
  const int n = QueryToArray(GridItemsAtPoint(TileToPos(t), &MapWorldGrid), found);
  for (int i = 0; i < n; ++i) {
    Item* other = found[i];
    // Spares the item itself and whatever is not exactly at ground height on its own tile.
    if (other == item || other->Altitude != GroundHeight(other->Tile)) continue;
    ItemDamage(other, damage, 4, item->Uid, 0, 0);
  }
}

void SubTileMovement(Item* item, uint16_t tile, int, int cost) {
  MapLayers& l = L();
  const int target = ShiftedTile(item, tile, cost);
  if (target < 0 || target >= l.TileCount || !l.Move || cost == 0) return;
  const uint16_t t = static_cast<uint16_t>(target);
  const int old = l.Move[t];
  const int now = static_cast<int8_t>(old - cost);
  // Taking away a negative cost raises the tile, so removing a bridge can block it again and count
  // it in.
  if (old < kMoveBlocked && now >= kMoveBlocked) AddOccupancy(t, 1, 1);
  else if (old >= kMoveBlocked && now < kMoveBlocked) AddOccupancy(t, -1, -1);
  l.Move[t] = static_cast<int8_t>(now);
}

void StampItemFootprint(Item* item, int damageFlag, int damage) {
  // The state bit keeps an item from being stamped twice. Items off the map, undeployed or without
  // health leave no footprint.
  if (!item || !(item->Flags & kItemMap) || (item->Flags & kItemUndeployed) || (item->State & kStateFootprint) ||
      item->Health == 0)
    return;
  switch (item->Type) {
    case kItemTypeObject:
    case kItemTypeWeapon: {
      int cost = ObjectMovementCost(item);
      // Flag 0 means no damage; otherwise a given amount wins, and 0 falls back to the template's
      // value.
      const int amount = damageFlag == 0 ? 0 : (damage != 0 ? damage : ObjectFootprintDamage(item));
      // A raised object must not block the ground below it, so a positive cost is dropped. A
      // negative one is kept for bridges.
      if (AltitudeAboveGround(item) > 0 && cost > 0) {
        const uint32_t id = ObjectIdOf(item);
        DebugPrint("Warning- Object %d-%d floating but has movement of %d\n", static_cast<int>(id >> 19 & 0x7F),
                   static_cast<int>(id >> 7 & 0x3FF), cost);
        cost = 0;
      }
      const CollisionMask* mask = UsableMask(item);
      // Done before the cost is looked at, so items that stamp nothing still get a fresh hit box.
      RefreshHitBox(item, mask);
      if (cost != 0) {
        WalkObject(item, mask, amount, cost, AddTileMovement);
        item->State |= kStateFootprint;
      }
      break;
    }
    case kItemTypeVehicle:
      VehicleMarkFootprint(item);
      item->State |= kStateFootprint;
      break;
    case kItemTypeCopter:
      // The bit is set only if the copter reports a footprint; otherwise removal would clear one
      // that was never made. Creatures do the same.
      if (CopterMarkFootprint(item)) item->State |= kStateFootprint;
      break;
    case kItemTypeCreature:
      if (CreatureMarkFootprint(item)) item->State |= kStateFootprint;
      break;
    case kItemTypeWinchable: {
      const bool onGround = AltitudeAboveGround(item) <= 0 && !(item->Flags & kItemOffGroundFootprint);
      const int cost = WinchableMovementCost(item);
      // Unlike objects, there is no template value to fall back on.
      const int amount = damageFlag ? damage : 0;
      const CollisionMask* mask = UsableMask(item);
      RefreshHitBox(item, mask);
      if (onGround) {
        const uint32_t pos = PackPoint(item->X, item->Y);
        // The mask comes before the shape here, the reverse of WalkObject. The removal below must
        // keep the same order to reach the same tiles.
        if (mask) ForEachTileUnderMask(item, pos, -1, amount, cost, AddTileMovement);
        else if (item->Flags & kItemSelfMask) ForEachTileUnderShape(item, pos, -1, amount, cost, AddTileMovement);
        else ForEachTileUnderBox(item, pos, -1, amount, cost, AddTileMovement);
        item->State |= kStateFootprint;
      }
      break;
    }
    default:
      break;
  }
}

void RemoveItemFootprint(Item* item) {
  // An undeployed or off-ground item returns with its state bit still set, so lift the footprint
  // before setting either flag.
  if (!item || !(item->State & kStateFootprint) || (item->Flags & (kItemUndeployed | kItemOffGroundFootprint))) return;
  switch (item->Type) {
    case kItemTypeObject:
    case kItemTypeWeapon:
      // The cost is read afresh, so it must still be the one stamped.
      WalkObject(item, UsableMask(item), 0, ObjectMovementCost(item), SubTileMovement);
      break;
    case kItemTypeVehicle:
      VehicleClearFootprint(item);
      break;
    case kItemTypeCopter:
      CopterClearFootprint(item);
      break;
    case kItemTypeCreature:
      CreatureClearFootprint(item);
      break;
    case kItemTypeWinchable: {
      const CollisionMask* mask = UsableMask(item);
      const uint32_t pos = PackPoint(item->X, item->Y);
      const int cost = WinchableMovementCost(item);
      if (mask) ForEachTileUnderMask(item, pos, -1, 0, cost, SubTileMovement);
      else if (item->Flags & kItemSelfMask) ForEachTileUnderShape(item, pos, -1, 0, cost, SubTileMovement);
      else ForEachTileUnderBox(item, pos, -1, 0, cost, SubTileMovement);
      break;
    }
    default:
      break;
  }
  // Cleared so that the next stamp is let through.
  item->State &= ~kStateFootprint;
}
