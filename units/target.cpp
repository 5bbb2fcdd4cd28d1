/*
 * Picks what a unit should attack, or failing that which item it should fetch, and works out what
 * it can see on the way. FindTarget advances TargetSearchStamp, gathers items from the grid, lets
 * TargetVisible record obstacles in SightCache, and only then runs SightTest and scores what
 * remains. The cache holds sight limits per sector of four directions, and an entry counts only
 * while its stamp equals the current one. BuildDirDistTable must have run before a search, since
 * TargetVisible walks its rays through that table. Damage, range band and carrying value come from
 * separate helpers that feed the scores.
 */
#include "units/target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/sprite.h"
#include "ui/pointer.h"
#include "units/creature.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/copter.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/position.h"
#include "world/region.h"

SightSector SightCache[kSightSectors];
// Raising this discards the whole sight cache at once, as sectors with an older stamp are then
// treated as unset.
uint32_t TargetSearchStamp = 0;
int16_t DirDistTable[kSightSectors][kDirDistSteps][2];

namespace {
uint32_t FiringOrigin(const Unit* unit, uint8_t direction);
}  // namespace

uint8_t UnitAimFacing(const Unit* unit) {
  return VehicleHasTurret(&unit->item) ? unit->AimFacing : unit->item.Facing;
}

// Works in two passes because the muzzle offset depends on the facing: a rough direction from the
// unit's position picks the frame, then distance and direction are measured from that frame's
// muzzle.
void UnitMeasureFromMuzzle(const Unit* unit, uint32_t point, int* distance, uint8_t* direction) {
  const uint8_t rough = DirectionBetween(PackPoint(unit->item.X, unit->item.Y), point);
  DistanceAndDirection(FiringOrigin(unit, rough), point, *distance, *direction);
}

namespace {

constexpr int32_t kFoodDefinition = 909;
constexpr uint32_t kRevealMs = 2000;
constexpr uint32_t kStateScriptTargetsObjects = 0x1000;

bool IsWeaponItem(const Item* item) { return item && item->Type == kItemTypeWeapon; }
bool IsObject(const Item* item) { return item && item->Type == kItemTypeObject; }
bool IsObjectOrWeapon(const Item* item) { return IsObject(item) || IsWeaponItem(item); }
bool IsNotice(const Item* item) { return item && item->Type == kItemTypeNotice; }
bool IsFood(const Item* item) { return IsObjectOrWeapon(item) && ObjectDefinitionOf(item) == kFoodDefinition; }
bool IsFreezeType(int type) { return type == 50 || type == 51 || type == 59; }
// Holds in network games only. FindTarget uses it to deny such a trooper the reveals that a local
// unit's search gives.
bool NetZombie(const Item* item) { return GameInfo.NetworkMode && IsTrooper(item) && TrooperTypeOf(item) == 7; }
uint32_t Now() { return GameInfo.GameClockMs; }
uint32_t Position(const Item* item) { return PackPoint(item->X, item->Y); }

struct Stats {
  int range = 0;
  int tolerance = 0;
  int sideRange = 0;
};

// Without a matching stats row all values stay 0, which shrinks the unit's search square to its
// own position.
Stats StatsOf(const Unit* unit) {
  Stats s;
  if (const TroopStatsRow* row = TroopStatsFor(unit->StatsType, unit->StatsDifficulty, unit->StatsGrade)) {
    s.range = row->range;
    s.tolerance = row->facingTolerance;
    s.sideRange = row->outsideRange;
  }
  return s;
}

uint8_t AimFacingOf(const Unit* unit) { return UnitAimFacing(unit); }

// Null when the type lies outside the table, so callers have to allow for a weapon without a row.
const WeaponInfoRow* InfoOf(const Item* weapon) {
  const int type = WeaponItemType(weapon);
  return type >= 0 && type < kWeaponTypeCount ? &WeaponInfo[type] : nullptr;
}

// The unit's position plus the muzzle offset of the frame it would show
// facing the direction.
uint32_t FiringOrigin(const Unit* unit, uint8_t direction) {
  const Item* item = &unit->item;
  // A turret vehicle fires from its second display element, falling back to the first if it has
  // none. Without an animation or frame the plain position serves as the muzzle.
  const DisplayElement* element =
      VehicleHasTurret(item) && ItemElement2(item) ? ItemElement2(item) : ItemElement(item);
  if (element && element->anim)
    if (const Sprite* frame = AnimFrameSpriteFor(element, direction))
      return PackPoint(item->X + frame->attachX, item->Y + frame->attachY);
  return Position(item);
}

// Measures from the muzzle to the target's centre, whereas SightTest goes from position to
// position; the two distances can differ for the same target.
void Measure(const Unit* unit, const Item* target, int* d, uint8_t* dir) {
  UnitMeasureFromMuzzle(unit, ItemCentre(target), d, dir);
}

void Reveal(Item* item) {
  ItemReveal(item);
  item->RevealEnd = Now() + kRevealMs;
}

// The first limit of a search overwrites stale values from an earlier one; later limits can only
// shorten it. Reaches of 300 and then 180 leave 180 in all three blocks.
void LowerBlocks(SightSector& s, int16_t reach) {
  if (s.BlockStamp != TargetSearchStamp) {
    s.BlockStamp = TargetSearchStamp;
    s.NearBlock = s.MidBlock = s.FarBlock = reach;
    return;
  }
  s.NearBlock = std::min(s.NearBlock, reach);
  s.MidBlock = std::min(s.MidBlock, reach);
  s.FarBlock = std::min(s.FarBlock, reach);
}

// How far the ground lets the unit see along the line to the point: up to
// where the ground falls away more than 8 below the last ridge above it.
void TraceTerrain(const Unit* unit, uint32_t to, int range, SightSector& s) {
  s.TerrainStamp = TargetSearchStamp;
  static uint16_t tiles[kMaxTileLineTiles];
  int count = 0;
  TraceTileLine(Position(&unit->item), to, tiles, kMaxTileLineTiles, count);
  // The start of -127 keeps ordinary low ground from ending the walk before a ridge is met. For
  // altitude 10 and tiles 10, 30, 12, the 30 becomes the ridge and 12 is below 22, so the walk
  // stops after two tiles and the reach is 2 * 20 + 16 = 56, if the range allows it.
  int blocking = -127, walked = 0;
  const int altitude = unit->item.Altitude;
  for (; walked < count; ++walked) {
    const int h = GroundHeightAtTile(tiles[walked]);
    if (h > altitude) blocking = h;
    else if (h < blocking - 8) break;
  }
  LowerBlocks(s, static_cast<int16_t>(std::min({walked * 20 + 16, range, 32767})));
}

// The sight test of a ground searcher toward q; *inside tells whether q
// lies within the facing tolerance.
bool SightTest(const Unit* unit, const Item* q, const Stats& st, int* d, uint8_t* dir, bool* inside) {
  DistanceAndDirection(Position(&unit->item), Position(q), *d, *dir);
  *inside = std::abs(DirectionDelta(AimFacingOf(unit), *dir)) <= st.tolerance;
  // Outside the facing tolerance the unit notices things only within sideRange, and neither
  // terrain nor obstacles are consulted. Targets off the ground skip those checks too.
  if (!*inside) return *d < st.sideRange;
  if (q->OffGround) return *d < st.range;
  SightSector& s = SightCache[*dir >> 2];
  // Terrain is traced once per sector and search, toward the first ground target tested there;
  // later targets in the sector reuse the result.
  if (s.TerrainStamp != TargetSearchStamp) TraceTerrain(unit, Position(q), st.range, s);
  if (s.BlockStamp != TargetSearchStamp) return *d <= st.range;
  const int unitTop = ItemTopAltitude(&unit->item), top = ItemTopAltitude(q);
  // Taller targets show over lower obstacles. With a unit top of 30, a target top of 30 or more is
  // held to NearBlock, 22 to 29 to MidBlock, and anything lower to FarBlock.
  const int block = top >= unitTop ? s.NearBlock : top >= unitTop - 8 ? s.MidBlock : s.FarBlock;
  return *d <= block;
}

bool InSquare(const Item* item, uint32_t centre, int half) {
  return std::abs(item->X - PointX(centre)) <= half && std::abs(item->Y - PointY(centre)) <= half;
}

// A friend of the unit among the candidates endangered by a shot at s.
bool FriendInDanger(Unit* unit, int type, const Item* s, uint8_t sDir, int bandHigh, Item** list, int n) {
  // Other weapon types put no friend at risk here, so the list is not walked for them.
  if (type != 2 && type != 3 && type != 5 && type != 50 && type != 59) return false;
  const uint32_t at = Position(s);
  for (int i = 0; i < n; ++i) {
    Item* c = list[i];
    if (c == s || !UnitIsFriendlyTo(&unit->item, c)) continue;
    if (type == 2 && InSquare(c, at, 32)) return true;
    if ((type == 5 || type == 50 || type == 59) && InSquare(c, at, 100)) return true;
    if (type == 3) {
      int cd;
      uint8_t cdir;
      Measure(unit, c, &cd, &cdir);
      // For type 3 the danger is a cone of 32 direction steps, an eighth of a turn, to either side
      // of the shot, reaching just past the range band. A high end of 100 endangers friends nearer
      // than 110.
      if (cd < bandHigh + 10 && std::abs(DirectionDelta(sDir, cdir)) <= 32) return true;
    }
  }
  return false;
}

// Equal regions pass even when both are 0, which is what RegionOf gives without a region layer.
// Otherwise region 0 counts as linked to nothing.
bool RegionWithinOneStep(int from, int to) {
  if (from == to) return true;
  if (from <= 0 || to <= 0) return false;
  return RegionLinkSlot(from, to) >= 0;
}

int RegionOf(const Item* item) {
  const uint8_t* regions = MapState.Layers.Regn;
  return regions && item->Tile < MapState.Layers.TileCount ? regions[item->Tile] : 0;
}

}  // namespace

// Stores the x and y offsets along each sector's first direction at distances 0, 4, 8 and so on,
// so that TargetVisible can step along a ray without trigonometry. It reads at most distance 512,
// which is index 128.
void BuildDirDistTable() {
  for (int sector = 0; sector < kSightSectors; ++sector) {
    const int direction = sector * 4;
    const float dx = DirectionDX(direction), dy = DirectionDYScaled(direction);
    for (int step = 0; step < kDirDistSteps; ++step) {
      const int distance = step * 4;
      DirDistTable[sector][step][0] = static_cast<int16_t>(dx * distance);
      DirDistTable[sector][step][1] = static_cast<int16_t>(distance * dy);
    }
  }
}

// Sight blockers come first, so they get through even at zero health or in army 4: FindTarget
// needs them as obstacles, not only as targets. Notices and food also pass before the health
// tests. Creatures pass whatever their army, while other items of army 4 are dropped.
int TargetFilter(Item* item) {
  if (item->Flags & kItemVisblock) return 1;
  if (IsNotice(item) || IsFood(item)) return 1;
  if (IsWeaponItem(item)) {
    if (WeaponItemType(item) == 93 && item->FullHealth == -2) return 1;
    if (GameInfo.NetworkMode && item->Army != 4) return 1;
  }
  if (item->Health == 0) return 0;
  if (IsObjectOrWeapon(item) && item->Health < 0) return 0;
  if (IsCreature(item)) return 1;
  return item->Army != 4;
}

// Used in pickup mode; unlike TargetFilter it lets army 4 through and accepts negative health.
int TargetFilterAlive(Item* item) { return (item->Flags & kItemVisblock) || item->Health != 0; }

// Returns the damage before armour and gives armour separately, so the caller must subtract it.
// The base is the larger of direct and explosion damage, scaled by the kind of target; objects
// take it unscaled. Airborne units are tested before vehicles, so a flying vehicle gets airFactor.
int WeaponDamageAgainst(Item* weapon, Item* shooter, Item* target, int* outArmour) {
  if (outArmour) *outArmour = 0;
  const WeaponInfoRow* info = InfoOf(weapon);
  if (!info || !target || target->Health <= 0) return 0;
  const int base = std::max(info->damage, info->explosionDamage);
  int armour = 0, damage = base;
  if (IsTrooper(target)) {
    // A trooper's armour counts as 1 however high the item's value is.
    armour = target->Armour > 0 ? 1 : 0;
    damage = static_cast<int>(base * info->trooperFactor);
    if (shooter) {
      const uint8_t toward = DirectionBetween(Position(shooter), Position(target));
      // The target faces roughly the way the shot travels, so it is hit from behind. Base 40 with
      // a trooperFactor of 0.5 and a behindFactor of 2 gives 20, then 40.
      if (std::abs(DirectionDelta(target->Facing, toward)) <= 48) damage = static_cast<int>(damage * info->behindFactor);
    }
  } else if (UnitIsAirborne(target)) {
    armour = target->Armour;
    damage = static_cast<int>(base * info->airFactor);
  } else if (IsVehicle(target) || IsCreature(target)) {
    armour = target->Armour;
    damage = static_cast<int>(base * info->vehicleFactor);
  } else if (IsObject(target)) {
    armour = ObjectDefinitionArmour(target);
  }
  if (outArmour) *outArmour = armour;
  return damage;
}

// Gives the distances at which the weapon is worth firing. A reach of 200 yields 180 to 220; for
// type 3 it is first stretched to 240, yielding 216 to 264. Types 43, 55 and 65 get a narrow band,
// 196 to 202 for the same reach. Without a range both ends stay at kNoTargetDistance.
void GetWeaponRangeBand(Unit* unit, Item* weapon, int* outMinimum, int* outLow, int* outHigh) {
  const WeaponInfoRow* info = InfoOf(weapon);
  const int type = WeaponItemType(weapon);
  int minimum = info ? info->minRange : 0, low = kNoTargetDistance, high = kNoTargetDistance;
  const int reach = unit ? WeaponRangeFrom(weapon, &unit->item) : 0;
  if (type == 43 || type == 55 || type == 65) {
    low = reach - 4;
    high = reach + 2;
  } else if (info && info->range != 0) {
    const double x = type == 3 ? reach * 1.2 : reach;
    low = static_cast<int>(0.9 * x);
    high = static_cast<int>(1.1 * x);
  }
  if (outMinimum) *outMinimum = minimum;
  if (outLow) *outLow = low;
  if (outHigh) *outHigh = high;
}

// Ranks a weapon item by its worth to the unit's side, for taking it up and for choosing what to
// drop. A value of 0 means it is not worth carrying.
int TargetPriority(Item* weapon, Unit* unit) {
  if (!weapon || !unit) return 0;
  const int army = unit->item.Army;
  switch (WeaponItemType(weapon)) {
    case 2: case 66: return 8;
    case 3: case 4: case 5: return 16;
    case 6: case 7: case 68: return 32;
    case 8: case 25: case 30: case 60: case 63: return 48;
    case 10: case 28: return 30;
    case 15: return 128;
    case 16: case 17: case 18: case 19: {
      static const char* const kBases[4] = {"gflagbase", "tflagbase", "bflagbase", "grflagbase"};
      const int colour = WeaponItemType(weapon) - 16;
      if (army < 0 || army > 3 || GetArmyColor(army) != colour) return 128;
      const NameTableEntry* entry = NameTableAt(FindNameTableName(kBases[colour]));
      const Item* base = entry && entry->kind == kNameItem ? ItemFromUid(static_cast<uint32_t>(entry->value)) : nullptr;
      // A flag of the army's own colour within 100 of its base is worth 0, so its own troops leave
      // it there; elsewhere it is worth 128.
      return base && PointDistance(Position(base), Position(weapon)) <= 100 ? 0 : 128;
    }
    case 21: return 33;
    case 22: return SideHealTroopers(army, 1, 1) ? 32 : 0;
    case 23: return SideHealTroopers(army, 1, 1) ? 48 : 12;
    case 24: case 39: case 40: case 61: case 62: case 64: case 70: return 96;
    case 26: case 67: return 1;
    case 29: return 64;
    case 41: return SideRepairVehicles(army, 1, 1) ? 48 : 4;
    default: return 0;
  }
}

// Returns the item's worth, or 0 if the unit should not take it. It is more than a query: when all
// six slots are taken and something cheaper is held, that item is dropped on the spot to make
// room.
int PickTargetForCarrier(Item* weapon, Unit* unit) {
  if (!IsWeaponItem(weapon) || !unit) return 0;
  const int type = WeaponItemType(weapon);
  int endSlot = -1;
  bool full = false;
  if (!IsSlotlessWeaponType(type)) {
    for (int slot = 0; slot < 6; ++slot) {
      // Slots are taken to be filled from the front, so the first empty one ends the search. A uid
      // whose item is gone is cleared and treated the same way.
      if (!unit->SlotUids[slot]) break;
      Item* held = ItemFromUid(unit->SlotUids[slot]);
      if (!held) {
        unit->SlotUids[slot] = 0;
        break;
      }
      const int heldType = WeaponItemType(held);
      // The same weapon is already held, so the new one would add to that slot. A count of -1 on
      // the offered item refuses it.
      if (heldType == type && ObjectDefinitionOf(held) == ObjectDefinitionOf(weapon)) {
        if (WeaponItemCount(weapon) == -1) return 0;
        endSlot = slot;
        break;
      }
      if (IsExclusiveWeaponType(type) && IsExclusiveWeaponType(heldType)) {
        if (!WeaponTypeReplaces(heldType, type)) return 0;
        endSlot = slot;
        break;
      }
      // Reached at the last slot only if no held item matched or would be replaced, so room must
      // be made.
      if (slot == 5) full = true;
    }
  }
  if (endSlot >= 0) {
    const WeaponInfoRow* info = InfoOf(weapon);
    if (info && WeaponItemCount(ItemFromUid(unit->SlotUids[endSlot])) >= info->maxCarried) return 0;
  }
  const int value = TargetPriority(weapon, unit);
  if (!full || value <= 0) return value;
  int lowestSlot = -1, lowest = value;
  // Slot 0 is never given up. With an offer worth 48 and slots 1 to 5 worth 8, 16, 32, 96 and 128,
  // slot 1 goes. Starting from the offer's own value means an equally good item is kept.
  for (int slot = 1; slot < 6; ++slot) {
    const int p = TargetPriority(ItemFromUid(unit->SlotUids[slot]), unit);
    if (p < lowest) {
      lowest = p;
      lowestSlot = slot;
    }
  }
  if (lowestSlot < 0) return 0;
  TrooperDropItem(&unit->item, lowestSlot, PackPoint(unit->item.X, unit->item.Y));
  return value;
}

// Records obstacle b in the sight cache; it does not answer whether b is seen. An item whose top
// is more than 24 below the unit's hides nothing. For the sectors b covers within the facing
// tolerance, it walks outward to the first point on b and shortens the blocks there.
void TargetVisible(Unit* unit, Item* b) {
  if (!unit || !b) return;
  const int unitTop = ItemTopAltitude(&unit->item), top = ItemTopAltitude(b);
  if (top + 24 < unitTop) return;
  const Stats st = StatsOf(unit);
  const int x = unit->item.X, y = unit->item.Y;
  const int l = b->BoxLeft, t = b->BoxTop, r = b->BoxRight, bo = b->BoxBottom;
  const bool inside = x >= l && x <= r && y >= t && y <= bo;
  const int nx = std::clamp(x, l, r), ny = std::clamp(y, t, bo);
  const int near = inside ? 0 : static_cast<int>(std::hypot(nx - x, ny - y));
  const int fx = std::abs(l - x) > std::abs(r - x) ? l : r, fy = std::abs(t - y) > std::abs(bo - y) ? t : bo;
  int far = static_cast<int>(std::hypot(fx - x, fy - y));
  if (near > st.range) return;
  // Caps the far distance at the range and at the largest value an int16_t block can hold.
  far = std::min({far, st.range, 32767});
  const uint8_t aim = AimFacingOf(unit);
  // A unit standing inside the box has it on all sides, so the full facing tolerance is kept;
  // otherwise the corners narrow it.
  int from = -st.tolerance, to = st.tolerance;
  if (!inside) {
    // The corners' directions relative to the aim give the angular extent.
    const int cx[4] = {l, r, l, r}, cy[4] = {t, t, bo, bo};
    int lo = 128, hi = -128;
    for (int i = 0; i < 4; ++i) {
      const int delta = DirectionDelta(aim, DirectionOfDelta(cx[i] - x, cy[i] - y));
      lo = std::min(lo, delta);
      hi = std::max(hi, delta);
    }
    from = std::max(from, lo);
    to = std::min(to, hi);
    if (from > to) return;
  }
  const bool mask = (b->Flags & kItemSelfMask) != 0;
  // Rounding down to a multiple of 4 also works for negative angles: -10 becomes -12. One step
  // then moves on by one sector.
  for (int rel = from & ~3; rel <= to; rel += 4) {
    // The mask wraps the angle round the circle: aim 250 plus 8 is 258, which becomes 2 and so
    // sector 0.
    const int sector = ((aim + rel) & 255) >> 2;
    SightSector& s = SightCache[sector];
    int end = std::min(far, 512);
    if (s.BlockStamp == TargetSearchStamp) end = std::min(end, static_cast<int>(s.NearBlock));
    // If the ray never touches the item, this stays at the full range.
    int g = st.range;
    for (int d = near & ~3; d <= end; d += 4) {
      const int px = x + DirDistTable[sector][d >> 2][0], py = y + DirDistTable[sector][d >> 2][1];
      // Items flagged kItemSelfMask are tested by their own shape, so a ray can pass through gaps
      // in the box.
      const bool hit = mask ? ItemContainsPoint(PackPoint(px, py), b) != 0 : px >= l && px <= r && py >= t && py <= bo;
      if (hit) {
        g = d;
        break;
      }
    }
    const int16_t g16 = static_cast<int16_t>(std::min(g, 32767)), w16 = static_cast<int16_t>(far);
    if (s.BlockStamp == TargetSearchStamp) {
      // An obstacle taller than the unit shortens all three blocks, one up to 8 lower than it
      // spares NearBlock, and a lower one shortens only FarBlock. SightTest picks its block by the
      // matching heights.
      if (unitTop < top) {
        s.NearBlock = std::min(s.NearBlock, g16);
        s.MidBlock = std::min(s.MidBlock, g16);
      } else if (unitTop <= top + 8) {
        s.MidBlock = std::min(s.MidBlock, g16);
      }
      s.FarBlock = std::min(s.FarBlock, g16);
    } else {
      s.BlockStamp = TargetSearchStamp;
      if (unitTop < top) s.NearBlock = s.MidBlock = s.FarBlock = g16;
      else if (unitTop <= top + 8) s.NearBlock = w16, s.MidBlock = s.FarBlock = g16;
      else s.NearBlock = s.MidBlock = w16, s.FarBlock = g16;
    }
  }
}

// Leaves TargetSearchStamp alone, so it relies on, and may add to, the cache of the latest search.
// The flag is set only for a visible target within the facing tolerance; a target noticed from the
// side returns 1 with the flag at 0. Distance and direction are written even when the answer is
// no.
int CanEngageTarget(Unit* unit, Item* target, int* outDistance, uint8_t* outDirection, int* outFlag) {
  int d = 0;
  uint8_t dir = 0;
  bool inside = false;
  if (outFlag) *outFlag = 0;
  const bool visible = unit && target && SightTest(unit, target, StatsOf(unit), &d, &dir, &inside);
  if (outDistance) *outDistance = d;
  if (outDirection) *outDirection = dir;
  if (visible && inside && outFlag) *outFlag = 1;
  return visible ? 1 : 0;
}

// Makes two passes over the nearby items. The first keeps possible targets and records obstacles,
// and must finish before the second, because a sight test made earlier would miss obstacles still
// to come. The second scores the targets, and the highest score wins, the nearer one on a tie. A
// pickup is returned only when no target qualifies.
Item* FindTarget(Unit* unit, int* outDistance, uint8_t* outDirection, int* outSeen, int* outPriorityOne,
                 int pickupMode) {
  if (outDistance) *outDistance = 0;
  if (outDirection) *outDirection = 0;
  if (outSeen) *outSeen = 0;
  if (outPriorityOne) *outPriorityOne = 0;
  if (!unit) return nullptr;
  Item* self = &unit->item;
  if (self->IgnoredTarget && unit->AttackTargetUid == self->IgnoredTarget) unit->AttackTargetUid = 0;

  // A helicopter searches with the gun it has selected, as a trooper does.
  const int slot = unit->SelectedSlot;
  Item* weapon = !IsCopter(self)            ? UnitCurrentWeapon(unit)
                 : slot >= 0 && slot < 16 ? WeaponFromUid(unit->SlotUids[slot])
                                          : nullptr;
  const int wtype = WeaponItemType(weapon);
  const bool trooper = IsTrooper(self), creature = IsCreature(self), vehicle = IsVehicle(self);
  const int trooperType = trooper ? TrooperTypeOf(self) : -1;
  const int subtype = (creature || vehicle) ? UnitSubtype(self) : -1;
  // Such searchers accept only targets standing exactly at ground height, which the scoring pass
  // checks.
  const bool groundOnly = wtype == 3 || (trooper && trooperType >= 2 && trooperType <= 4) ||
                          (creature && (subtype == 7 || subtype == 2)) || (vehicle && wtype == 91);
  const Stats st = StatsOf(unit);
  const uint32_t now = Now();

  Item* pickup = nullptr;
  if (trooper && unit->PickupItemUid) {
    Item* offered = ItemFromUid(unit->PickupItemUid);
    // The offer must be deployed and in the same or a directly linked region. Asking
    // PickTargetForCarrier comes last because it can make the unit drop something.
    if (offered && !(offered->Flags & kItemUndeployed) && RegionWithinOneStep(RegionOf(self), RegionOf(offered)) &&
        PickTargetForCarrier(offered, unit) > 0)
      pickup = offered;
  }

  unit->TargetsSeen = 0;
  unit->NextSearchTime = now + kSearchIntervalMs;
  // Must come before the first TargetVisible call, or limits from the previous search would still
  // count.
  ++TargetSearchStamp;

  const Rect square{self->X - st.range, self->Y - st.range, self->X + st.range, self->Y + st.range};
  // Static because of their size limit kMaxQueryArray, found and candidates are shared by all
  // calls, so a search must not start inside another.
  static Item* found[kMaxQueryArray];
  const int n = QueryToArray(GridQueryRect(square, &MapWorldGrid, pickupMode ? TargetFilterAlive : TargetFilter), found);

  static Item* candidates[kMaxQueryArray];
  int count = 0;
  const int selfSurface = ItemSurfaceState(self);
  const uint32_t neverUid = self->IgnoredTarget;
  for (int i = 0; i < n; ++i) {
    Item* q = found[i];
    if (q == self || (neverUid && q->Uid == neverUid) || (creature && IsCreature(q))) continue;
    const Unit* uq = AsUnit(q);
    // Members of the same army are passed over, except in army 4 and except disguised troopers.
    if (q->Army == self->Army && self->Army != 4 && !(IsTrooper(q) && uq->DisguiseColor != kNoDisguise)) continue;
    if (creature ? !(IsUnit(q) || IsFood(q)) : IsWeaponItem(q)) continue;
    const int surface = ItemSurfaceState(q);
    // Surface rules by weapon: things below the surface need type 92 or no weapon, types 91 and 92
    // reach only water and below, and a unit that is itself below can use only 91 or 106.
    if (surface == kSurfaceBelow && !(wtype == 92 || !weapon)) continue;
    if (vehicle && (subtype == 11 || subtype == 12) && surface != kSurfaceAbove) continue;
    if ((wtype == 91 || wtype == 92) && surface != kSurfaceWater && surface != kSurfaceBelow) continue;
    if (selfSurface == kSurfaceBelow && wtype != 91 && wtype != 106) continue;
    // A stealthy helicopter is ignored beyond its stealth radius until the time runs out.
    // Comparing the signed difference keeps this right when the millisecond clock wraps.
    if (IsPlayerCopter(q) && static_cast<int32_t>(CopterStealthEnd(q) - now) > 0 &&
        PointDistance(Position(q), Position(self)) > CopterStealthRadius(q))
      continue;
    const bool engageable = IsNotice(q) || IsUnit(q) ||
                            (IsObject(q) && (IsFood(q) || (q->Health > 0 && !UnitIsFriendlyTo(self, q) && !IsLandmine(q))));
    if (!engageable) {
      // Obstacles of the unit's own army flagged kItemFireThru do not block its view.
      if ((q->Flags & kItemVisblock) && (q->Army != self->Army || !(q->Flags & kItemFireThru))) TargetVisible(unit, q);
      continue;
    }
    candidates[count++] = q;
  }
  // For the local side, candidate units are revealed before any sight test, whether or not this
  // unit could see them.
  const bool localSide = IsFriendlyToLocalSide(self) && !NetZombie(self);
  if (localSide)
    for (int i = 0; i < count; ++i)
      if (IsUnit(candidates[i])) Reveal(candidates[i]);

  Item* leaderTarget = nullptr;
  // A selected unit that is not the controlled one favours what the player is aiming at.
  if ((self->State & kStateSelected) && self != GameInfo.ControlledUnit) leaderTarget = PlayerAimTarget();

  Item* best = nullptr;
  int bestPriority = 0, bestDistance = kNoTargetDistance, tieMargin = 128, bestSeen = 0;
  const bool ownLocal = self->Army == LocalArmy && !NetZombie(self);
  for (int i = 0; i < count; ++i) {
    Item* q = candidates[i];
    Item* s = nullptr;
    int d = 0, seen = 0;
    uint8_t dir = 0;
    const bool hostile = !UnitIsFriendlyTo(self, q);
    if (creature && IsFood(q)) {
      s = q;
      Measure(unit, s, &d, &dir);
    } else if (hostile && unit->AiMode != kAiIgnore) {
      if (IsNotice(q)) {
        s = q;
        // A notice gets a fixed distance of 1000, so among equal scores nearer targets win.
        d = 1000;
        dir = DirectionBetween(Position(self), Position(q));
      } else if (creature || (vehicle && VehicleIsWatercraft(self))) {
        s = q;
        Measure(unit, s, &d, &dir);
      } else if (IsCopter(self) && self->Altitude > MapTileGroundHeight(self->Tile)) {
        s = q;
        Measure(unit, s, &d, &dir);
        if (self->Army == LocalArmy) Reveal(q);
      } else {
        bool inside = false;
        if (SightTest(unit, q, st, &d, &dir, &inside)) {
          seen = 1;
          // Friendship is asked in both directions, since one side may regard the other as a
          // friend without the reverse; such an item is seen but not attacked.
          if (!UnitIsFriendlyTo(q, self)) {
            s = q;
            Measure(unit, s, &d, &dir);
          }
          if (ownLocal) Reveal(q);
        }
      }
    } else if (!hostile && IsUnit(q)) {
      Unit* friendUnit = AsUnit(q);
      // A friend's target is taken over even if this unit cannot see it, which lets units share
      // targets. Targets that are gone, dead or hidden are cleared from the friend first. A
      // defending unit takes over only those within 360.
      if (friendUnit->AttackTargetUid) {
        Item* t = ItemFromUid(friendUnit->AttackTargetUid);
        if (!t || (IsUnit(t) && t->Health <= 0) || (t->Flags & (kItemUndeployed | kItemInvisible))) {
          friendUnit->AttackTargetUid = 0;
        } else if (!UnitIsFriendlyTo(self, t)) {
          Measure(unit, t, &d, &dir);
          if (!(unit->AiMode == kAiDefend && d > 360)) s = t;
        }
      }
    }
    if (!s) continue;

    // Priority.
    if (trooper && trooperType == 21 && !s->OffGround) continue;
    if (groundOnly && s->Altitude != MapTileGroundHeight(s->Tile)) continue;
    int e = 0;
    bool final = true;
    const Unit* us = AsUnit(s);
    // These cases are final and skip the weapon scoring. The 40 beats any scored target, which can
    // reach at most 8 + 4 + 1 = 13.
    if (IsTrooper(s) && us->DisguiseColor == 0) {
      e = 40;
    } else if (creature && IsFood(s) && static_cast<int32_t>(now - CreatureFeedingUntil(self)) >= 0) {
      e = 29;
    } else if (vehicle && subtype == 9 && IsWeaponItem(s) && WeaponItemType(s) == 22) {
      e = 20;
    } else {
      // Creatures stop at this base rank; other searchers go on to adjust it by weapon, and
      // without a weapon they drop the target.
      final = creature;
      if (s == leaderTarget && !SidesNotHostile(UidOwnerSide(self->Uid), UidOwnerSide(s->Uid))) e = 8;
      else if (s->Uid == unit->OrderTargetUid && !IsWeaponItem(s)) e = 7;
      else if (IsObjectOrWeapon(s) && (self->State & kStateScriptTargetsObjects)) e = 6;
      else if (IsUnit(s)) e = 5;
      else if (IsObjectOrWeapon(s)) e = 4;
      else if (IsNotice(s)) e = 3;
    }
    if (!final) {
      if (IsTrooper(s) && TrooperTypeOf(s) == 15 && us->AiMode == kAiIgnore) continue;
      if (e == 0 || !weapon) continue;
      int minimum = 0, low = 0, high = 0;
      GetWeaponRangeBand(unit, weapon, &minimum, &low, &high);
      // Out of the weapon's band a target ranks 2, and one whose attack would endanger a friend
      // ranks 1, whatever its base rank was.
      if (d > high || d < minimum) {
        e = 2;
      } else if (FriendInDanger(unit, wtype, s, dir, high, candidates, count)) {
        e = 1;
      } else {
        const WeaponInfoRow* info = InfoOf(weapon);
        if (IsFreezeType(wtype)) {
          if (!us) e = 0;
          else if (us->Frozen && static_cast<int32_t>(us->FrozenUntil - now) < info->reload + 2000) e += 1;
          else if (!us->Frozen) e += 4;
        } else {
          if (s->Health < 1) continue;
          int armour = 0;
          const int k = WeaponDamageAgainst(weapon, self, s, &armour);
          if (armour < k) {
            // Integer division favours quick kills. Against armour 5, damage 30 takes 25 a hit:
            // health 40 gives 1 and adds 2, health 50 gives 2 and adds 1. Damage that does not
            // exceed the armour costs a point instead.
            const int hits = s->Health / (k - armour);
            e += hits < 2 ? 2 : hits < 4 ? 1 : 0;
          } else {
            e -= 1;
          }
        }
        // Now the danger the target poses: unarmed targets lose 2 and outranged ones 1, while
        // those that could kill this unit quickly gain.
        if (!IsCopter(s)) {
          Item* theirs = us ? UnitCurrentWeapon(const_cast<Unit*>(us)) : nullptr;
          const WeaponInfoRow* their = InfoOf(theirs);
          if (!us || !their) {
            e -= 2;
          } else if (their->range < d) {
            e -= 1;
          } else if (IsFreezeType(WeaponItemType(theirs))) {
            e += 1;
          } else {
            int armour = 0;
            const int k = WeaponDamageAgainst(theirs, s, self, &armour);
            if (armour >= k) {
              e -= 2;
            } else {
              const int hits = self->Health / (k - armour);
              // Time the target needs to kill this unit. A reload of 300 and 3 hits make 900,
              // which changes nothing; under 500 adds a point and over 2000 takes one away.
              const int t = their->reload * hits;
              if (hits == 1 || t < 500) e += 1;
              else if (t > 2000) e -= 1;
            }
          }
        }
      }
      if (e < 1) continue;
    }

    ++unit->TargetsSeen;
    if (s == best) {
      // The same target can come up twice, once by sight and once through a friend; either
      // sighting is enough to count as seen.
      bestSeen |= seen;
    } else if (e > bestPriority || (e == bestPriority && d < bestDistance + tieMargin)) {
      best = s;
      bestPriority = e;
      bestDistance = d;
      bestSeen = seen;
      // After the first pick an equal score has to be strictly nearer to take over.
      tieMargin = 0;
    }
  }

  if (unit->TargetsSeen == 0) unit->PressOn = 0;
  if (best) {
    if (outDistance) *outDistance = bestDistance;
    // Taken from position to position, unlike the distance, which for most targets was measured
    // from the muzzle.
    if (outDirection) *outDirection = DirectionBetween(Position(self), Position(best));
    if (outSeen) *outSeen = bestSeen;
    // Tells the caller that the best choice scored just 1, the rank given to a shot that endangers
    // a friend.
    if (outPriorityOne) *outPriorityOne = bestPriority == 1 ? 1 : 0;
    return best;
  }
  if (pickup) {
    // The placeholder distance and direction mark the result as something to fetch, not a measured
    // target.
    if (outDistance) *outDistance = kNoTargetDistance;
    if (outDirection) *outDirection = kNoTargetDirection;
    return pickup;
  }
  return nullptr;
}
