#include "world/occupancy.h"

#include <algorithm>
#include <vector>

#include "shell/memory.h"
#include "units/unitseams.h"
#include "world/map.h"
#include "world/mapseams.h"
#include "world/path.h"
#include "world/worldseams.h"

namespace {

enum : uint32_t { kTypeObject = 1, kTypeVehicle = 3, kTypeCopter = 4, kTypeGoodie = 5, kTypeCreature = 9,
                  kTypeBalloon = 10, kTypeWinchable = 13 };

MapLayers& L() { return MapState.Layers; }

bool InnerTile(uint16_t tile) {
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  if (tile >= L().TileCount || !L().Occupancy) return false;
  const int col = tile % w, row = tile / w;
  return col >= 2 && row >= 2 && col <= w - 3 && row <= h - 3;
}

void AddOccupancy(uint16_t tile, int self, int ring) {
  if (!InnerTile(tile)) return;
  int8_t* occ = L().Occupancy;
  occ[tile] = static_cast<int8_t>(occ[tile] + self);
  for (int32_t offset : RingOffsets) occ[tile + offset] = static_cast<int8_t>(occ[tile + offset] + ring);
}

bool IsObjectLike(const Item* item) { return item->Type == kTypeObject || item->Type == kTypeGoodie; }

int AltitudeAboveGround(const Item* item) { return item->Altitude - GroundHeight(item->Tile); }

// A bridge drawn above the ground covers the tiles further down the map.
int ShiftedTile(Item* item, uint16_t tile, int cost) {
  if (!IsObjectLike(item) || cost >= 0) return tile;
  const int above = AltitudeAboveGround(item);
  if (above == 0) return tile;
  return StepTile(tile, 0, above >> 4);
}

// The item's world box raised by its height above the ground.
Rect RaisedWorldBox(Item* item) {
  Rect box{item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom};
  const int above = AltitudeAboveGround(item);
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
  std::vector<int> lastBand(static_cast<size_t>(w), 0);
  int band = 1;
  for (int y = box.top; y < box.bottom; ++y) {
    if (y % 16 == 0) ++band;
    for (int x = box.left; x < box.right; ++x) {
      const int col = x / 16;
      if (lastBand[col] == band || !hit(x, y)) continue;
      lastBand[col] = band;
      callback(item, PosToTileIndex(PackPoint(x, y)), damage, cost);
    }
  }
}

void RefreshHitBox(Item* item, const ItemMask* mask) {
  if (item->Flags & kFlagShapeHitTest) {
    item->HitBox[0] = item->BoxLeft;
    item->HitBox[1] = item->BoxTop;
    item->HitBox[2] = item->BoxRight;
    item->HitBox[3] = item->BoxBottom;
  } else if (mask) {
    item->HitBox[0] = item->BoxLeft + mask->left;
    item->HitBox[1] = item->BoxTop + mask->top;
    item->HitBox[2] = item->BoxLeft + mask->right;
    item->HitBox[3] = item->BoxTop + mask->bottom;
  } else {
    Rect r;
    GetItemBox(item, -1, &r, PackPoint(item->X, item->Y));
    item->HitBox[0] = r.left;
    item->HitBox[1] = r.top;
    item->HitBox[2] = r.right;
    item->HitBox[3] = r.bottom;
  }
}

// The walk of an object's tiles: shape, mask or box.
void WalkObject(Item* item, const ItemMask* mask, int damage, int cost, TileCallback callback) {
  const uint32_t pos = PackPoint(item->X, item->Y);
  if (item->Flags & kFlagShapeHitTest) ForEachTileUnderShape(item, pos, -1, damage, cost, callback);
  else if (mask) ForEachTileUnderMask(item, pos, -1, damage, cost, callback);
  else ForEachTileUnderBox(item, pos, -1, damage, cost, callback);
}

}  // namespace

void OccupyTile(uint16_t tile) { AddOccupancy(tile, 1, 1); }
void VacateTile(uint16_t tile) { AddOccupancy(tile, -1, -1); }

void FlagTileOpenness(uint16_t tile) {
  MapLayers& l = L();
  if (!InnerTile(tile) || !l.Move || !l.Trig || l.Move[tile] >= kMoveBlocked) return;
  int blocked = 0, occupied = 0;
  for (int32_t offset : RingOffsets) {
    if (l.Move[tile + offset] >= kMoveBlocked) ++blocked;
    if (l.Occupancy[tile + offset] >= 1) ++occupied;
  }
  if (blocked == 0) l.Trig[tile] |= kTrigNoBlockInRing;
  if (occupied < 2) l.Trig[tile] |= kTrigFewOccupied;
}

void GetItemBox(Item* item, int templateIndex, Rect* rect, uint32_t position) {
  const int x = PointX(position), y = PointY(position);
  if (templateIndex >= 0) {
    const Rect box = TemplateBox(templateIndex);
    *rect = Rect{x + box.left, y + box.top, x + box.right, y + box.bottom};
    return;
  }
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
  for (int y = box.top; y <= box.bottom; y += 16)
    for (int x = box.left; x <= box.right; x += 16) callback(item, PosToTileIndex(PackPoint(x, y)), damage, cost);
}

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
  const ItemMask* mask = nullptr;
  Rect box;
  if (templateIndex >= 0) {
    mask = TemplateCollisionMask(templateIndex);
    if (!mask) return;
    int hx = 0, hy = 0;
    TemplateImageHotspot(templateIndex, &hx, &hy);
    box.left = PointX(position) - hx + mask->left;
    box.top = PointY(position) - hy + mask->top;
    box.right = PointX(position) - hx + mask->right;
    box.bottom = PointY(position) - hy + mask->bottom;
  } else {
    mask = ItemCollisionMask(item);
    if (!mask) return;
    box = Rect{item->BoxLeft, item->BoxTop, item->BoxRight, item->BoxBottom};
  }
  const int above = AltitudeAboveGround(item);
  if (above > 0) {
    box.top -= above;
    box.bottom -= above;
  }
  // The mask is addressed from the box's own corner, before the clamp.
  const int originX = templateIndex >= 0 ? box.left - mask->left : box.left;
  const int originY = templateIndex >= 0 ? box.top - mask->top : box.top;
  const int pw = MapState.Header.PixelWidth, ph = MapState.Header.PixelHeight;
  box.left = std::max(box.left, 32);
  box.right = std::min(box.right, pw - 32);
  box.top = std::max(box.top, 32);
  box.bottom = std::min(box.bottom, ph - 32);
  const int rowBytes = ((mask->width + 31) / 32) * 4;
  WalkPixels(item, box, damage, cost, callback, [&](int x, int y) {
    const int mx = x - originX, my = y - originY;
    if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height || !mask->bits) return false;
    return (mask->bits[my * rowBytes + mx / 8] & (0x80 >> (mx & 7))) != 0;
  });
}

void AddTileMovement(Item* item, uint16_t tile, int damage, int cost) {
  MapLayers& l = L();
  const int target = ShiftedTile(item, tile, cost);
  if (target < 0 || target >= l.TileCount || !l.Move || cost == 0) return;
  const uint16_t t = static_cast<uint16_t>(target);
  const int old = l.Move[t];
  const int now = static_cast<int8_t>(old + cost);
  if (old < kMoveBlocked && now >= kMoveBlocked) AddOccupancy(t, 1, 1);
  else if (old >= kMoveBlocked && now < kMoveBlocked) AddOccupancy(t, -2, -1);
  l.Move[t] = static_cast<int8_t>(now);
  if (damage == 0) return;
  Item* found[64];
  const int n = GridItemsAtPoint(TileToPos(t), found, 64);
  for (int i = 0; i < n; ++i) {
    Item* other = found[i];
    if (other == item || other->Altitude != GroundHeight(other->Tile)) continue;
    ItemDamage(other, damage, 4, item->Uid);
  }
}

void SubTileMovement(Item* item, uint16_t tile, int, int cost) {
  MapLayers& l = L();
  const int target = ShiftedTile(item, tile, cost);
  if (target < 0 || target >= l.TileCount || !l.Move || cost == 0) return;
  const uint16_t t = static_cast<uint16_t>(target);
  const int old = l.Move[t];
  const int now = static_cast<int8_t>(old - cost);
  if (old < kMoveBlocked && now >= kMoveBlocked) AddOccupancy(t, 1, 1);
  else if (old >= kMoveBlocked && now < kMoveBlocked) AddOccupancy(t, -1, -1);
  l.Move[t] = static_cast<int8_t>(now);
}

void StampItemFootprint(Item* item, int damageFlag, int damage) {
  if (!item || !(item->Flags & kFlagInGrid) || (item->Flags & kFlagNoFootprint) || (item->State & kStateFootprint) ||
      item->Health == 0)
    return;
  switch (item->Type) {
    case kTypeObject:
    case kTypeGoodie: {
      int cost = ObjectMovementCost(item);
      const int amount = damageFlag == 0 ? 0 : (damage != 0 ? damage : ObjectFootprintDamage(item));
      if (AltitudeAboveGround(item) > 0 && cost > 0) {
        const uint32_t id = ObjectIdOf(item);
        DebugPrint("Warning- Object %d-%d floating but has movement of %d\n", static_cast<int>(id >> 19 & 0x7F),
                   static_cast<int>(id >> 7 & 0x3FF), cost);
        cost = 0;
      }
      const ItemMask* mask = ItemCollisionMask(item);
      RefreshHitBox(item, mask);
      if (cost != 0) {
        WalkObject(item, mask, amount, cost, AddTileMovement);
        item->State |= kStateFootprint;
      }
      break;
    }
    case kTypeVehicle:
      VehicleMarkFootprint(item);
      item->State |= kStateFootprint;
      break;
    case kTypeCopter:
      if (CopterMarkFootprint(item)) item->State |= kStateFootprint;
      break;
    case kTypeCreature:
      if (CreatureMarkFootprint(item)) item->State |= kStateFootprint;
      break;
    case kTypeWinchable: {
      const bool onGround = AltitudeAboveGround(item) <= 0 && !(item->Flags & kFlagOffGround);
      const int cost = WinchableMovementCost(item);
      const int amount = damageFlag ? damage : 0;
      const ItemMask* mask = ItemCollisionMask(item);
      RefreshHitBox(item, mask);
      if (onGround) {
        const uint32_t pos = PackPoint(item->X, item->Y);
        if (mask) ForEachTileUnderMask(item, pos, -1, amount, cost, AddTileMovement);
        else if (item->Flags & kFlagShapeHitTest) ForEachTileUnderShape(item, pos, -1, amount, cost, AddTileMovement);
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
  if (!item || !(item->State & kStateFootprint) || (item->Flags & (kFlagNoFootprint | kFlagOffGround))) return;
  switch (item->Type) {
    case kTypeObject:
    case kTypeGoodie:
      WalkObject(item, ItemCollisionMask(item), 0, ObjectMovementCost(item), SubTileMovement);
      break;
    case kTypeVehicle:
      VehicleClearFootprint(item);
      break;
    case kTypeCopter:
      CopterClearFootprint(item);
      break;
    case kTypeCreature:
      CreatureClearFootprint(item);
      break;
    case kTypeWinchable: {
      const ItemMask* mask = ItemCollisionMask(item);
      const uint32_t pos = PackPoint(item->X, item->Y);
      const int cost = WinchableMovementCost(item);
      if (mask) ForEachTileUnderMask(item, pos, -1, 0, cost, SubTileMovement);
      else if (item->Flags & kFlagShapeHitTest) ForEachTileUnderShape(item, pos, -1, 0, cost, SubTileMovement);
      else ForEachTileUnderBox(item, pos, -1, 0, cost, SubTileMovement);
      break;
    }
    default:
      break;
  }
  item->State &= ~kStateFootprint;
}
