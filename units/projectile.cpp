#include "units/projectile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "boardgame/go.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/audio.h"
#include "shell/gameframe.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "units/actions.h"
#include "units/balloon.h"
#include "units/trooper.h"
#include "units/copter.h"
#include "shell/anim.h"
#include "units/explosions.h"
#include "units/kindimage.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/position.h"
#include "world/wobject.h"
#include "world/itemparts.h"
#include "ui/dashboard.h"

namespace {

bool In(int v, std::initializer_list<int> list) {
  for (int x : list)
    if (x == v) return true;
  return false;
}

int GroundAt(int x, int y) { return MapTileGroundHeight(PosToTileIndex(PackPoint(x, y))); }

bool InsideMap(int x, int y) { return x > 0 && y > 0 && x < MapPixelWidth() && y < MapPixelHeight(); }

bool DeepWater(uint16_t tile) {
  const MapLayers& l = MapState.Layers;
  return tile < l.TileCount && l.Trig && l.Move && (l.Trig[tile] & 1) && l.Move[tile] > 14;
}
bool WaterTile(uint16_t tile) {
  const MapLayers& l = MapState.Layers;
  return tile < l.TileCount && l.Trig && (l.Trig[tile] & 1);
}

bool SlowGame() { return FramesPerSecond < 15 || SlowGameMode; }

// Fall time of dropped payloads in seconds; under 21 above the ground they
// land at once.
float FallTime(const WeaponInfoRow* row, int above) {
  if (above < 21) return 0.001f;
  const float t = static_cast<float>(row->value8) * 0.001f;
  return t > 0.0f ? t : 0.001f;
}

bool IsSeaType(int t) { return t == 91 || t == 92 || t == 106; }

Anim gMissileAnim{};

// The image command of a shot at launch.
int LaunchImage(int t, WeaponInfoRow* row, bool* plainColours) {
  *plainColours = false;
  if (t == 72) {
    if (row->flag9) {
      if (++row->shotCounter >= 3) {
        row->shotCounter = 0;
        *plainColours = true;
        return 451;
      }
    }
    return 450;
  }
  if (t == 113) {
    if (++row->shotCounter >= 5) row->shotCounter = 1;
    return row->shotCounter > 2 ? 451 : 450;
  }
  if (In(t, {1, 7, 8, 9, 10, 21, 29, 30, 76})) return 450;
  if (t == 102 || t == 114) return 451;
  if (In(t, {44, 45, 46})) return 648;
  static const int16_t kImages[][2] = {{48, 95},  {51, 96},  {53, 98},  {54, 97},  {56, 94},  {2, 90},   {5, 90},
                                       {50, 90},  {52, 90},  {57, 90},  {58, 90},  {59, 90},  {89, 90},  {96, 90},
                                       {107, 90}, {4, 640},  {78, 640}, {6, 622},  {83, 622}, {88, 622}, {80, 632},
                                       {116, 632}, {82, 624}, {85, 626}, {86, 627}, {87, 628}, {91, 642}, {92, 625},
                                       {93, 637}, {97, 623}, {100, 647}, {101, 620}, {104, 532}, {106, 634},
                                       {108, 631}, {109, 630}};
  for (const auto& e : kImages)
    if (e[0] == t) return e[1];
  return 91;
}

// The image of a shot restored from a saved game.
int LoadedImage(int t) {
  if (In(t, {2, 5, 50, 52, 57, 58, 59, 86, 92, 100})) return 90;
  if (In(t, {44, 45, 46, 56})) return 94;
  switch (t) {
    case 48: return 95;
    case 51: return 96;
    case 53: return 98;
    case 104: return 532;
    default: return 91;
  }
}

constexpr int kFoodLandingImage = 629;

// Flames hit-test on their own 66 ms clock; without an image one burns as
// long as the trail pictures last (7 frames of 200 ms).
constexpr uint32_t kFlameHitPeriodMs = 66;
constexpr uint32_t kFlameBurnMs = 1400;
// A flame keeps its stream together while it is young: it is pulled to 18
// from the flame fired after it when it drifts more than 20 away.
constexpr uint32_t kFlameStreamMs = 1000;
constexpr int kFlameStreamGap = 18, kFlameStreamSlack = 20;
// Trails are left this far behind the shot.
constexpr int kTrailBehind = 32;

uint8_t* MarkAt(int column, int row) {
  uint8_t* marks = MapState.Layers.Marks;
  if (!marks || !TileInMap(column, row)) return nullptr;
  return &marks[row * MapState.Header.Width + column];
}

// Sets the bit on the tile, then lets it creep outwards ring by ring: a
// tile next to a marked one takes it with chance 1 in 4.
void SpreadMark(uint16_t tile, uint8_t bit, int rings, bool scorch) {
  const int column = TileColumn(tile), row = TileRow(tile);
  uint8_t* centre = MarkAt(column, row);
  if (!centre) return;
  *centre |= bit;
  for (int ring = 1; ring <= rings; ++ring)
    for (int r = row - ring; r <= row + ring; ++r)
      for (int c = column - ring; c <= column + ring; ++c) {
        if (std::max(std::abs(r - row), std::abs(c - column)) != ring) continue;
        uint8_t* mark = MarkAt(c, r);
        if (!mark || (*mark & bit)) continue;
        const uint16_t t = static_cast<uint16_t>(r * MapState.Header.Width + c);
        if (!TileFlagNear(t, bit) || (GameRand() & 3) != 0) continue;
        *mark |= bit;
        if (scorch) {
          int x = 0, y = 0;
          TileCentre(t, &x, &y);
          AddScorchMark(x, y, 5);
        }
      }
}

void SprayTile(uint16_t tile) {
  const uint8_t* mark = MarkAt(TileColumn(tile), TileRow(tile));
  if (mark && !(*mark & kMarkSprayed)) SpreadMark(tile, kMarkSprayed, 2, false);
}

// The homing search: points ahead fanning out from the base direction.
Item* SearchAhead(Projectile* p) {
  const Item* self = &p->item;
  const int base = p->weaponType == 78
                       ? DirectionBetween(PackPoint(self->X, self->Y), PackPoint(p->endX, p->endY))
                       : p->heading;
  for (int s = 16; s < 2000; s += 16)
    for (int spread = 10; spread <= 40; spread += 10)
      for (int side : {1, -1}) {
        const int d = (base + side * spread) & 0xFF;
        const uint32_t point = PackPoint(self->X + static_cast<int>(DirectionDX(d) * s),
                                         self->Y + static_cast<int>(DirectionDY(d) * s));
        if (Item* found = FindTargetAhead(p, point, s, d)) return found;
      }
  return nullptr;
}

}  // namespace

int TileFlagNear(uint16_t tile, uint8_t bits) {
  const int column = TileColumn(tile), row = TileRow(tile);
  for (int r = row - 1; r <= row + 1; ++r)
    for (int c = column - 1; c <= column + 1; ++c) {
      if (r == row && c == column) continue;
      const uint8_t* mark = MarkAt(c, r);
      if (mark && (*mark & bits)) return 1;
    }
  return 0;
}

Item* FindTargetAhead(Projectile* p, uint32_t point, int, int) {
  if (!p) return nullptr;
  const int x = PointX(point), y = PointY(point);
  if (x < 20 || y < 20 || x >= MapPixelWidth() - 20 || y >= MapPixelHeight() - 20) return nullptr;
  Item* self = &p->item;
  uint32_t uids[400];
  int n = 0;
  for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it && n < 400; it = it->QueryNext) uids[n++] = it->Uid;
  if (n == 0) return nullptr;
  // Under the local copter's chaff a hostile missile hunts as if it were
  // the local army's own.
  const int army = self->Army;
  if (army != LocalArmy && self->Altitude > MapTileGroundHeight(self->Tile)) {
    Copter* mine = GetArmyCopter(LocalArmy);
    if (mine && CopterChaffActive(CopterItem(mine))) self->Army = static_cast<int8_t>(LocalArmy);
  }
  uint32_t found = p->weaponType == 91 ? 0 : FindBestTarget(self, uids, n, 2000, 0, 1);
  if (!found) found = FindBestTarget(self, uids, n, 2000, 0, 0);
  self->Army = static_cast<decltype(self->Army)>(army);
  return ItemFromUid(found);
}

Projectile* AsProjectile(Item* item) {
  return item && item->Type == kItemTypeProjectile ? reinterpret_cast<Projectile*>(item) : nullptr;
}

int TravelDistance(uint32_t a, uint32_t b) {
  const int dx = PointX(b) - PointX(a), dy = PointY(b) - PointY(a);
  int d = OctDistance(dx, dy);
  if (d == 0) return 0;
  const uint8_t dir = DirectionOfDelta(dx, dy);
  const double ux = std::fabs(DirectionDX(dir)), uy = std::fabs(DirectionDY(dir));
  const bool xAxis = std::abs(dx) >= std::abs(dy);
  const double comp = xAxis ? ux : uy;
  const int along = xAxis ? std::abs(dx) : std::abs(dy);
  if (comp < 1e-6) return d;
  // Step by 3 toward the distance whose projection meets the larger axis.
  for (int i = 0; i < 4096 && d * comp > along + 3 && d > 3; ++i) d -= 3;
  for (int i = 0; i < 4096 && d * comp < along - 3; ++i) d += 3;
  return d;
}

void AimBallistic(Projectile* p, Item* target) {
  Item* self = &p->item;
  // Without a target the throw aims at its end point.
  const int tx = target ? target->X : p->endX, ty = target ? target->Y : p->endY;
  const int talt = target ? target->Altitude : p->endAlt;
  const bool onGround = target ? talt <= GroundAt(tx, ty) : true;
  int peak;
  if (target && OctDistance(tx - self->X, ty - self->Y) <= 500)
    peak = onGround ? 150 : talt - GroundAt(tx, ty) + 30;
  else
    peak = 3 * (GameRand() % 60) + 50;
  const float v = 2.0f * static_cast<float>(talt + peak - self->Altitude);
  float time = v / kGravity;
  if (time < 0.001f) time = 0.001f;
  int d = TravelDistance(PackPoint(self->X, self->Y), PackPoint(tx, ty));
  if (d < 100) d = 100;
  self->VerticalSpeed = v;
  self->Speed = static_cast<int32_t>(onGround ? d / 2 / time : d / time);
  p->ballistic = 1;
}

namespace {

// Aim directions come from DirectionOfDelta, which reads a map delta with its
// y squashed as the map is drawn; a shot walks its heading unsquashed. A shot
// aimed at a bare point (an object up its picture, the ground) is turned by
// the difference, so that it passes through that point instead of wide of it
// by a sixth of its north-south run; a fan of such shots keeps its spread. A
// shot at an item keeps the direction it was given.
uint8_t WalkHeading(int type, bool hasTarget, uint8_t direction, const ProjectilePoint& start,
                    const ProjectilePoint& end) {
  if (hasTarget) return direction;
  if (WeaponTypeIsLobbed(type) || WeaponTypeIsDroppedOrTorpedo(type)) return direction;
  if ((end.x == 0 && end.y == 0) || (end.x == start.x && end.y == start.y)) return direction;
  const int dx = end.x - start.x, dy = end.y - start.y;
  const int drawnWay = DirectionOfDelta(dx, dy);
  const int walkWay = DirectionOfDelta(dx, static_cast<int>(std::lround(dy * kMapYSquash)));
  return static_cast<uint8_t>(direction + walkWay - drawnWay);
}

}  // namespace

Item* FireProjectile(Item* weapon, Item* shooter, Item* target, const ProjectilePoint& start, uint8_t direction,
                     const ProjectilePoint& end, uint8_t aimOnGround, uint8_t shotRoll) {
  Weapon* w = AsWeapon(weapon);
  if (!w || !w->info) return nullptr;
  const int type = w->weaponType;
  const WeaponInfoRow* row = w->info;
  Projectile* p = new Projectile{};
  Item* self = &p->item;
  p->info = row;
  p->weaponType = type;
  p->ownSpeed = row->speed;
  if (type != 3 && !WeaponTypeIsDropped(type) && SlowGame()) p->ownSpeed /= 2;
  p->range = static_cast<int16_t>(type == 96 ? 200 : WeaponRangeFrom(weapon, shooter));
  p->heading = WalkHeading(type, target != nullptr, direction, start, end);
  p->launchTime = GameInfo.GameClockMs;
  p->aimOnGround = aimOnGround;
  p->startX = start.x;
  p->startY = start.y;
  p->startAlt = start.altitude;
  p->endX = end.x;
  p->endY = end.y;
  p->endAlt = end.altitude;
  const uint32_t s = PackPoint(start.x, start.y), e = PackPoint(end.x, end.y);
  if (WeaponTypeIsLobbed(type)) {
    int wanted = row->range;
    if (end.x >= 1) {
      const int fromY = static_cast<int>(end.y - 1.2 * (end.y - start.y) + 16);
      wanted = TravelDistance(PackPoint(start.x, fromY), e);
    }
    if (wanted < row->minRange) wanted = row->minRange;
    else if (wanted > row->range) wanted = row->range;
    p->rangeScaled = 1;
    p->rangeFraction = row->range > 0 ? static_cast<float>(wanted) / static_cast<float>(row->range) : 1.0f;
  }
  p->shooterUid = shooter ? shooter->Uid : 0;
  p->targetUid = target ? target->Uid : 0;
  p->shotRoll = shotRoll;
  self->State |= kStateKind80;
  self->SpeedSet = 1;
  self->Army = shooter ? shooter->Army : weapon->Army;
  self->Facing = p->heading;
  if (!ItemInit(self, nullptr, kItemTypeProjectile, s, Rect{-2, -2, 2, 2}, 0, 0)) {
    delete p;
    return nullptr;
  }
  self->Altitude = self->PrevAltitude = start.altitude;

  const int groundStart = GroundAt(start.x, start.y), groundEnd = GroundAt(end.x, end.y);
  int launch = shooter && UnitIsAirborne(shooter) ? shooter->Altitude - GroundAt(shooter->X, shooter->Y)
                                                 : start.altitude - groundStart;
  if (launch < 0) launch = 0;
  p->launchHeight = static_cast<int16_t>(launch);
  p->launchHeight32 = launch;
  p->drawnHeight = launch;

  int speed = p->ownSpeed + (shooter ? shooter->Speed : 0);
  if (type == 82) speed = shotRoll ? p->ownSpeed : 0;
  if (type == 100) speed = 0;
  if (type == 83) speed = static_cast<int16_t>(shotRoll * p->ownSpeed);
  self->Speed = speed;

  float t = 0.0f;
  const bool dropped = WeaponTypeIsDroppedOrTorpedo(type);
  auto targetHeight = [&]() -> float {
    if (aimOnGround) return 0.0f;
    if (target) return static_cast<float>(target->Altitude - GroundAt(target->X, target->Y));
    return static_cast<float>(end.altitude - groundEnd);
  };
  if (WeaponTypeIsLobbed(type) && type != 104) {
    p->ballistic = 1;
    self->VerticalSpeed = static_cast<float>(row->climb);
    p->heightRate = 0.0f;
  } else if (type == 104 && groundStart == groundEnd) {
    AimBallistic(p, target);
  } else if (dropped) {
    // Released over uneven ground a payload still falls.
    const int above = start.altitude - groundStart;
    t = FallTime(row, above);
    self->VerticalSpeed = static_cast<float>(-above) / t;
    p->heightRate = static_cast<float>(-p->launchHeight) / t;
  } else {
    const int d = TravelDistance(s, e);
    t = speed > 0 ? static_cast<float>(d) / static_cast<float>(speed) : 0.001f;
    if (t <= 0.0f) t = 0.001f;
    if (groundStart != groundEnd && speed <= 0) t = 0.1f;
    self->VerticalSpeed = static_cast<float>(end.altitude - start.altitude) / t;
    p->heightRate = (targetHeight() - static_cast<float>(p->launchHeight)) / t;
  }
  if ((type == 80 || type == 116) && self->VerticalSpeed < 0) {
    self->VerticalSpeed = 0;
    p->heightRate = 0;
  }
  p->flightTime = t;
  if (type == 106 && start.altitude < groundStart) {
    self->Speed = 0;
    self->VerticalSpeed = 30;
    p->heightRate = 30;
  }
  self->Timer = GameInfo.GameClockMs;
  const int depth = ElevToDepth(self->Altitude) + 1001;
  if (type == 3) {
    // A flame is drawn from the effect trail pictures by its age.
    if (KindImagePlain(self, p->drawnHeight)) {
      DisplayElement* image = ItemElement(self);
      image->depth = depth;
      EffectFrameByAge(image, p->heading);
      DispUpdateElement(image, 1, &MapDisplayGrid);
    }
    // Flames fired in quick succession make one stream: the last one
    // follows this one.
    Projectile* last = AsProjectile(ItemFromUid(w->linkedFlame));
    if (last && last != p && !(last->item.State & kStateGone) && GameInfo.GameClockMs - last->launchTime < 350)
      last->homingActive = static_cast<int32_t>(self->Uid);
    w->linkedFlame = self->Uid;
  } else {
    bool plain = false;
    const int image = LaunchImage(type, &WeaponInfo[type], &plain);
    const uint8_t* remap = nullptr;
    if (image == 91 && !plain) remap = ArmyRemap[self->Army & 3];
    if (KindImageInit(self, &gMissileAnim, image, p->drawnHeight, true, remap)) {
      // The image points from where the shot is drawn to where its aim is.
      const int drawnStartY = start.y + groundStart - start.altitude;
      const int drawnEndY = aimOnGround ? end.y : end.y + groundEnd - end.altitude;
      DisplayElement* element = ItemElement(self);
      element->facing = DirectionBetween(PackPoint(start.x, drawnStartY), PackPoint(end.x, drawnEndY));
      element->depth = depth;
    }
  }
  return self;
}

int ProjectileCheckState(Projectile* p) {
  if (!p) return 0;
  const Item* self = &p->item;
  const int ground = MapTileGroundHeight(self->Tile);
  switch (p->weaponType) {
    case 78:
    case 80:
    case 116: return p->homingActive == 1;
    case 91: return self->Altitude == ground;
    case 106: return self->Altitude > ground + 30;
    default: return 0;
  }
}

void ProjectileReachBand(int type, int fromAltitude, int toAltitude, int32_t* low, int32_t* high) {
  *low = -100;
  *high = 10000;
  // A flame hits whatever it passes over, a torpedo what lies under the
  // surface it runs on, a copter-seeker any copter.
  if (type == 3 || type == 91 || type == 104) return;
  // Above an item's top by 16 or more, or below its foot by more than 16,
  // ProjectileCanHit turns it away.
  *low = std::max(*low, std::min(fromAltitude, toAltitude) - 15);
  *high = std::min(*high, std::max(fromAltitude, toAltitude) + 16);
}

namespace {

// The items a shot of the type from the army can never hit, wherever it
// flies: its shooter, the dead, friends on the ground.
bool ShotNeverHits(Item* item, int type, int army, const Item* shooter) {
  if (item == shooter) return true;
  // A shot from a balloon's load never hits the balloon carrying it.
  if (shooter && IsBalloon(item) && BalloonCarriedUid(item) == shooter->Uid) return true;
  const bool objectLike = item->Type == kItemTypeObject || item->Type == kItemTypeWeapon;
  if (item->Health <= 0 && !objectLike) return true;
  if ((item->Flags & 0x800000) && item->Army != army) return true;
  if (!IsTrooper(item) && !IsVehicle(item)) return false;
  const bool friendly = army >= 0 && army <= 4 && SideIsFriendlyTo(army, item);
  if (IsTrooper(item) && friendly && type != 3 && !TrooperIsM80Active(item) &&
      !(GameInfo.NetworkMode && TrooperTypeOf(item) == 7))
    return true;
  return IsVehicle(item) && friendly;
}

// The shot whose steps are being gathered: its walk asks ShotMayHit before
// each hit test.
struct {
  const Item* self;
  const Item* shooter;
  int type, army;
} gGathering;

int ShotMayHit(Item* item) {
  return item != gGathering.self && !ShotNeverHits(item, gGathering.type, gGathering.army, gGathering.shooter);
}

}  // namespace

int ProjectileCanHit(Item* item, int type, int army, int altitude, Projectile* p) {
  if (!item || !p) return 0;
  Item* shooter = ItemFromUid(p->shooterUid);
  if (ShotNeverHits(item, type, army, shooter)) return 0;
  const bool objectLike = item->Type == kItemTypeObject || item->Type == kItemTypeWeapon;
  const bool friendly = army >= 0 && army <= 4 && SideIsFriendlyTo(army, item);
  if ((item->Flags & kItemFireThru) && item->Army == army) {
    const int d = OctDistance(p->item.X - p->startX, p->item.Y - p->startY) + std::abs(altitude - p->startAlt);
    if (d <= 50) return 0;
  }
  if (type == 104 && IsCopter(item)) return 1;
  const int top = item->Altitude + item->Height;
  auto trooperRoll = [&]() {
    const int cls = TrooperActionClass(item);
    if (cls == 1) return p->shotRoll > 92 ? 1 : 0;
    if (cls == 2) return p->shotRoll > 166 ? 1 : 0;
    return 1;
  };
  if (altitude > top) {
    if (type == 91 && item->Altitude < MapTileGroundHeight(item->Tile) &&
        p->item.Altitude == MapTileGroundHeight(p->item.Tile))
      return 1;
    if (WeaponTypeIsLobbed(type) || WeaponTypeIsDropped(type)) return 0;
    if (type == 3) return 1;
    if (objectLike && altitude - top < 8) return 1;
    if (friendly) return 0;
    if (altitude - top >= 16) return 0;
    if (!IsTrooper(item)) return 1;
    return trooperRoll();
  }
  if (altitude < item->Altitude - 16) return 0;
  if (friendly || !IsTrooper(item)) {
    const int pass = objectLike ? ObjectPassThrough(item) : 0;
    if (WeaponTypeIsBullet(type) && pass != 0 && p->shotRoll < pass) return 0;
    return 1;
  }
  return trooperRoll();
}

void ProjectileDamage(Item* item, Projectile* p, uint32_t) {
  if (!item || !p || !p->info) return;
  const WeaponInfoRow* row = p->info;
  float factor = 1.0f;
  if (IsTrooper(item)) {
    factor = row->trooperFactor;
    if (std::abs(DirectionDelta(item->Facing, p->item.Facing)) < 48) factor *= row->behindFactor;
  } else if (UnitIsAirborne(item)) {
    factor = row->airFactor;
  } else if (IsVehicle(item) || IsCreature(item)) {
    factor = row->vehicleFactor;
  }
  int amount = static_cast<int>(factor * static_cast<float>(row->damage));
  int kind = 2;
  const int t = p->weaponType;
  if (t == 3 || t == 52) {
    kind = 1;
    amount = amount >= 0 ? 1 + GameRand() % (amount + 1) : 0;
    if (IsLandmine(item)) amount = 0;
  } else if (In(t, {50, 51, 57, 59})) {
    kind = 6;
  }
  ItemDamage(item, amount, kind, p->shooterUid, static_cast<uint8_t>(p->item.Facing - 128), 0);
}

int ProjectileHitTest(Projectile* p, uint32_t point, Item** hit, GridAreaWalk* walk) {
  if (hit) *hit = nullptr;
  Item* self = &p->item;
  const int t = p->weaponType;
  if (t == 85 || t == 101) {
    if (OctDistance(PointX(point) - p->endX, PointY(point) - p->endY) <= 24) {
      if (t == 101) {
        CreateExplosion(PointX(point), PointY(point), p->drawnHeight, 715, self->Army, p->shooterUid, 101, 100, 0, 0);
      } else if (Item* decoy = ItemFromUid(p->shooterUid)) {
        decoy->Flags &= ~kItemInvisible;
        decoy->FullHealth = -2;
        decoy->Health = 20;
        decoy->X = PointX(point);
        decoy->Y = PointY(point);
        decoy->Altitude = self->Altitude;
        GridItemChanged(decoy);
      }
      return 4;
    }
    return 0;
  }
  if (t == 96 || t == 108 || t == 109) return 0;
  Item* shooter = ItemFromUid(p->shooterUid);
  Item* kept = nullptr;
  Item* chain[400];
  int n = 0;
  auto itemsAt = [&] {
    if (!walk) return GridItemsAtPoint(point, &MapWorldGrid);
    // A flame acts on each item it considers, which may change the others:
    // it gathers them all.
    walk->filter = t == 3 ? nullptr : ShotMayHit;
    gGathering = {self, shooter, t, self->Army};
    return GridAreaItemsAtPoint(walk, point, nullptr, nullptr, 0);
  };
  if (t != 100)
    for (Item* it = itemsAt(); it && n < 400; it = it->QueryNext) chain[n++] = it;
  auto consider = [&](Item* it) {
    if (it == shooter || it == self) return;
    if (!ProjectileCanHit(it, t, self->Army, self->Altitude, p)) return;
    if (t == 3) {
      ProjectileDamage(it, p, point);
      if (!IsTrooper(it) && !(it->Type == kItemTypeObject && ObjectPassThrough(it) != 0)) self->Speed = 20;
      return;
    }
    if (!kept || it->Y + it->Altitude >= kept->Y + kept->Altitude) kept = it;
  };
  for (int i = n - 1; i >= 0; --i) consider(chain[i]);
  // A shot of type 3 acts on what it considers (its damage may move or
  // remove items) and type 100 took no chain yet; for any other the point's
  // chain is still the one just taken.
  if (t == 3 || t == 100) {
    n = 0;
    for (Item* it = itemsAt(); it && n < 400; it = it->QueryNext) chain[n++] = it;
  }
  for (int i = 0; i < n; ++i)
    if (chain[i]->Flags & kItemTargetTop) consider(chain[i]);
  if (kept) {
    ProjectileDamage(kept, p, point);
    if (hit) *hit = kept;
    return 3;
  }
  const uint16_t tile = PosToTileIndex(point);
  if (self->Altitude > MapTileGroundHeight(tile)) return 0;
  if (IsSeaType(t)) return 0;
  if (t == 3) {
    self->Speed = 20;
    return 0;
  }
  return DeepWater(tile) ? 2 : 3;
}

namespace {

constexpr int kSonarBuoyImage = 637, kSonarBuoySounding = 638;

// The beacon the army's copter carries is set out where the shot landed.
void PlantBeacon(Projectile* p) {
  Copter* c = GetArmyCopter(p->item.Army);
  Item* beacon = c ? ItemFromUid(c->unit.SlotUids[kSlotBeacon]) : nullptr;
  if (!beacon) return;
  beacon->FullHealth = -2;
  ItemDeploy(beacon, PackPoint(p->item.X, p->item.Y), 0, 0, p->item.Altitude + 32, -1);
}

// Every trooper within the paint's reach wears green for a while.
void PaintTroopersGreen(Projectile* p) {
  const Item* self = &p->item;
  const int reach = p->info->value8;
  const uint32_t until = GameInfo.GameClockMs + static_cast<uint32_t>(std::max(0, p->info->value6));
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* it = WorldItemIndex.entries[i].item;
    Unit* u = IsTrooper(it) ? AsUnit(it) : nullptr;
    if (!u || OctDistance(it->X - self->X, it->Y - self->Y) > reach) continue;
    u->DisguiseColor = 0;
    SetItemPartsRemap(&it->Parts, ArmyRemap[0]);
    u->Disguised = static_cast<int32_t>(until);
  }
}

}  // namespace

void ProjectileImpact(Projectile* p, int result, Item* hit) {
  Item* self = &p->item;
  const int t = p->weaponType;
  const int x = self->X, y = self->Y, h = p->drawnHeight;
  const int army = self->Army;
  auto boom = [&](int type) { CreateImpactExplosion(x, y, h, type, army, p->shooterUid, t); };
  // A bullet striking an object bursts and sounds as that object does.
  int objectBlast = 0;
  if (const ObjectFields* struck = ObjectFieldsOf(hit); struck && FramesPerSecond > 14) {
    objectBlast = struck->explosionType;
    if (struck->soundRow && In(t, {1, 7, 8, 9, 10, 21, 29, 30, 72, 76, 112, 102, 113, 114}))
      PlaySfx(struck->soundRow, 1, 0, x, y);
  }
  bool ends = true;
  if (result == 2) {
    if (t == 92) {
      boom(189);
    } else if (t == 93) {
      // A buoy come down on the sea starts sounding and stays.
      DisplayElement* e = ItemElement(self);
      if (e && e->command == kSonarBuoyImage) {
        RadarAddSonarBuoy(self);
        AnimSetCommand(e, kSonarBuoySounding, 1, 100);
      }
      ends = false;
    } else if (t == 100) {
      PlantBeacon(p);
    } else {
      CreateExplosion(x, y, h, 144, 4, 0, 0, -1, 0, 0);
    }
  } else if (In(t, {1, 7, 8, 9, 10, 21, 29, 30, 72, 76, 112})) {
    boom(objectBlast ? objectBlast : 713);
  } else if (In(t, {102, 113, 114})) {
    boom(objectBlast ? objectBlast : 712);
  } else if (In(t, {2, 52, 58})) {
    boom(140);
  } else if (In(t, {4, 6, 77, 78})) {
    boom(148);
  } else if (t == 5) {
    boom(130);
  } else if (t == 47) {
    boom(715);
  } else if (In(t, {50, 57, 59})) {
    boom(189);
  } else if (t == 80 || t == 116) {
    boom(149);
  } else if (t == 82 || t == 92) {
    boom(139);
  } else if (t == 86) {
    boom(129);
  } else if (t == 97 || t == 107) {
    boom(150);
  } else if (t == 104) {
    boom(533);
  } else if (t == 106) {
    boom(716);
  } else if (t == 83) {
    for (int side : {64, -64}) {
      const int d = (p->heading + side) & 0xFF;
      CreateImpactExplosion(x + static_cast<int>(DirectionDX(d) * 32),
                            y + static_cast<int>(DirectionDYScaled(d) * 32), h, 140, army, p->shooterUid, t);
    }
  } else if (t == 87) {
    self->Speed = 0;
    self->VerticalSpeed = 0;
    p->landed = 1;
    if (DisplayElement* e = ItemElement(self)) AnimSetCommand(e, kFoodLandingImage, 1, 100);
    ends = false;
  } else if (t == 89) {
    SpreadMark(PosToTileIndex(PackPoint(x, y)), kMarkGummed, 5, true);
  } else if (t == 88) {
    boom(704);
    PaintTroopersGreen(p);
  } else if (t == 91) {
    if (!hit || hit->Army != army) {
      const int d = p->heading;
      Item* blast = CreateImpactExplosion(x + static_cast<int>(DirectionDX(d) * 30),
                                          y + static_cast<int>(DirectionDYScaled(d) * 30), h, 711, army, p->shooterUid,
                                          t);
      // Drawn behind what it holed.
      if (DisplayElement* image = blast ? ItemElement(blast) : nullptr) image->depth -= 6;
    }
  } else if (t == 100) {
    PlantBeacon(p);
  } else if (t == 108 || t == 109) {
    GoPlayMove(ItemFromUid(p->targetUid), t, p);
  }
  if (!ends) return;
  Item* target = ItemFromUid(p->targetUid);
  // The decoy has done its work: every machine lets it go.
  if (target && target != hit && WeaponTypeOf(target) == 85) ItemDamage(target, 10000, 3, self->Uid, 0, 1);
  self->State |= kStateGone;
}

namespace {

// The flame's burning and its place in its stream. 1 when it has burnt out.
int FlameTrail(Projectile* p) {
  Item* self = &p->item;
  const uint32_t now = GameInfo.GameClockMs;
  DisplayElement* image = ItemElement(self);
  if (image ? !EffectFrameByAge(image, p->heading) : now - p->launchTime >= kFlameBurnMs) return 1;
  Projectile* newer = AsProjectile(ItemFromUid(static_cast<uint32_t>(p->homingActive)));
  if (!newer || newer == p || (newer->item.State & kStateGone) || now - p->launchTime >= kFlameStreamMs) return 0;
  const Item* lead = &newer->item;
  if (OctDistance(lead->X - self->X, lead->Y - self->Y) <= kFlameStreamSlack) return 0;
  const int side = 2 + GameRand() % 6;
  const uint8_t d = static_cast<uint8_t>(lead->Facing + ((GameRand() & 1) ? side : -side));
  const int x = lead->X + static_cast<int>(DirectionDX(d) * kFlameStreamGap);
  const int y = lead->Y + static_cast<int>(DirectionDY(d) * kFlameStreamGap);
  if (!InsideMap(x, y)) return 0;
  self->X = static_cast<int16_t>(x);
  self->Y = static_cast<int16_t>(y);
  self->Tile = PosToTileIndex(PackPoint(x, y));
  self->Facing = p->heading = d;
  return 0;
}

// Smoke, sparks and glow left behind a shot, each kind on its own period
// kept in the item's time stamp.
void PuffTrail(Projectile* p) {
  Item* self = &p->item;
  const int t = p->weaponType;
  const uint32_t now = GameInfo.GameClockMs;
  if (MapPixelWidth() < 3 || MapPixelHeight() < 3) return;
  const int above = self->Altitude - MapTileGroundHeight(self->Tile);
  const int smoke = now % 5 > 2 ? 121 : 146;
  int type = 0;
  uint32_t period = 31;
  if (In(t, {4, 6, 77, 78, 80, 96, 97, 101, 116})) {
    type = smoke;
  } else if (t == 47) {
    type = 150;
  } else if ((t == 79 || t == 104) && above > 0) {
    type = 121;
  } else if (t == 106 && above >= 20) {
    type = smoke;
    period = 101;
  } else if (t == 108 || t == 109) {
    type = 125;
  }
  if (!type || now - self->Timer < period) return;
  self->Timer = now;
  const int x = std::clamp(self->X - static_cast<int>(DirectionDX(p->heading) * kTrailBehind), 1, MapPixelWidth() - 1);
  const int y = std::clamp(self->Y - static_cast<int>(DirectionDY(p->heading) * kTrailBehind), 1, MapPixelHeight() - 1);
  CreateExplosion(x, y, p->drawnHeight, type, 255, 0, 0, -1, 0, 0);
}

}  // namespace

void UpdateProjectile(Item* item) {
  Projectile* p = AsProjectile(item);
  if (!p || (item->State & kStateGone)) return;
  const float secs = GameInfo.FrameSeconds;
  if (secs <= 0.0f || GameInfo.GameClockMs == p->launchTime) return;
  const int t = p->weaponType;

  if (p->landed) {
    // Food lies until its landing image has played, then leaves a meal.
    if (ItemElement(item) && !KindImageStep(item)) return;
    CreateExplosion(item->X, item->Y, p->drawnHeight, 147, item->Army, p->shooterUid, t, 0, 0, 0);
    item->State |= kStateGone;
    if (Item* meal = SpawnObject(43, 909, PackPoint(item->X, item->Y))) {
      meal->Altitude = static_cast<int16_t>(MapTileGroundHeight(meal->Tile));
      GridItemChanged(meal);
      meal->Timer = static_cast<uint32_t>(p->info->value8);
    }
    return;
  }

  // Homing: steer toward a living target.
  if (In(t, {78, 80, 116}) && !p->homingActive) {
    Item* shooter = ItemFromUid(p->shooterUid);
    if (!shooter || OctDistance(item->X - shooter->X, item->Y - shooter->Y) >= 151) {
      p->homingActive = 1;
      Item* target = ItemFromUid(p->targetUid);
      if (t == 78 && !IsAirMine(target)) p->targetUid = 0;
      if (t == 78 && item->Army != LocalArmy && (GameRand() & 0xFF) == 1) p->targetUid = 0;
    }
  }
  if (WeaponTypeIsHoming(t) && ProjectileCheckState(p)) {
    Item* target = ItemFromUid(p->targetUid);
    if (!target || target->Health == 0) {
      target = SearchAhead(p);
      if (target) {
        if (Item* decoy = LaunchEcmDecoy(item, target)) target = decoy;
        p->targetUid = target->Uid;
      }
    }
    if (target && target->Health != 0 && !(IsCopter(target) && CopterChaffActive(target))) {
      const uint8_t want = DirectionBetween(PackPoint(item->X, item->Y), PackPoint(target->X, target->Y));
      const int maxTurn = std::max(1, static_cast<int>(p->info->value6 * secs));
      const int delta = std::clamp(DirectionDelta(p->heading, want), -maxTurn, maxTurn);
      p->heading = static_cast<uint8_t>(p->heading + delta);
      item->Facing = p->heading;
      if (delta) p->steered = 1;
      if (t != 91 && item->Speed > 0) {
        // Climb or dive to meet it.
        float time = static_cast<float>(TravelDistance(PackPoint(item->X, item->Y), PackPoint(target->X, target->Y))) /
                     static_cast<float>(item->Speed);
        if (time < 0.001f) time = 0.001f;
        const int aimAltitude = (target->Height + 1) / 2 + target->Altitude;
        const int aimHeight = target->Altitude - MapTileGroundHeight(target->Tile);
        p->flightTime = time;
        item->VerticalSpeed = static_cast<float>(aimAltitude - item->Altitude) / time;
        p->heightRate = static_cast<float>(aimHeight - p->drawnHeight) / time;
      }
    }
  }

  // Altitude step.
  const float before = item->Altitude + item->AltitudeRemainder;
  // A loaded record may carry any vertical speed: the altitude stays a
  // 16-bit value.
  float z = before + secs * item->VerticalSpeed;
  if (!std::isfinite(z)) z = static_cast<float>(item->Altitude);
  z = std::clamp(z, -32768.0f, 32767.0f);
  int dz = static_cast<int>(std::floor(z)) - item->Altitude;
  item->AltitudeRemainder = z - std::floor(z);
  const int groundHere = MapTileGroundHeight(item->Tile);
  if (t == 91) {
    // A torpedo runs on the surface.
    if (std::abs(item->Altitude + dz - groundHere) <= 10 || (item->Altitude >= 0 && item->Altitude + dz < 0)) {
      item->Altitude = static_cast<int16_t>(groundHere);
      dz = 0;
    }
  } else if (t == 106) {
    // A sub-missile rises slowly to the surface, breaks out toward its
    // target, then climbs away at its own speed.
    if (item->Speed < 10 && item->Altitude + dz >= groundHere && item->Altitude < groundHere + 1) {
      item->Altitude = static_cast<int16_t>(groundHere + 1);
      dz = 0;
      CreateExplosion(item->X, item->Y, 0, 129, 255, 0, 0, -1, 0, 0);
      item->Speed = 90;
      if (Item* target = ItemFromUid(p->targetUid)) {
        p->heading = DirectionBetween(PackPoint(item->X, item->Y), PackPoint(target->X, target->Y));
        item->Facing = p->heading;
        p->steered = 1;
      }
    }
    const int above = item->Altitude - groundHere;
    if (above >= 0 && above <= 30) item->VerticalSpeed = static_cast<float>(p->info->climb);
    if (above > 29) {
      item->VerticalSpeed = 40.0f;
      item->Speed = p->ownSpeed;
    }
  }
  if (p->ballistic) item->VerticalSpeed -= kGravity * secs;
  const int plannedHeight = static_cast<int>(secs * p->heightRate);

  int result = 0;
  Item* hit = nullptr;
  const int startAltitude = item->Altitude;
  const uint16_t startTile = item->Tile;
  if (p->ownSpeed != 0 && item->Speed != 0) {
    // Missiles fooled by chaff fly through their target; a flame burns what
    // it touches every 66 ms of its own clock.
    bool tests = true;
    if (t == 80 || t == 106 || t == 116) {
      Item* target = ItemFromUid(p->targetUid);
      if (target && IsCopter(target) && CopterChaffActive(target)) tests = false;
    }
    if (t == 3) {
      if (GameInfo.GameClockMs - item->Timer >= kFlameHitPeriodMs) item->Timer += kFlameHitPeriodMs;
      else tests = false;
    }
    // A lobbed shot aimed short covers its arc at a fraction of the speed.
    const float fraction = p->rangeScaled ? p->rangeFraction : 1.0f;
    const float distance = static_cast<float>(item->Speed) * secs * fraction;
    const int steps = std::max(1, static_cast<int>((distance + 2) * 0.33333334f));
    const float stepLength = distance / static_cast<float>(steps);
    const double ux = DirectionDX(p->heading), uy = DirectionDY(p->heading);
    float fx = item->X + item->XRemainder, fy = item->Y + item->YRemainder;
    bool walkedAll = true;
    // The steps' points lie along the line: the box of its ends, with room
    // for rounding (a point outside it is gathered the whole way).
    const int ex = static_cast<int>(std::floor(fx + ux * distance)), ey = static_cast<int>(std::floor(fy + uy * distance));
    // Only items within reach of the altitudes the steps pass through are
    // gathered.
    int32_t low = 0, high = 0;
    ProjectileReachBand(t, startAltitude, startAltitude + dz, &low, &high);
    GridAreaWalk walk;
    GridAreaWalkBegin(&walk, &MapWorldGrid,
                      Rect{std::min<int>(item->X, ex) - 2, std::min<int>(item->Y, ey) - 2,
                           std::max<int>(item->X, ex) + 2, std::max<int>(item->Y, ey) + 2},
                      low, high);
    for (int i = 0; i < steps && result == 0; ++i) {
      fx += static_cast<float>(ux * stepLength);
      fy += static_cast<float>(uy * stepLength);
      const int nx = static_cast<int>(std::floor(fx)), ny = static_cast<int>(std::floor(fy));
      if (!InsideMap(nx, ny)) {
        result = 1;
        walkedAll = false;
        break;
      }
      item->X = static_cast<int16_t>(nx);
      item->Y = static_cast<int16_t>(ny);
      item->Altitude = static_cast<int16_t>(startAltitude + dz * (i + 1) / steps);
      item->Tile = PosToTileIndex(PackPoint(nx, ny));
      p->travelled += static_cast<int>(stepLength + 0.5f);
      if (tests) result = ProjectileHitTest(p, PackPoint(nx, ny), &hit, &walk);
      if (result) {
        walkedAll = false;
        break;
      }
      if (t == 96) SprayTile(item->Tile);
      if (!IsSeaType(t) && MapTileGroundHeight(item->Tile) >= item->Altitude && !p->ballistic &&
          !WeaponTypeIsDroppedOrTorpedo(t)) {
        walkedAll = false;
        break;
      }
    }
    item->XRemainder = fx - std::floor(fx);
    item->YRemainder = fy - std::floor(fy);
    // A straight flight is placed from its launch point by the time flown,
    // so rounding in the steps never adds up. A walk cut short by a hit or
    // the ground stays where it stopped.
    if (t != 3 && !p->steered && !ProjectileCheckState(p)) {
      p->timeAlive += secs;
      if (walkedAll) {
        const int along = static_cast<int>(p->timeAlive * static_cast<float>(item->Speed) * fraction);
        const int x = p->startX + static_cast<int>(ux * along), y = p->startY + static_cast<int>(uy * along);
        if (InsideMap(x, y)) {
          item->X = static_cast<int16_t>(x);
          item->Y = static_cast<int16_t>(y);
          item->Tile = PosToTileIndex(PackPoint(x, y));
          item->XRemainder = item->YRemainder = 0.0f;
          p->travelled = along;
        }
      }
    }
  } else {
    item->Altitude = static_cast<int16_t>(item->Altitude + dz);
    result = ProjectileHitTest(p, PackPoint(item->X, item->Y), &hit);
    if (hit) item->Altitude = static_cast<int16_t>(ItemTopAltitude(hit));
  }
  if (hit) {
    if (item->Altitude < hit->Altitude) item->Altitude = static_cast<int16_t>(hit->Altitude - 1);
    if (item->Altitude > ItemTopAltitude(hit)) item->Altitude = static_cast<int16_t>(ItemTopAltitude(hit) + 1);
  }
  const int ground = MapTileGroundHeight(item->Tile);
  if (!result && ground >= item->Altitude) {
    if (IsSeaType(t) && WaterTile(item->Tile)) {
      if (startAltitude >= 1) {
        CreateExplosion(item->X, item->Y, 0, 144, 4, 0, 0, -1, 0, 0);
        if (t == 92) {
          // The charge sinks out of sight.
          if (DisplayElement* image = ItemElement(item)) DisplayElementHide(image);
          item->Altitude = 0;
          item->VerticalSpeed = -16;
          item->Speed = 0;
        }
      }
    } else {
      item->Altitude = static_cast<int16_t>(ground);
      item->VerticalSpeed = 0;
      p->heightRate = 0;
      result = DeepWater(item->Tile) ? 2 : 1;
    }
  }
  if (!result) {
    // A shot carried faster than its own speed (the shooter's speed added)
    // reaches that much farther.
    int range = p->range;
    if (t != 106 && p->ownSpeed > 0 && item->Speed > p->ownSpeed + 20)
      range = static_cast<int>(static_cast<int64_t>(range) * item->Speed / p->ownSpeed);
    const bool fliesOn =
        WeaponTypeIsLobbed(t) || WeaponTypeIsDroppedOrTorpedo(t) || p->travelled <= range || p->range <= 0;
    if (IsSeaType(t) && item->Altitude < ground - 50) {
      item->Speed = 0;
      item->VerticalSpeed = 0;
      item->Altitude = static_cast<int16_t>(ground);
      result = 2;
    } else if (!fliesOn) {
      result = 1;
    }
  }
  if (t == 91 && item->VerticalSpeed > 0 && item->Altitude > ground) item->Altitude = static_cast<int16_t>(ground);
  // A sea weapon coming ashore keeps low over the land. (Shots from the air
  // keep their line: lowering them would drop every shot fired from over
  // the sea at the shore.)
  if (IsSeaType(t) && WaterTile(startTile) && !WaterTile(item->Tile) && item->Altitude > ground + 24) {
    const int drop = item->Altitude - (ground + 24);
    item->Altitude = static_cast<int16_t>(ground + 24);
    p->startAlt = static_cast<int16_t>(p->startAlt - drop);
  }
  // Drawn height follows the altitude actually flown.
  if (p->rangeScaled) {
    p->drawnHeight = item->Altitude - GroundAt(p->startX, p->startY);
  } else if (dz != 0) {
    p->drawnHeight += plannedHeight * (item->Altitude - startAltitude) / dz;
  } else {
    p->drawnHeight += plannedHeight;
  }
  // A shot lying on the ground is drawn on it.
  if (!p->rangeScaled && !WeaponTypeIsDropped(t) && item->Altitude <= ground) p->drawnHeight = 0;
  if (p->drawnHeight < 0) p->drawnHeight = 0;
  if (t == 3) {
    if (FlameTrail(p) && !result) result = 1;
  } else {
    PuffTrail(p);
  }
  WorldGridRelink(item, &MapWorldGrid, 0);
  if (ItemElement(item)) {
    KindImagePlace(item, p->drawnHeight);
    KindImageStep(item);
  }
  if (result) ProjectileImpact(p, result, hit);
}

void DestroyProjectile(Item* item, int unlink) {
  Projectile* p = AsProjectile(item);
  if (!p) return;
  FreeItemParts(&item->Parts);
  DestroyItemObject(item, &MapWorldGrid, unlink);
  ItemIndexRemove(item);
  delete p;
}

namespace {

constexpr int kMaxRestoredSpeed = 100000;

// A shot in flight flies on after a load as it would have without the break.
// The file keeps only its place, speeds and distance flown: the rest of its
// flight is worked out from them. A straight shot is placed by the time it
// has flown, so that time is found again from the distance, frame by frame
// as the game adds it up (exact while the frame time stays the same).
void RestoreFlight(Projectile* p) {
  Item* item = &p->item;
  const int t = p->weaponType;
  const WeaponInfoRow* row = p->info;
  p->heading = item->Facing;
  p->ownSpeed = row->speed;
  if (t != 3 && !WeaponTypeIsDropped(t) && SlowGame()) p->ownSpeed /= 2;
  p->ballistic = WeaponTypeIsLobbed(t) && t != 104 ? 1 : 0;
  if (t == 104 && item->VerticalSpeed != 0.0f) p->ballistic = 1;
  p->range = static_cast<int16_t>(row->range);
  if (t == 96) {
    p->range = 200;
  } else if (const Item* shooter = ItemFromUid(p->shooterUid); shooter && row->range != 0) {
    p->range = static_cast<int16_t>(row->range + ((shooter->Altitude - MapTileGroundHeight(shooter->Tile)) >> 3));
  }
  p->launchTime = item->Timer;
  const float fraction = p->rangeScaled ? p->rangeFraction : 1.0f;
  const double ux = DirectionDX(p->heading), uy = DirectionDY(p->heading);
  const int along = p->travelled;
  p->startX = static_cast<int16_t>(item->X - static_cast<int>(ux * along));
  p->startY = static_cast<int16_t>(item->Y - static_cast<int>(uy * along));
  if (!InsideMap(p->startX, p->startY)) {
    p->startX = item->X;
    p->startY = item->Y;
  }
  // A speed or fraction no shot of the game's has (a damaged file) leaves the
  // shot where it is, falling.
  const float secs = GameInfo.FrameSeconds;
  if (std::abs(item->Speed) > kMaxRestoredSpeed || !(fraction >= 0.0f && fraction <= 16.0f) ||
      !std::isfinite(item->VerticalSpeed) || std::abs(item->VerticalSpeed) > kMaxRestoredSpeed)
    item->Speed = 0;
  // A missile that climbs away from the ground takes its speed again, so the
  // fraction and the pixel remainders must stay ones a shot can have.
  if (!(fraction >= 0.0f && fraction <= 16.0f)) p->rangeFraction = 0.0f;
  for (float* r : {&item->XRemainder, &item->YRemainder})
    if (!(std::abs(*r) < 1.0f)) *r = 0.0f;
  if (!std::isfinite(item->VerticalSpeed) || std::abs(item->VerticalSpeed) > kMaxRestoredSpeed)
    item->VerticalSpeed = 0.0f;
  const float pace = static_cast<float>(item->Speed) * fraction;
  long frames = -1;
  if (pace > 0.0f && along > 0 && along < (1 << 24)) {
    float flown = 0.0f;
    const double k = secs > 0.0f ? static_cast<double>(along) / (static_cast<double>(pace) * secs) : 0.0;
    const long whole = k < 100000.0 ? std::lround(k) : 0;
    for (long i = 0; i < whole; ++i) flown += secs;
    if (whole > 0 && static_cast<int>(flown * pace) == along) {
      frames = whole;
    } else {
      flown = (static_cast<float>(along) + 0.5f) / pace;
    }
    if (std::isfinite(flown) && flown < 1e6f) p->timeAlive = flown;
  }
  // Back along its climb or fall to where it left.
  const double z = static_cast<double>(item->Altitude) + (std::isfinite(item->AltitudeRemainder) ? item->AltitudeRemainder : 0.0f);
  const double flown = p->timeAlive;
  double risen = static_cast<double>(item->VerticalSpeed) * flown;
  if (p->ballistic) risen += kGravity * flown * (flown + (secs > 0.0f ? secs : 0.0f)) / 2.0;
  const double start = std::isfinite(z - risen) ? std::clamp(z - risen, -32768.0, 32767.0) : z;
  p->startAlt = static_cast<int16_t>(std::lround(start));
  const int launch = std::max(0, p->startAlt - GroundAt(p->startX, p->startY));
  p->launchHeight = static_cast<int16_t>(launch);
  p->launchHeight32 = launch;
  // The drawn height follows the altitude as over level ground; it is
  // worked out again frame by frame as the flight made it.
  const int ground = MapTileGroundHeight(item->Tile);
  if (!p->ballistic && !p->rangeScaled) p->heightRate = item->VerticalSpeed;
  if (p->rangeScaled) {
    p->drawnHeight = item->Altitude - GroundAt(p->startX, p->startY);
  } else if (frames >= 0) {
    const int step = static_cast<int>(secs * p->heightRate);
    p->drawnHeight = launch;
    for (long i = 0; i < frames; ++i) p->drawnHeight = std::max(0, p->drawnHeight + step);
  } else {
    p->drawnHeight = item->Altitude - ground;
  }
  if (p->drawnHeight < 0) p->drawnHeight = 0;
}

}  // namespace

int SaveProjectile(SaveStream* stream, Item* item) {
  Projectile* p = AsProjectile(item);
  if (!p) return 0;
  uint32_t fraction;
  std::memcpy(&fraction, &p->rangeFraction, 4);
  return WriteU32(stream, static_cast<uint32_t>(p->weaponType)) && WriteU32(stream, p->shooterUid) &&
         WriteU32(stream, static_cast<uint32_t>(p->rangeScaled)) && WriteU32(stream, fraction) &&
         WriteU32(stream, static_cast<uint32_t>(p->travelled));
}

Item* LoadProjectile(SaveStream* stream, const Item* header) {
  if (!header) return nullptr;
  uint32_t type, shooter, scaled, fraction, travelled;
  if (!ReadU32(stream, &type) || !ReadU32(stream, &shooter) || !ReadU32(stream, &scaled) ||
      !ReadU32(stream, &fraction) || !ReadU32(stream, &travelled))
    return nullptr;
  if (type >= static_cast<uint32_t>(kWeaponTypeCount)) return nullptr;
  float f;
  std::memcpy(&f, &fraction, 4);
  if (!std::isfinite(f)) return nullptr;
  Projectile* p = new Projectile{};
  Item* item = &p->item;
  if (!ItemInit(item, nullptr, kItemTypeProjectile, PackPoint(header->X, header->Y), Rect{-2, -2, 2, 2}, 0,
                header->Uid)) {
    delete p;
    return nullptr;
  }
  CopySavedHeader(item, header, kItemTypeProjectile);
  p->weaponType = static_cast<int32_t>(type);
  p->info = &WeaponInfo[type];
  p->shooterUid = shooter;
  p->rangeScaled = static_cast<int32_t>(scaled);
  p->rangeFraction = f;
  // Far past any map's length (a damaged file) the distance would overflow
  // the flight worked out from it; held there, the shot is as spent.
  p->travelled = Clamp(static_cast<int32_t>(travelled), -(1 << 24), 1 << 24);
  RestoreFlight(p);
  if (type == 3) {
    if (KindImagePlain(item, 0)) {
      ItemElement(item)->depth = 1000;
      EffectFrameByAge(ItemElement(item), item->Facing);
    }
  } else {
    const int image = LoadedImage(static_cast<int>(type));
    if (KindImageInit(item, &gMissileAnim, image, 0, true, image == 91 ? ArmyRemap[item->Army & 3] : nullptr))
      ItemElement(item)->depth = 1000;
  }
  return item;
}

void LoadMissileAnim() {
  FreeMissileAnim();
  AnimLoad("missile.ani", &gMissileAnim, nullptr, 0, 0);
}
void FreeMissileAnim() {
  if (AnimIsLoaded(&gMissileAnim)) AnimFree(&gMissileAnim);
}
