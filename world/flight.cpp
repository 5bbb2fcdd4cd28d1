/*
 * Turns the heading, speed and altitude wishes in a unit's FlightControl into a point to move to
 * and a vertical speed. FlyerMove projects the next point, FlyerCanMoveLine and FlyerCanEnter test
 * it against terrain and items, and the altitude they return becomes targetAltitude, which
 * FlyerAltitudeStep then climbs or sinks toward. Through that chain an altitude of 0 means the
 * unit may not be there. ProbeFeelers leaves its findings in the FlyerPart, where FeelerSide and
 * the retries of FlyerMove read them, so a probe has to come first for its flags to be current.
 * Callers still apply the returned point themselves; only FlyerUnstick sets a position here.
 */
#include "world/flight.h"

#include <algorithm>
#include <cmath>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/memory.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/object.h"
#include "world/position.h"

namespace {

constexpr int kFlightClosed = 255;
constexpr int kFeelerDirections = 256;
constexpr int kFeelerDistances = 8;
constexpr int kWinchExtending = 1;
constexpr int kWinchRetracting = 3;
constexpr int kMaxContactPoints = 40;
// With steps of 10 the retries reach 90 of the 256 directions in a circle, about 127 degrees to a
// side.
constexpr int kHeadingRetries = 9;
constexpr int kHeadingRetryStep = 10;
constexpr int kUnstickRings = 9;
constexpr int kUnstickStep = 18;
constexpr int kLookAhead = 18;
constexpr int kWalkStep = 16;

struct Offset {
  int16_t x, y;
};
// Ahead, left and right offsets per direction and distance.
Offset gFeelers[kFeelerDirections][kFeelerDistances][3];
// Set at the end of BuildFeelerTable; ProbeFeelers builds the table itself when it finds this
// still false.
bool gFeelersBuilt = false;

uint32_t PositionOf(const Item* item) { return PackPoint(item->X, item->Y); }
uint32_t Now() { return GameInfo.GameClockMs; }
int GroundAt(uint32_t point) { return GroundHeightAtTile(PosToTileIndex(point)); }
bool InVerticalRun(uint16_t tile) { return (MapTileTrig(tile) & kTrigVerticalRun) != 0; }
int Trunc(float v) { return static_cast<int>(std::trunc(v)); }

uint32_t Moved(uint32_t point, int dx, int dy) { return PackPoint(PointX(point) + dx, PointY(point) + dy); }

// Column 0 and row 0 already count as outside, as do the columns and rows at the map's width and
// height.
bool InsideMap(uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  return x > 0 && y > 0 && x < MapPixelWidth() && y < MapPixelHeight();
}

// The item hanging below a copter or a balloon, 0 none.
uint32_t CarriedUid(const Item* unit) {
  if (unit->Type == kItemTypeCopter) return CopterCarriedUid(unit);
  if (unit->Type == kItemTypeBalloon) return BalloonCarriedUid(unit);
  return 0;
}

// The bottom of what hangs below the unit, for the band of the item tests.
int LowestAltitude(const Item* unit, int altitude) {
  // The hook altitude belongs to the present altitude, so it is shifted to the tested one: a
  // copter at 100 with its hook at 60, tested at 130, reaches down to 90. While the winch
  // retracts, the load is left out of the band.
  if (unit->Type == kItemTypeCopter && CopterCarriedUid(unit) != 0 &&
      CopterWinchState(unit) != kWinchRetracting)
    return CopterHookAltitude(unit) + altitude - unit->Altitude;
  // A load of height 15 tested at 100 gives 65. A uid that no longer finds an item falls through
  // to the plain altitude.
  if (unit->Type == kItemTypeBalloon)
    if (const Item* load = ItemFromUid(BalloonCarriedUid(unit))) return altitude - (load->Height + 20);
  return altitude;
}

Rect HitBoxAt(const Item* unit, uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  return Rect{x + unit->HitBox[0], y + unit->HitBox[1], x + unit->HitBox[2], y + unit->HitBox[3]};
}

// FlyerCanEnter as the probes ask it: with the desired speed held at 0.
int CanEnterHeld(Item* unit, FlyerPart* flyer, uint32_t point) {
  // The probe borrows the live control record, so the speed must be put back before returning or
  // the unit would lose its wanted speed.
  const int32_t speed = flyer->control.desiredSpeed;
  flyer->control.desiredSpeed = 0;
  const int r = FlyerCanEnter(unit, flyer, point);
  flyer->control.desiredSpeed = speed;
  return r;
}

int MainLift(const Item* unit) {
  const DisplayElement* main = ItemElement(unit);
  return main ? main->lift : 0;
}

// The platform height the platform gives the unit at the test point: its top
// when the unit is on it, otherwise the old value (or 0 when that was this
// platform's top).
int PlatformOn(const Item* unit, const Item* platform, int testY, int old, bool above) {
  // The test row is shifted by the altitude difference: a unit at 50 over a platform at 20 is
  // tested 30 pixels further down. With above set, a unit exactly at the top does not count as on
  // it.
  const int top = platform->Altitude + platform->Height;
  const uint32_t test = PackPoint(unit->X, testY + unit->Altitude - platform->Altitude);
  if (HitTestItem(platform, test) && (!above || unit->Altitude > top)) return top;
  return old == top ? 0 : old;
}

}  // namespace

bool TileClosedToFlyers(uint16_t tile) {
  // A factor of 0 would divide by zero; it stands for no scaling.
  const int factor = MapFlightHeightFactor() > 0 ? MapFlightHeightFactor() : 1;
  // The division drops the remainder, so with a factor of 2 both 510 and 511 are closed.
  return MapTileFlightHeight(tile) / factor == kFlightClosed;
}

void FlyerAltitudeStep(Item* unit, FlyerPart* flyer) {
  // Health of exactly 0 leaves the vertical speed untouched, while negative health goes on and
  // sinks at 500 instead of the climb rate.
  if (unit->Health == 0) return;
  const int target = flyer->control.targetAltitude;
  if (unit->Altitude < target) unit->VerticalSpeed = flyer->climbRate;
  else if (unit->Altitude > target) unit->VerticalSpeed = unit->Health < 0 ? -500.0f : -flyer->climbRate;
  // At the target neither branch above sets a speed, so this clears the one left from an earlier
  // call.
  if ((unit->VerticalSpeed > 0 && unit->Altitude >= target) ||
      (unit->VerticalSpeed < 0 && target >= unit->Altitude)) {
    ItemSetAltitude(unit, target);
    unit->VerticalSpeed = 0;
  }
}

// Works in stages: find the tile that counts, derive a height from flight heights or ground, then
// raise it for a hanging load. It is not a pure query, since it can clear a copter's carried uid.
int TerrainClearance(Item* unit, FlyerPart* flyer, uint32_t point) {
  uint16_t t = PosToTileIndex(point);
  if (TileClosedToFlyers(t)) return 0;
  if (InVerticalRun(t)) {
    // A run of heights drawn as a wall: the height that counts is the one
    // past it, seen from the unit. The walk stops at the map's edge.
    const int step = PointY(point) < unit->Y ? -kTileSize : kTileSize;
    int y = PointY(point);
    // From here on t is the first tile past the run and replaces the asked tile in the height
    // lookups below; the platform lookup still uses the point itself.
    while (InVerticalRun(t)) {
      y += step;
      if (y < 0 || y >= MapPixelHeight()) return 0;
      t = PosToTileIndex(PackPoint(PointX(point), y));
    }
    if (TileClosedToFlyers(t)) return 0;
  }
  int k = flyer->clearance;
  // A creature whose feedingUntil still lies ahead of the game clock keeps a margin of 5 in place
  // of its clearance.
  if (const Creature* c = AsCreature(unit); c && Now() < c->feedingUntil) k = 5;

  const uint16_t own = unit->Tile;
  const bool ownCounts = !InVerticalRun(own);
  const int groundT = GroundHeightAtTile(t);
  const int groundOwn = GroundHeightAtTile(own);
  int r;
  // The map's flight height is the base, without the clearance. A higher platform replaces it, and
  // without a platform so does ground that reaches it: flight height 60, ground 70 and clearance
  // 20 give 90.
  if (flyer->flightHeights) {
    r = MapTileFlightHeight(t);
    if (unit->Type == kItemTypeCopter) r += CopterAltitudeOffset(unit);
    if (ownCounts && MapTileFlightHeight(own) > r) r = MapTileFlightHeight(own);
    if (flyer->platformHeight > r) r = flyer->platformHeight + k;
    else if (flyer->platformHeight == 0 && groundT >= r) r = std::max(groundT, groundOwn) + k;
  } else {
    int b = 0;
    if (unit->Type == kItemTypeCopter) {
      const Item* platform = PlatformAt(point, unit->Altitude, ItemFromUid(CopterCarriedUid(unit)));
      // Only the part of the platform's top that rises above its own ground is added, because the
      // ground height goes in separately below.
      if (platform && platform->Altitude <= unit->Altitude)
        b = platform->Height + platform->Altitude - GroundHeightAtTile(platform->Tile);
    }
    // The higher of the two tiles counts, so a unit leaving high ground does not sink before it is
    // off it: ground 40 here, 10 ahead and clearance 20 give 60. A unit standing in a vertical run
    // uses only the tile ahead.
    const int g = ownCounts && groundOwn > groundT ? groundOwn : groundT;
    r = g + k + b;
  }

  if (unit->Type == kItemTypeCopter && CopterCarriedUid(unit) != 0) {
    int bottom;
    if (const Item* load = ItemFromUid(CopterCarriedUid(unit))) {
      if (load->Type == kItemTypeWeapon) bottom = unit->Altitude - 10;
      else if (load->Height == -20) bottom = unit->Altitude + 20;
      else bottom = unit->Altitude - load->Height - 20;
    } else {
      // The load is gone, so the stale uid is dropped and later calls see an empty winch.
      CopterSetCarriedUid(unit, 0);
      bottom = unit->Altitude;
    }
    // A load bottom within 10 of the ground calls for a strong climb: bottom 45 over ground 40
    // turns a height of 60 into 110.
    if (bottom - 10 <= groundT) r = 2 * r - 10;
  }
  if (unit->Type == kItemTypeBalloon) {
    const uint32_t uid = BalloonCarriedUid(unit);
    if (uid == 0) return r;
    int bottom = unit->Altitude;
    if (const Item* load = ItemFromUid(uid))
      if (load->Type != kItemTypeWeapon) bottom -= load->Height;
    // The load needs 30 of room above the ground, and what is lacking is added to the height. A
    // balloon at 100 with a load of height 50 over ground 40 has a bottom of 50, so e is -20 and
    // the height rises by 20.
    const int e = bottom - 20 - groundT - 10;
    if (e < 0) r -= e;
  }
  // For an army that is not local the present altitude replaces the computed one, while a closed
  // point still gives 0. A balloon without a load has returned before this.
  if (r != 0 && !ArmyIsLocal(unit->Army)) return unit->Altitude;
  return r;
}

// Looks for a platform twice: at the position moved up by the main element's lift, then, if that
// gives no height, at the position itself. The first look wants the unit strictly above the top,
// the second does not. Platforms based above the unit are ignored both times.
void UpdatePlatformHeight(Item* unit, FlyerPart* flyer) {
  const int old = flyer->platformHeight;
  const Item* carried = unit->Type == kItemTypeCopter ? ItemFromUid(CopterCarriedUid(unit)) : nullptr;
  const int qy = unit->Y - MainLift(unit);
  int height = old;
  const Item* platform = PlatformAt(PackPoint(unit->X, qy), unit->Altitude, carried);
  if (platform && platform->Altitude <= unit->Altitude) height = PlatformOn(unit, platform, qy, height, true);
  else height = 0;
  if (height == 0) {
    const Item* under = PlatformAt(PositionOf(unit), unit->Altitude, carried);
    if (under && under->Altitude <= unit->Altitude) height = PlatformOn(unit, under, qy, height, false);
  }
  flyer->platformHeight = static_cast<int16_t>(height);
  // The element heights are refreshed only when the platform height changed.
  if (height != old) ItemSetElementHeights(unit);
}

// For each direction the three points lie abreast: one ahead at 32 to 144 pixels, the others 24 to
// either side of it. A quarter turn is 64 directions, and the mask wraps the sum, so direction 200
// has its left at 8.
void BuildFeelerTable() {
  for (int d = 0; d < kFeelerDirections; ++d) {
    const float ax = DirectionDX(d), ay = DirectionDY(d);
    const float lx = DirectionDX((d + 64) & 255), ly = DirectionDY((d + 64) & 255);
    const float rx = DirectionDX((d - 64) & 255), ry = DirectionDY((d - 64) & 255);
    for (int k = 0; k < kFeelerDistances; ++k) {
      const float dist = static_cast<float>(32 + 16 * k);
      const int x = Trunc(dist * ax), y = Trunc(dist * ay);
      Offset* o = gFeelers[d][k];
      o[0] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      o[1] = {static_cast<int16_t>(x + Trunc(24 * lx)), static_cast<int16_t>(y + Trunc(24 * ly))};
      o[2] = {static_cast<int16_t>(x + Trunc(24 * rx)), static_cast<int16_t>(y + Trunc(24 * ry))};
    }
  }
  gFeelersBuilt = true;
}

void ProbeFeelers(Item* unit, FlyerPart* flyer) {
  if (unit->Health == 0) return;
  if (!gFeelersBuilt) BuildFeelerTable();
  // Faster or wider units look further ahead. Speed 40 with a narrow hit box gives index 2, which
  // is 64 pixels; the clamp at 3 ends the reach at 80.
  const int k = std::clamp(std::max(unit->Speed / 16, unit->HitBox[2] / 16), 0, 3);
  const Offset* o = gFeelers[flyer->travelHeading][k];
  const uint32_t at = PositionOf(unit);
  flyer->feelerAhead = Moved(at, o[0].x, o[0].y);
  flyer->feelerLeft = Moved(at, o[1].x, o[1].y);
  flyer->feelerRight = Moved(at, o[2].x, o[2].y);
  flyer->feelerFlags = 0;
  flyer->feelerStop = 0;
  // Creatures of the unit's own kind are left to the creature's spacing.
  if (FeelerBlocked(unit, flyer, flyer->feelerLeft, 1)) flyer->feelerFlags |= kFeelerLeft;
  const Unit* u = AsUnit(unit);
  // A unit with a stuck count is treated as blocked ahead without testing the point, which makes
  // FeelerSide turn it.
  if ((u && u->StuckCount != 0) || FeelerBlocked(unit, flyer, flyer->feelerAhead, 1)) {
    flyer->feelerFlags |= kFeelerAhead;
    flyer->feelerStop = 1.0f;
  }
  if (FeelerBlocked(unit, flyer, flyer->feelerRight, 1)) flyer->feelerFlags |= kFeelerRight;
  // Runs only when all three feelers are clear, so it must come after the last flag is set.
  if (unit->Type == kItemTypeCreature && flyer->feelerFlags == 0) CreaturePickResponse(unit);
}

// Airborne units ask the full entry test, where sameKind plays no part. Others are stopped by the
// move layer, when the map has one, or by an item at a contact point.
int FeelerBlocked(Item* unit, FlyerPart* flyer, uint32_t point, int sameKind) {
  if (UnitIsAirborne(unit)) return CanEnterHeld(unit, flyer, point) == 0;
  const uint16_t tile = PosToTileIndex(point);
  if (MapState.Layers.Move && MapState.Layers.Move[tile] > kMoveBlocked - 1) return 1;
  // Any one blocker at any contact point answers.
  struct Asked {
    const Item* unit;
    int sameKind;
  } const asked{unit, sameKind};
  // The test captures nothing and gets the unit and the flag through the context pointer; asked
  // lives on the stack for as long as the grid calls run.
  const ItemTest blocks = [](const Item* item, const void* context) {
    const Asked& a = *static_cast<const Asked*>(context);
    if (item == a.unit || item->Type == kItemTypeWeapon) return false;
    return !(a.sameKind && item->Type == kItemTypeCreature && UnitSubtype(item) == UnitSubtype(a.unit));
  };
  uint32_t points[kMaxContactPoints];
  const int count = CreatureContactPoints(unit, point, points, kMaxContactPoints);
  // The band is wide enough to take in practically any altitude, so height does not decide here as
  // it does in ItemsBlockMove. With no contact points nothing blocks.
  for (int i = 0; i < count; ++i)
    if (GridAnyAtPointBand(points[i], &MapWorldGrid, unit, -0x40000000, 0x40000000, blocks, &asked)) return 1;
  return 0;
}

// Starts from the facing and turns it by 8 of 256 directions only when the way ahead is blocked.
// Blocked sides alone keep the facing, and one blocked side, or none, is remembered for later
// calls.
int FeelerSide(Item* unit, FlyerPart* flyer) {
  const int f = unit->Facing;
  int heading = f;
  switch (flyer->feelerFlags & 7) {
    case 0:
    case kFeelerLeft:
    case kFeelerRight:
      flyer->feelerSide = flyer->feelerFlags & 7;
      break;
    case kFeelerLeft | kFeelerRight:
      break;
    case kFeelerAhead:
    case kFeelerAhead | kFeelerLeft | kFeelerRight:
      // Neither side is the better one here, so the remembered side decides and stays unchanged.
      // Repeated probes then keep turning the same way instead of swinging to and fro; with
      // nothing remembered the turn is +8.
      heading = flyer->feelerSide == 1 ? f - 8 : f + 8;
      break;
    case kFeelerAhead | kFeelerLeft:
      flyer->feelerSide = 1;
      heading = f - 8;
      break;
    case kFeelerAhead | kFeelerRight:
      flyer->feelerSide = 2;
      heading = f + 8;
      break;
  }
  // Wraps the turn: facing 4 less 8 becomes 252.
  return heading & 255;
}

namespace {
// A copter lowering its winch holds its place whatever lies there.
bool WinchHoldsPlace(const Item* unit, uint32_t point) {
  // Holds only for the exact present position; any other point is tested as usual.
  return point == PositionOf(unit) && unit->Type == kItemTypeCopter && CopterWinchState(unit) == kWinchExtending;
}

bool BlocksFlyer(const Item* item, const void* carried) {
  return item->Uid != *static_cast<const uint32_t*>(carried) && item->Type != kItemTypeWeapon;
}

// ItemsBlockMove at two altitudes, for a unit other than a creature: bit 0
// for the first, bit 1 for the second.
int ItemsBlockMoveAtBoth(Item* unit, uint32_t point, int first, int second) {
  if (WinchHoldsPlace(unit, point)) return 0;
  const uint32_t carried = CarriedUid(unit);
  const int32_t bands[2][2] = {{LowestAltitude(unit, first), first + unit->Height},
                               {LowestAltitude(unit, second), second + unit->Height}};
  // Each band runs from the lowest hanging point to the unit's top at that altitude. A result of 0
  // means both altitudes are free, 3 that neither is.
  return GridAnyRectHeights(HitBoxAt(unit, point), &MapWorldGrid, bands, unit, BlocksFlyer, &carried);
}
}  // namespace

int ItemsBlockMove(Item* unit, FlyerPart* flyer, uint32_t point, int altitude) {
  (void)flyer;
  if (WinchHoldsPlace(unit, point)) return 0;
  // Any one blocker answers: the walks stop at the first and build no chain.
  const uint32_t carried = CarriedUid(unit);
  // Creatures are tested at their contact points and without a hanging load; other units use the
  // whole hit box and a band that reaches down to the load.
  if (unit->Type == kItemTypeCreature) {
    uint32_t points[kMaxContactPoints];
    const int count = CreatureContactPoints(unit, point, points, kMaxContactPoints);
    for (int i = 0; i < count; ++i)
      if (GridAnyAtPointBand(points[i], &MapWorldGrid, unit, altitude, altitude + unit->Height, BlocksFlyer, &carried))
        return 1;
    return 0;
  }
  return GridAnyRectHeight(HitBoxAt(unit, point), &MapWorldGrid, LowestAltitude(unit, altitude),
                           altitude + unit->Height, unit, BlocksFlyer, &carried)
             ? 1
             : 0;
}

// The tests run from terrain to items, and the first refusal ends them. The result may be the
// present altitude instead of the needed one, when items block only the latter.
int FlyerCanEnter(Item* unit, FlyerPart* flyer, uint32_t point) {
  if (!unit || !flyer) return 0;
  if (!InsideMap(point) || TileClosedToFlyers(PosToTileIndex(point))) return 0;
  const int r = TerrainClearance(unit, flyer, point);
  // 0 is a closed tile past a vertical run: nothing may fly there. A top
  // altitude of 0 sets no limit (copters never set one).
  if (r == 0) return 0;
  if (flyer->topAltitude > 0 && r > flyer->topAltitude) return 0;

  // Only steps that lead further out of the play area are refused, so a copter already outside can
  // return: with the left edge at 100 and the copter at 90, x 95 passes and x 85 does not. The
  // vertical edges are compared with y less the main element's lift.
  if (unit->Army == LocalArmy && IsPlayerCopter(unit)) {
    const Rect& area = MapPlayArea();
    const int x = PointX(point), y = PointY(point);
    if ((x < area.left && x < unit->X) || (x > area.right && x > unit->X)) return 0;
    const int e = MainLift(unit);
    if ((y - e > area.bottom && y > unit->Y) || (y - e < area.top && y < unit->Y)) return 0;
  }

  // During the pause items are skipped, but the terrain and play area tests above have already
  // applied.
  if (Now() < flyer->blockingPause) return r;
  // With equal altitudes one item test is enough. Creatures come this way too because the combined
  // walk below tests a hit box, not contact points.
  if (unit->Altitude == r || unit->Type == kItemTypeCreature) {
    if (!ItemsBlockMove(unit, flyer, point, r)) return r;
    if (unit->Altitude != r && !ItemsBlockMove(unit, flyer, point, unit->Altitude)) return unit->Altitude;
    return 0;
  }
  // Both altitudes in one walk: the first is blocked more often than not.
  const int blocked = ItemsBlockMoveAtBoth(unit, point, r, unit->Altitude);
  // Needing 120 while at 80, a result of 1 keeps the unit at 80, 2 sends it to 120 and 3 refuses
  // the point.
  if (!(blocked & 1)) return r;
  if (!(blocked & 2)) return unit->Altitude;
  return 0;
}

int FlyerCanMoveLine(Item* unit, FlyerPart* flyer, uint32_t* point, int check) {
  const int r = FlyerCanEnter(unit, flyer, *point);
  if (r == 0) return 0;
  // The caller's point is changed here and stays changed even if the walk below fails, so a caller
  // that needs the original must keep a copy. The altitude in r is that of the point before the
  // shift.
  if (check) *point = Moved(*point, 0, ItemGroundStep(unit, *point, 0));
  const uint32_t p = *point;
  const int dx = std::abs(PointX(p) - unit->X), dy = std::abs(PointY(p) - unit->Y);
  // A step of at most 16 pixels on both axes has nothing in between to test. Moves along a single
  // axis return just below, before the walk.
  if (Now() < flyer->blockingPause || !check || (dx <= kWalkStep && dy <= kWalkStep)) return r;
  if (dx == 0 || dy == 0) return r;
  const uint32_t from = PositionOf(unit);
  const int d = DirectionBetween(from, p);
  const float fx = DirectionDX(d), fy = DirectionDYScaled(d);
  // Both offsets grow toward p, one of them by at least 0.7 a pixel a pixel,
  // so the walk ends within 2 x (dx + dy) / 16 steps; the bound only guards.
  int previousY = 0;
  // Points are tested until one axis is covered, so the last may lie beyond the target: with dx 40
  // and fx 0.8 the x offsets are 12, 25, 38 and 51, unless dy is covered first.
  for (int l = kWalkStep; l <= 4 * (dx + dy) + kWalkStep; l += kWalkStep) {
    if (l > kWalkStep && std::abs(previousY) >= dy) break;
    const int ox = Trunc(static_cast<float>(l) * fx), oy = Trunc(static_cast<float>(l) * fy);
    if (FlyerCanEnter(unit, flyer, Moved(from, ox, oy)) == 0) return 0;
    if (std::abs(ox) >= dx) break;
    previousY = oy;
  }
  return r;
}

void FlyerCollide(Item* unit, FlyerPart* flyer, uint32_t* out, uint32_t point, int altitude) {
  // The unit is stopped even when it deals no ram damage. Force and the position remainders are
  // cleared as well, so no leftover motion carries it on.
  flyer->control.desiredSpeed = 0;
  flyer->control.targetAltitude = unit->Altitude;
  ForceClearAccum(unit);
  unit->XRemainder = unit->YRemainder = 0;
  *out = PositionOf(unit);
  if (flyer->ramDamage == 0) return;
  int low = unit->Altitude;
  if (unit->Type == kItemTypeCopter && CopterCarriedUid(unit) != 0) low = CopterHookAltitude(unit);
  // The query covers the blocked point at both the present and the wanted altitude, down to the
  // hook of a loaded copter.
  Item* chain = GridQueryRectHeight(HitBoxAt(unit, point), &MapWorldGrid, std::min(altitude, low),
                                    std::max(altitude, unit->Altitude + unit->Height), unit);
  // Damage may run queries of its own: take the result out of the chain first.
  Item* hit[kMaxQueryArray];
  const int count = QueryToArray(chain, hit);
  const uint32_t carried = CarriedUid(unit);
  for (int i = 0; i < count; ++i) {
    Item* item = hit[i];
    // Items of the unit's own army, weapons and its own load are spared.
    if (item->Army == unit->Army || item->Type == kItemTypeWeapon || item->Uid == carried) continue;
    ItemDamage(item, flyer->ramDamage, 4, unit->Uid, 0, 0);
    // Two copters hurt each other: the rammer takes its own ram damage, with the rammed copter's
    // uid passed as the source.
    if (unit->Type == kItemTypeCopter && item->Type == kItemTypeCopter)
      ItemDamage(unit, flyer->ramDamage, 4, item->Uid, 0, 0);
  }
}

int FlyerMove(Item* unit, FlyerPart* flyer, uint32_t* out) {
  FlightControl& control = flyer->control;
  ItemStepTarget(unit, control.desiredHeading, 0, control.desiredSpeed, 0, 0, out);
  // FlyerCanMoveLine shifts the point it is given, so the plain target is kept for the collision
  // and for the retries.
  const uint32_t first = *out;
  if (!InsideMap(first)) {
    // Beyond the map edge no other heading is tried.
    FlyerCollide(unit, flyer, out, first, TerrainClearance(unit, flyer, first));
    return 0;
  }
  if (GameInfo.FrameStepMs == 0) return unit->Altitude;

  int h = FlyerCanMoveLine(unit, flyer, out, 1);
  // A short step stays on the present tile and would not see rising ground, so a point 18 pixels
  // on is asked too and the higher altitude wins: 60 here and 90 ahead give 90. A blocked point
  // ahead gives 0 and changes nothing.
  if (h != 0 && PosToTileIndex(*out) == unit->Tile) {
    const int heading = control.desiredHeading;
    const uint32_t ahead = Moved(*out, Trunc(kLookAhead * DirectionDX(heading)), Trunc(kLookAhead * DirectionDY(heading)));
    h = std::max(h, FlyerCanEnter(unit, flyer, ahead));
  }
  if (h == 0) {
    // Other headings: the way it travels now, then turning away from the
    // blocked feeler in steps of 10.
    int headings[1 + 2 * kHeadingRetries];
    int count = 0;
    if (flyer->travelHeading != control.desiredHeading) headings[count++] = flyer->travelHeading;
    // A blocked right feeler turns toward higher headings, which is left, and a blocked left
    // feeler the other way. With neither flag set only the travel heading is left to try.
    if (flyer->feelerFlags & kFeelerRight)
      for (int i = 1; i <= kHeadingRetries; ++i) headings[count++] = control.desiredHeading + kHeadingRetryStep * i;
    if (flyer->feelerFlags & kFeelerLeft)
      for (int i = 1; i <= kHeadingRetries; ++i) headings[count++] = control.desiredHeading - kHeadingRetryStep * i;
    uint32_t tried = first;
    for (int i = 0; i < count && h == 0; ++i) {
      // Sums may leave the 0 to 255 range: 250 + 10 wraps to 4.
      const int heading = headings[i] & 255;
      ItemStepTarget(unit, heading, 0, control.desiredSpeed, 0, 0, &tried);
      uint32_t q = tried;
      h = FlyerCanMoveLine(unit, flyer, &q, 1);
      if (h != 0) {
        // The heading that worked replaces the wanted one in the control record, so the detour
        // outlasts this call until something sets the heading again.
        control.desiredHeading = static_cast<uint8_t>(heading);
        *out = q;
      }
    }
    if (h == 0) {
      // Ramming happens at the first target, but the altitude comes from the last heading tried.
      FlyerCollide(unit, flyer, out, first, TerrainClearance(unit, flyer, tried));
      return 0;
    }
  }

  int bottom = unit->Altitude;
  if (unit->Type == kItemTypeCopter && CopterCarriedUid(unit) != 0) bottom = CopterHookAltitude(unit);
  else if (unit->Type == kItemTypeBalloon && BalloonCarriedUid(unit) != 0) bottom = BalloonCarryClearance(unit);
  // A platform under the unit stands in for the ground of its own tile; the ground at the target
  // point can only raise the floor.
  int floor = flyer->platformHeight != 0 ? flyer->platformHeight : GroundHeightAtTile(unit->Tile);
  floor = std::max(floor, GroundAt(*out));
  // Too low to move on: the unit stays in place and first climbs to 10 above the floor, so a floor
  // of 40 sets a target of 50. This is not a collision, and the call still returns 1.
  if (bottom <= floor) {
    *out = PositionOf(unit);
    control.desiredSpeed = 0;
    ForceClearAccum(unit);
    unit->XRemainder = unit->YRemainder = 0;
    h = floor + 10;
  }
  control.targetAltitude = static_cast<int16_t>(h);
  return 1;
}

int FlyerUnstick(Item* unit, FlyerPart* flyer) {
  const uint32_t at = PositionOf(unit);
  int r = CanEnterHeld(unit, flyer, at);
  if (r != 0) return r;
  DebugPrint("Warning- copter stuck, trying to fix\n");
  // The rings go outward from 18 to 162 pixels with four directions each, so the closest free
  // point on those lines is taken. A unit already free has returned above without being moved.
  for (int ring = 1; ring <= kUnstickRings; ++ring) {
    const float dist = static_cast<float>(kUnstickStep * ring);
    for (int d = 0; d < 256; d += 64) {
      const uint32_t q = Moved(at, Trunc(dist * DirectionDX(d)), Trunc(dist * DirectionDY(d)));
      r = CanEnterHeld(unit, flyer, q);
      if (r != 0) {
        // Only the position is set; the altitude found goes back to the caller. If all 36 points
        // fail, the unit stays where it was.
        ItemSetPosition(unit, q);
        return r;
      }
    }
  }
  return 0;
}

// A cross product whose sign gives the side and which is 0 when the points line up. For p (0,0), q
// (40,0) and s (0,40) it is -100. Dividing by 4 keeps the products small but merges points that
// share a 4-pixel cell.
int PosCross(uint32_t p, uint32_t q, uint32_t s) {
  const int px = PointX(p) / 4, py = PointY(p) / 4;
  return (PointY(q) / 4 - py) * (PointX(s) / 4 - px) - (PointY(s) / 4 - py) * (PointX(q) / 4 - px);
}
