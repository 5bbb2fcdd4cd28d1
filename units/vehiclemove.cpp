// A vehicle's frame: received state, who drives, and the move itself with
// its turn delay, speed limits, fixed headings, footprint test, crushing,
// gun, passengers and engine sounds; obstacle avoidance by manoeuvres.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/timer.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/trooper.h"
#include "units/goodies.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/vehiclemsg.h"
#include "units/weapon.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/itemparts.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"
#include "world/objdefs.h"
#include "world/wobject.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {
constexpr int kTank = 1;
constexpr int kLightHover = 5;
constexpr int kSubmarine = 9;
constexpr int kArbalest = 13;
constexpr int kRepairCategory = 33;
enum { kSoundCrash = 0, kSoundDrive = 1, kSoundIdle = 2, kSoundStart = 3, kSoundDeath = 4 };

uint32_t Clock() { return GameInfo.GameClockMs; }
bool NetGame() { return GameInfo.NetworkMode != 0; }
uint32_t At(const Item* item) { return PackPoint(item->X, item->Y); }
Item* Self(Vehicle* v) { return &v->unit.item; }
bool Watercraft(Vehicle* v) { return VehicleIsWatercraft(Self(v)) != 0; }

bool InSelection(const Item* item) {
  int count = 0;
  const uint32_t* uids = SelectionGet(&count);
  for (int i = 0; i < count; ++i)
    if (uids[i] == item->Uid) return true;
  return false;
}

void PlayRow(Vehicle* v, int which, int flags) {
  if (v->VehicleType < 0 || v->VehicleType >= kVehicleTypeCount) return;
  const int row = VehicleTypes[v->VehicleType].sounds[which];
  if (row >= 0) PlaySfx(row, flags, 0, v->unit.item.X, v->unit.item.Y);
}

// The image direction an element shows for a facing.
int ImageDirection(const DisplayElement* element, int facing) {
  // The circle has 256 steps. With 16 images, facing 100 shows image 6 and each image spans 16
  // steps; an element without a sequence counts as 16 images. The mask lets callers pass sums
  // below 0 or above 255.
  const int dirs = element && element->sequence && element->sequence->dirCount > 0 ? element->sequence->dirCount : 16;
  return (facing & 255) * dirs / 256;
}

bool TileFixed(int tile) {
  const uint8_t* marks = MapState.Layers.Marks;
  return marks && tile >= 0 && tile < MapState.Layers.TileCount && (marks[tile] & kMarkFixedHeading);
}

bool ItemAtOtherAltitude(const Vehicle* v, const Item* item) {
  return item->Altitude != v->unit.item.Altitude;
}

// Vehicles and creatures block only when the point tested lies nearer to them
// than the vehicle does, so two vehicles can always back away from each other.
int BlocksWhenApproached(Vehicle* v, Item* item, uint32_t origin) {
  if (!v) return 0;
  // With another vehicle 100 away, a step that ends 90 from it is blocked with 15, while one that
  // ends at 100 or more is free.
  return PointDistance(origin, At(item)) < PointDistance(At(Self(v)), At(item)) ? 15 : 0;
}

int MoveCost(uint32_t point) {
  const int8_t* move = MapState.Layers.Move;
  const uint16_t tile = PosToTileIndex(point);
  return move && tile < MapState.Layers.TileCount ? move[tile] : 15;
}

bool OnMap(uint32_t point) {
  const int x = PointX(point), y = PointY(point);
  return x >= 0 && y >= 0 && x < MapState.Header.PixelWidth && y < MapState.Header.PixelHeight;
}

void ApplyReceived(Vehicle* v) {
  Item* self = Self(v);
  VehicleControl& c = v->Control;
  const uint32_t flags = v->ReceivedFlags;
  if (flags & kVehRecPosition) {
    const uint32_t point = PackPoint(v->SentX, v->SentY);
    if (OnMap(point)) ItemSetPosition(self, point);
    // The control is packed into one byte: the action in bits 0 to 2, Slowing in bit 5, Turning in
    // bit 6 and Reverse in bit 7. So 0xC4 means drive, in reverse, with the limit halved once.
    const int control = v->SentControl;
    c.Action = control & 7;
    c.Reverse = (control >> 7) & 1;
    c.Turning = (control >> 6) & 1;
    c.Slowing = (control >> 5) & 1;
  }
  if (flags & kVehRecFacings) {
    self->Facing = static_cast<uint8_t>(v->SentFacing);
    v->unit.AimFacing = static_cast<uint8_t>(v->SentGunFacing);
  }
  if (flags & kVehRecDesired) {
    c.DesiredFacing = static_cast<uint8_t>(v->SentDesiredFacing);
    c.DesiredGunFacing = static_cast<uint8_t>(v->SentDesiredGunFacing);
  }
  // Set on each call, even with nothing received, so VehicleUpdate neither resets the control nor
  // thinks for a vehicle that another machine runs.
  c.CommandHeld = 1;
  v->unit.MoveGoal = 0;
  v->ReceivedFlags = 0;
}

void Undeploy(Vehicle* v) {
  v->Control.CommandHeld = 0;
  ItemUndeploy(Self(v));
}

// The turn delay: a change of the body's image direction waits for the
// type's delay (and, unless steered by keys, never flips straight back),
// but never longer than 800 ms.
int HoldTurn(Vehicle* v, int turn, bool record) {
  Item* self = Self(v);
  DisplayElement* body = ItemElement(self);
  if (turn == 0 || !body || !body->anim) return turn;
  const int before = ImageDirection(body, self->Facing);
  const int after = ImageDirection(body, self->Facing + turn);
  // Small turns pass freely while the image stays the same: at 16 images facing 2 plus 8 still
  // shows image 0, but facing 14 plus 8 reaches image 1 and must wait.
  if (before == after) return turn;
  const uint32_t since = Clock() - v->unit.LastTurnTime;
  const bool allowed = (since > static_cast<uint32_t>(std::max(v->TurnDelay, 0)) &&
                        (v->QuickTurn || after != v->PrevBodyDirection)) ||
                       since > 800;
  if (!allowed) return 0;
  // VehicleTryStep only asks, with record false, and may do so many times in a frame; recording
  // there would use up the delay before VehicleMove turns.
  if (record) {
    v->PrevBodyDirection = before;
    v->unit.LastTurnTime = Clock();
  }
  return turn;
}

int SpeedLimit(const Vehicle* v, const VehicleControl* c) {
  // ReverseLimit is held as a negative speed, so the result is a size in both directions. With
  // -60, Turning gives 30 and Slowing as well gives 15.
  int limit = c->Reverse ? -v->ReverseLimit : v->TopSpeed;
  if (c->Turning) limit /= 2;
  if (c->Slowing) limit /= 2;
  return limit;
}

int Accelerate(const Vehicle* v, const VehicleControl* c, int speed) {
  const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(static_cast<float>(v->Acceleration) * GameInfo.FrameSeconds));
  const int64_t limit = SpeedLimit(v, c);
  if (c->Reverse) return static_cast<int>(std::max<int64_t>(speed - step, -limit));
  // A lowered limit bites at once: at speed 100 with the limit halved to 50, the next speed is 50
  // whatever the step.
  return static_cast<int>(std::min<int64_t>(speed + step, limit));
}
}  // namespace

// ---------------------------------------------------------------------------
// Blocking

int WatercraftCellBlocking(Vehicle* v, Item* item, uint32_t, uint32_t origin) {
  // Results add up in PointBlocking, where 15 blocks. Items at another altitude are ignored, and
  // troopers cost nothing, so a boat can run them over.
  if (!item || (v && (item == Self(v) || ItemAtOtherAltitude(v, item)))) return 0;
  if (item->Type == kItemTypeObject || item->Type == kItemTypeWeapon) return static_cast<int8_t>(ObjectMovementCost(item));
  if (item->Type == kItemTypeTrooper) return 0;
  if (!v) return 15;
  if (item->Type == kItemTypeVehicle || item->Type == kItemTypeCreature) return BlocksWhenApproached(v, item, origin);
  return 15;
}

int CellBlockingForVehicle(Vehicle* v, uint32_t point, Item* items, uint32_t origin) {
  // The sum reaches 15 when the point is blocked. Without a vehicle the tests of self, altitude
  // and ground height drop out, which is how VehicleFootprintBlocking uses it.
  int sum = 0;
  bool otherVehicle = false;
  for (Item* it = items; it && sum <= 14; it = it->QueryNext) {
    if (v && (it == Self(v) || ItemAtOtherAltitude(v, it))) continue;
    if (it->Type == kItemTypeObject || it->Type == kItemTypeWeapon) {
      sum += static_cast<int8_t>(ObjectMovementCost(it));
    } else if (it->Type == kItemTypeTrooper) {
    } else if (it->Type == kItemTypeVehicle || it->Type == kItemTypeCreature) {
      otherVehicle = otherVehicle || it->Type == kItemTypeVehicle;
      sum += BlocksWhenApproached(v, it, origin);
    } else {
      sum += 15;
    }
  }
  // Standing vehicles stamp their footprint into the tile costs. With another vehicle in the list
  // the tile cost is therefore left out, or it would block the backing away that
  // BlocksWhenApproached allows.
  if (!otherVehicle && MoveCost(point) > 14) sum = std::max(sum, 15);
  if (v && Watercraft(v)) return sum;
  if (v && std::abs(StandHeightAt(Self(v), point) - v->unit.item.Altitude) > 32) sum += 32;
  return sum;
}

namespace {
// One point's blocking by the vehicle's own rule (water or land).
int PointBlocking(Vehicle* v, uint32_t point, Item* items, uint32_t origin) {
  if (!Watercraft(v)) return CellBlockingForVehicle(v, point, items, origin);
  int sum = 0;
  for (Item* it = items; it && sum < 15; it = it->QueryNext) sum += WatercraftCellBlocking(v, it, point, origin);
  const uint16_t tile = PosToTileIndex(point);
  if (tile >= MapState.Layers.TileCount || !(MapTileTrig(tile) & 1)) sum += 15;
  return sum;
}
}  // namespace

int VehicleBlocking(Vehicle* v, int facing, uint32_t point, int runOver) {
  // The result is 0 or 15 only. A missing vehicle or footprint blocks, so nothing can move without
  // a known shape. With runOver set the call has effects: it damages what is run over, so the
  // trial steps pass 0.
  if (!v) return 15;
  const FootprintRecord* record = VehicleFootprint(v->VehicleType, facing);
  if (!record) return 15;
  // Units block only when the step brings the vehicle nearer to them.
  const uint32_t origin = point;
  int cells = 0;
  bool stop = false;
  uint32_t stamp = 0;
  const int n = std::clamp(record->count, 0, kMaxFootprintCells);
  // The points lie close together, several in each cell of the grid.
  Rect area = {PointX(point), PointY(point), PointX(point), PointY(point)};
  // The area must hold all the cells before the walk begins, because the one walk serves every
  // lookup below. It starts from the centre point, which is looked up too.
  for (int i = 0; i < n; ++i) {
    const uint32_t cell = PackPoint(PointX(point) + record->cells[i][0], PointY(point) + record->cells[i][1]);
    const int32_t x = PointX(cell), y = PointY(cell);
    area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x), std::max(area.bottom, y)};
  }
  GridAreaWalk walk;
  GridAreaWalkBegin(&walk, &MapWorldGrid, area, -100, 10000);
  for (int i = 0; i < n; ++i) {
    const uint32_t cell = PackPoint(PointX(point) + record->cells[i][0], PointY(point) + record->cells[i][1]);
    if (!OnMap(cell)) {
      cells += 15;
      continue;
    }
    // One stamp for the whole test: an item over several cells counts once.
    Item* items = GridAreaItemsAtPoint(&walk, cell, Self(v), nullptr, stamp);
    stamp = GridQueryStamp;
    // Costs add up over the whole footprint: three cells of 5 block just as one of 15 does.
    cells += PointBlocking(v, cell, items, origin);
    if (runOver && VehicleRunOverCheck(v, items)) stop = true;
  }
  Item* centreItems = OnMap(point) ? GridAreaItemsAtPoint(&walk, point, nullptr, nullptr, 0) : nullptr;
  const int centre = OnMap(point) ? PointBlocking(v, point, centreItems, origin) : 15;
  if (stop) {
    const int row = VehicleTypes[v->VehicleType].sounds[kSoundCrash];
    if (row >= 0) PlaySfx(row, 2, 0, PointX(point), PointY(point));
    return 15;
  }
  return centre >= 15 || cells >= 15 ? 15 : 0;
}

int VehicleFootprintBlocking(int type, int facing, uint32_t point) {
  const FootprintRecord* record = VehicleFootprint(type, facing);
  if (!record) return 15;
  int sum = 0;
  const int n = std::clamp(record->count, 0, kMaxFootprintCells);
  for (int i = 0; i < n; ++i) {
    const uint32_t cell = PackPoint(PointX(point) + record->cells[i][0], PointY(point) + record->cells[i][1]);
    sum += OnMap(cell) ? CellBlockingForVehicle(nullptr, cell, GridItemsAtPoint(cell, &MapWorldGrid), point) : 15;
  }
  return sum;
}

Item* VehicleRepairPadAt(uint32_t point) {
  // A heal holds the pads back for 500 ms: only the first one counts. The
  // walk reads the cell's objects alone.
  return GridLeadObjectAtPoint(point, &MapWorldGrid, [](Item* item) {
    return item->Health != 0 && static_cast<int>((ObjectIdOf(item) >> 19) & 0x7F) == kRepairCategory ? 1 : 0;
  });
}

// ---------------------------------------------------------------------------
// Crushing

int VehicleCanRunOver(Vehicle* v, Item* item) {
  Item* self = Self(v);
  // Returns 0 for nothing, for the vehicle itself and for items more than 16 higher or lower, so
  // the later tests can rely on item being set.
  if (!item || item == self || std::abs(item->Altitude - self->Altitude) > 16) return 0;
  // This comes before the unit rules, so a tank or half-track crushes flagged items without regard
  // to their army.
  if ((v->VehicleType == kTank || v->VehicleType == kVehicleHalfTrack) && (item->Flags & kItemCrush)) return 1;
  if (IsUnit(item)) {
    // Vehicles of the own army are spared even when driven by hand; other friends are spared only
    // while the vehicle is not under direct player control.
    if (IsVehicle(item) && item->Army == self->Army) return 0;
    const bool byHand = v->unit.PlayerControlled && !v->unit.PlayerMovePending;
    return UnitIsFriendlyTo(self, item) && !byHand ? 0 : 1;
  }
  if (IsLandmine(item)) return item->Army != self->Army || Clock() - item->Timer > 5000;
  return 0;
}

int VehicleRunOverCheck(Vehicle* v, Item* items) {
  Item* self = Self(v);
  Item* found[kMaxQueryArray];
  const int n = QueryToArray(items, found);
  const bool water = Watercraft(v);
  const int threshold = water ? 40 : 60;
  const int speed = std::abs(self->Speed);
  bool stop = false;
  for (int i = n - 1; i >= 0; --i) {
    Item* it = found[i];
    // A land vehicle faster than 80 crashes into vehicles and solid objects. This is tested before
    // the timer, so the crash counts even when no damage is due.
    if (!water && speed > 80 &&
        (IsVehicle(it) || (it->Type == kItemTypeObject && static_cast<int8_t>(ObjectMovementCost(it)) > 14)) &&
        it != self)
      stop = true;
    // The timer belongs to the running vehicle, not to the victim: after one hit nothing else is
    // damaged for 100 ms, whatever else lies under it.
    if (!VehicleCanRunOver(v, it) || Clock() < self->Timer) continue;
    self->Timer = Clock() + 100;
    // With a CrushDamage of 60 a trooper takes 60; other items take 20 above the threshold speed
    // and 10 at or below it.
    const int damage = IsTrooper(it) ? v->CrushDamage : speed > threshold ? v->CrushDamage / 3 : v->CrushDamage / 6;
    ItemDamage(it, damage, 4, self->Uid, DirectionOfDelta(it->X - self->X, it->Y - self->Y), 0);
    if (water && (speed > 80 || (GameRand() & 0xFF) < 16)) stop = true;
  }
  return stop ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Stepping and avoidance

int VehicleTryStep(Vehicle* v, VehicleControl* c, int* turn) {
  Item* self = Self(v);
  // A trial of the step VehicleMove would take, from the same acceleration and turn rules, but
  // without changing the vehicle or running anything over.
  const int speed = c->Action == kVehicleStop ? 0 : Accelerate(v, c, self->Speed);
  const int wanted = std::clamp(DirectionDelta(self->Facing, c->DesiredFacing), -8, 8);
  const int t = HoldTurn(v, wanted, false);
  if (turn) *turn = t;
  uint32_t target = 0;
  ItemStepTarget(self, (self->Facing + t) & 255, 0, speed, 0, 0, &target);
  if (target == At(self)) return 0;
  return VehicleBlocking(v, (self->Facing + t) & 255, target, 0) > 14 ? 1 : 0;
}

void VehicleAvoidManoeuvre(int manoeuvre, Vehicle* v, VehicleControl* c) {
  // The table is a ring: 0 drives ahead, 4 backs straight, and between them lie the turns to one
  // side (1 to 3) and the other (5 to 7). Neighbours are alike, so stepping by one and wrapping at
  // 8 changes the motion gradually. A turn of 32 is 45 degrees.
  const uint8_t facing = v->unit.item.Facing;
  static const struct {
    int action, reverse, turn;  // reverse -1: unchanged
  } kManoeuvres[8] = {{kVehicleDrive, 0, 0},   {kVehicleDrive, 0, 32},  {kVehicleStop, -1, 32},
                      {kVehicleDrive, 1, 32},  {kVehicleDrive, 1, 0},   {kVehicleDrive, 1, -32},
                      {kVehicleStop, -1, -32}, {kVehicleDrive, 0, -32}};
  const auto& m = kManoeuvres[manoeuvre & 7];
  c->Action = m.action;
  if (m.reverse >= 0) c->Reverse = m.reverse;
  c->DesiredFacing = static_cast<uint8_t>(facing + m.turn);
}

namespace {
// Tries the manoeuvres around the base in the order base, +1, -1, +2, -2,
// +3, -3 until one is free.
void TryManoeuvres(Vehicle* v, VehicleControl* c) {
  // Each try starts from the command as it was, since a manoeuvre overwrites action, reverse and
  // facing. When all seven are blocked the command goes back unchanged and VehicleMove meets the
  // obstacle itself.
  const VehicleControl wanted = *c;
  for (int tries = 0; tries < 7; ++tries) {
    // The counter lives in the vehicle, so a later call goes on with the next manoeuvre instead of
    // the one that just failed. From base 7 and count 0 the order is 7, 0, 6, 1, 5, 2, 4.
    const int k = v->AvoidAttempts++;
    const int m = (k % 2 == 0 ? v->AvoidManoeuvre - (k + 1) / 2 : v->AvoidManoeuvre + (k + 1) / 2) & 7;
    *c = wanted;
    VehicleAvoidManoeuvre(m, v, c);
    int turn = 0;
    if (!VehicleTryStep(v, c, &turn)) return;
  }
  *c = wanted;
}
}  // namespace

void VehicleAvoidObstacle(Vehicle* v, VehicleControl* c) {
  Item* self = Self(v);
  if (self->Altitude - GroundHeightAtTile(self->Tile) > 16) return;
  if (v->VehicleType >= 10 && v->VehicleType <= 16) return;
  if (v->TopSpeed == 0) {
    v->AvoidManoeuvre = v->AvoidAttempts = 0;
    return;
  }
  if (!ArmyIsLocal(self->Army)) return;
  // A vehicle the player steers directly keeps its command, blocked or not, unless
  // PlayerMovePending is set.
  if (GameInfo.ControlledUnit == self && !v->unit.PlayerMovePending) return;
  if (self->Speed == 0 && c->DesiredFacing == self->Facing && c->Action == kVehicleStop) return;

  // With a base other than 0, the chosen manoeuvre is kept for 1200 ms while it stays free, even
  // if the original command is free again; otherwise the vehicle would turn straight back at the
  // obstacle.
  if (v->AvoidManoeuvre && Clock() - v->AvoidStart < 1200) {
    // The counter has moved past the manoeuvre last tried.
    const int k = v->AvoidAttempts;
    // The count is one ahead, so the odd and even cases are swapped against TryManoeuvres. Base 2
    // with count 3 gives 2 - 1 = 1, the manoeuvre that TryManoeuvres took at count 2.
    const int m = (k % 2 ? v->AvoidManoeuvre - k / 2 : v->AvoidManoeuvre + k / 2) & 7;
    VehicleControl tried = *c;
    VehicleAvoidManoeuvre(m, v, &tried);
    int turn = 0;
    if (!VehicleTryStep(v, &tried, &turn)) {
      *c = tried;
      return;
    }
    v->AvoidStart = Clock();
    TryManoeuvres(v, c);
    return;
  }
  int turn = 0;
  if (!VehicleTryStep(v, c, &turn)) {
    v->AvoidManoeuvre = v->AvoidAttempts = 0;
    return;
  }
  v->AvoidStart = Clock();
  // At rest the base is 7 (ahead with a turn) for a negative turn and 2 (turn on the spot)
  // otherwise; moving, it is 4 or 0, straight on in the present direction. Base 0 also reads as
  // none, so a vehicle moving ahead tests its own command again next frame.
  if (!v->AvoidManoeuvre) {
    v->AvoidAttempts = 0;
    if (self->Speed == 0) v->AvoidManoeuvre = turn < 0 || DirectionDelta(self->Facing, c->DesiredFacing) < 0 ? 7 : 2;
    else v->AvoidManoeuvre = self->Speed < 0 ? 4 : 0;
  }
  TryManoeuvres(v, c);
}

// ---------------------------------------------------------------------------
// Stunned

void VehicleStunnedUpdate(Vehicle* v) {
  Item* self = Self(v);
  ItemConceal(self, 0);
  const uint32_t t = Clock() - v->unit.FrozenSince;
  const int colour = v->unit.BaseRemap;
  if (t <= 10000) {
    // The shade changes every 100 ms, and in the last two seconds every 30 ms: 250 ms gives step
    // 2, 8130 ms gives step 1.
    const int step = t > 8000 ? static_cast<int>((t / 30) % 10) : static_cast<int>((t / 100) % 10);
    if (colour >= 0 && colour < 4) SetItemPartsRemap(&self->Parts, ArmyShadeRemap[colour][step]);
    return;
  }
  v->unit.Frozen = 0;
  v->unit.Remap = v->unit.BaseRemap;
  SetItemPartsRemap(&self->Parts, UnitRemapTable(v->unit.Remap));
}

// ---------------------------------------------------------------------------
// The move

int VehicleMove(Vehicle* v, VehicleControl* c) {
  Item* self = Self(v);
  Unit& u = v->unit;
  const int type = v->VehicleType;
  const bool water = Watercraft(v);
  const bool local = ArmyIsLocal(self->Army);
  // Kept from before VehicleSetAction, so step 12 can tell a start from a steady drive.
  const int previousAction = v->BodyAction;

  // 1. The submarine dives with any weapon but its gun.
  if (type == kSubmarine) {
    const int dive = u.SelectedSlot != 0 ? 1 : 0;
    if (dive != v->Dived) PlaySfx(dive ? 60 : 59, 0, 0, self->X, self->Y);
    v->Dived = dive;
    for (int i = 0; i < ItemElementCount(self) && i < 2; ++i) {
      DisplayElement* e = ItemElementAt(self, i);
      if (dive) DisplayElementHide(e);
      else DisplayElementShow(e);
    }
  }
  // 2. Boats and light hovercraft turn on the spot before they drive.
  if ((water || type == kLightHover) && c->Action != kVehicleStop && c->Action != kVehicleDying) {
    if (c->Action == kVehicleDrive) c->Action = kVehicleDriveSlowStart;
    const int delta = DirectionDelta(self->Facing, c->DesiredFacing);
    // The action becomes a turn while the bow is more than 16 off, or more than 1 with QuickTurn,
    // and a turn sets the speed to 0 below.
    if (std::abs(delta) > (v->QuickTurn ? 1 : 16)) c->Action = delta < 0 ? kVehicleTurnRight : kVehicleTurnLeft;
  }
  // 3. Turn.
  int turn = HoldTurn(v, std::clamp(DirectionDelta(self->Facing, c->DesiredFacing), -8, 8), true);
  const bool onFixed = TileFixed(self->Tile);
  const bool turnsOnly = c->Action == kVehicleTurnLeft || c->Action == kVehicleTurnRight;
  // 4. Speed.
  int speed = self->Speed;
  if (c->Action == kVehicleStop || c->Action == kVehicleDying) {
    speed = 0;
  } else if (turnsOnly) {
    speed = 0;
  } else {
    if (onFixed) c->Action = kVehicleDriveSlowStart;
    const UnitRoute& r = u.Route;
    const uint32_t waypoint = r.WaypointIndex < r.WaypointCount ? r.Waypoints[r.WaypointIndex] : u.MoveGoal;
    v->FrameWaypoint = waypoint;
    // A waypoint close by and more than a quarter circle off the bow is reached backwards instead
    // of by turning round: facing 0 with the waypoint at direction 100 reverses.
    if (!onFixed && waypoint && PointDistance(At(self), waypoint) < 192 &&
        std::abs(DirectionDelta(self->Facing, DirectionBetween(At(self), waypoint))) > 64)
      c->Reverse = 1;
    if (!onFixed && u.MoveGoal) {
      if (waypoint == u.MoveGoal && PointDistance(At(self), u.MoveGoal) < 96) c->Turning = 1;
      // One step at the old speed is worked out in advance; when it would end more than 1 farther
      // from the goal, the vehicle slows.
      uint32_t after = 0;
      ItemStepTarget(self, self->Facing, 0, self->Speed, 0, 0, &after);
      if (PointDistance(At(self), u.MoveGoal) < PointDistance(after, u.MoveGoal) - 1) c->Slowing = 1;
    }
    if (!onFixed && u.Destination && PointDistance(At(self), u.Destination) < 48) c->Slowing = 1;
    if (type == kSubmarine && !v->Dived) c->Turning = 1;
    speed = Accelerate(v, c, speed);
    if (u.StuckCount > 0) {
      // Each blocked frame in a row strengthens the push: speed 10 at a count of 3 becomes 30,
      // held within the type's limits. The product is taken in 64 bits so that a long count cannot
      // overflow.
      const int64_t pushed = int64_t{speed} * u.StuckCount;
      speed = static_cast<int>(pushed > 0 ? std::min<int64_t>(pushed, v->TopSpeed) : std::max<int64_t>(pushed, v->ReverseLimit));
    }
    const uint8_t* marks = MapState.Layers.Marks;
    if (marks && self->Tile < MapState.Layers.TileCount && marks[self->Tile] == 2) {
      speed = 0;
      c->MoveBlocked = 0;
    }
  }
  // 5. Carried: no move.
  if (self->State & kStateCarried) {
    speed = 0;
    turn = 0;
  }
  // Heading is where the vehicle travels, facing where the hull points. A force bends only the
  // heading.
  int heading = (self->Facing + turn) & 255;
  if (self->Force) heading = (heading + ApplyForce(self)) & 255;
  // 6. Fixed headings along the roads of vehicle.fix.
  const uint16_t previousTile = PosToTileIndex(PackPoint(self->PrevX, self->PrevY));
  if (!water && speed != 0) {
    if (onFixed) {
      const int fixed = VehicleFixHeading(self->Tile);
      if (fixed >= 0) heading = std::abs(heading - fixed) >= 64 ? (fixed + 128) & 255 : fixed;
    } else if (TileFixed(previousTile)) {
      const bool low = self->Facing < 64 || self->Facing > 196;
      if (TileFixed(self->Tile + 1)) heading = (heading + (low ? -10 : 10)) & 255;
      else if (TileFixed(self->Tile - 1)) heading = (heading + (low ? 10 : -10)) & 255;
      else {
        // Off the road with no fixed tile beside it, the route is planned anew from here; this
        // frame goes straight on.
        u.MoveGoal = u.Destination;
        VehicleDriveToGoal(v, c);
        turn = 0;
        heading = self->Facing;
      }
    }
  }
  // 7. The footprint test at the step's end.
  uint32_t target = 0;
  // Stored before the test because VehicleRunOverCheck reads it to judge the impact.
  self->Speed = speed;
  ItemStepTarget(self, heading, 0, speed, 0, 0, &target);
  const int facing = (self->Facing + turn) & 255;
  if (VehicleBlocking(v, facing, target, speed != 0) < 15) {
    u.StuckCount = 0;
    self->Facing = static_cast<uint8_t>(facing);
  } else {
    // A blocked step refuses the turn as well, because the test was made with the turned
    // footprint. The count raises the next push and lets VehicleDriveToGoal steer for a region
    // link again.
    ForceClearAccum(self);
    ++u.StuckCount;
    speed = 0;
    turn = 0;
  }
  // 8. Fixed guns turn the whole emplacement.
  if (type >= 11 && type <= 16 && u.AttackTargetUid) self->Facing = c->DesiredGunFacing;
  // 9. The gun turns with the hull, then towards where it is wanted.
  if (VehicleHasTurret(self)) {
    // The wish moves with the hull so the gun keeps its place on it. A hull turn of 8 takes a wish
    // of 100 to 108 and widens the gun's limit to 23, leaving 15 for its own turning.
    c->DesiredGunFacing = static_cast<uint8_t>(c->DesiredGunFacing + turn);
    const int limit = 15 + std::abs(turn);
    const int gunTurn = std::clamp(DirectionDelta(u.AimFacing, c->DesiredGunFacing), -limit, limit);
    if (gunTurn) {
      const uint8_t next = static_cast<uint8_t>(u.AimFacing + gunTurn);
      const DisplayElement* gun = ItemElement2(self);
      const bool imageChange = ImageDirection(gun, next) != ImageDirection(gun, u.AimFacing);
      const uint32_t hold = type == kTank ? 150 : 60;
      const bool bodyChanged = u.LastTurnTime == Clock() && turn != 0;
      // The gun's last image change is kept in the unit's kind word.
      if (!imageChange || bodyChanged || Clock() - u.KindWord356 >= hold) {
        if (imageChange) u.KindWord356 = Clock();
        u.AimFacing = next;
        if (type >= 10 && type <= 12) PlaySfx(65, 0, 0, self->X, self->Y);
      }
    }
    // What is left of the turn is dropped, so aiming has to be asked for again each frame.
    c->DesiredGunFacing = u.AimFacing;
  }
  // 10. The arbalest winds up before it shoots.
  Item* weapon = UnitCurrentWeapon(&u);
  if (type == kArbalest) {
    DisplayElement* body = ItemElement(self);
    DisplayElement* top = ItemElement2(self);
    const bool ready = u.SelectedSlot == 0 && weapon && WeaponIsReady(&u, weapon);
    if (c->FireRequest && ready && body && !AnimIsFinished(body)) {
      AnimSetCommand(body, 535, 0, 100);
      if (top) {
        AnimSetCommand(top, 531, 0, 100);
        AnimStep(top, 100);
      }
    } else if (body) {
      AnimSetCommand(body, 534, 0, 100);
      if (top) AnimSetCommand(top, 530, 0, 100);
    }
  }
  if (type == kSubmarine && u.SelectedSlot == 0) c->FireRequest = 0;
  // 11. Fire.
  if (c->FireRequest && weapon) {
    FireRequest request{};
    request.direction = u.AimFacing;
    request.requested = 1;
    request.aimX = c->TargetX;
    request.aimY = c->TargetY;
    request.aimAltitude = c->TargetAltitude;
    request.targetUid = c->TargetUid;
    request.fireNow = 1;
    // A result of 0 leaves the request standing, so it is tried again next frame. Only the machine
    // that runs the army reports the shot.
    const int shot = UnitFireWeapon(&u, weapon->Uid, &request);
    if (shot) {
      u.LastFireTime = Clock();
      if (local && NetGame()) SendVehicleFire(self);
      c->FireRequest = 0;
    }
  }
  // 12. Speed, action, engine sound, pictures.
  self->Speed = speed;
  // The dying action is not set again while it runs, since VehicleUpdate waits for that animation
  // to finish.
  if (c->Action != kVehicleDying || v->BodyAction != kVehicleDying) VehicleSetAction(self, c->Action);
  if (v->BodyAction == kVehicleStop) {
    PlayRow(v, kSoundIdle, 1);
  } else if (v->BodyAction >= 2 && v->BodyAction <= 7 && v->BodyAction != kVehicleDying) {
    PlayRow(v, previousAction == kVehicleStop ? kSoundStart : kSoundDrive, 1);
  }
  if (DisplayElement* top = ItemElement2(self); top && VehicleHasTurret(self)) top->facing = u.AimFacing;
  ItemSetElementFacings(self);
  // 13. The passengers ride along.
  for (int i = 0; i < v->Passengers.count;) {
    Item* p = ItemFromUid(v->Passengers.array[i]);
    if (!p) {
      UidListRemoveAt(&v->Passengers, i);
      continue;
    }
    p->X = self->X;
    p->Y = self->Y;
    p->Altitude = self->Altitude;
    GridItemChanged(p);
    // A hero's carried items are drawn with it: they must not stay behind.
    if (TrooperHeroFlag(p))
      if (Unit* rider = AsUnit(p))
        for (int slot = 0; slot < kTrooperSlots; ++slot)
          if (Item* carried = ItemFromUid(rider->SlotUids[slot])) {
            carried->X = self->X;
            carried->Y = self->Y;
            GridItemChanged(carried);
          }
    ++i;
  }
  // 14. A moving boat churns the water round it.
  if (water)
    if (DisplayElement* body = ItemElement(self)) body->shadeTable = self->Speed != 0 ? DoubleShadeTable : ShadeTable;
  // 15. The ground or platform under a land vehicle; repair pads.
  int stand = self->Altitude;
  if (!water) {
    stand = StandHeightAt(self, target);
    // Healing comes at most every 500 ms; the time is stamped only when a pad is found, so
    // reaching one heals at once.
    if (Clock() - v->LastRepairTime >= 500)
      if (Item* pad = VehicleRepairPadAt(At(self))) {
        v->LastRepairTime = Clock();
        ItemHeal(self, 25, pad);
      }
    if (speed == 0 && self->Altitude != GroundHeightAtTile(self->Tile) && type != kSubmarine) stand = self->Altitude;
  }
  if (self->Health > 0) {
    // The move itself comes last: the steps above still work from the old position.
    ItemMoveStep(self, stand, 0, 0, heading);
    ItemSyncElements(self);
  }
  return stand;
}

// ---------------------------------------------------------------------------
// The frame

void VehicleUpdate(Item* vehicle) {
  Vehicle* v = AsVehicle(vehicle);
  if (!v) return;
  Unit& u = v->unit;
  VehicleControl& c = v->Control;
  const bool local = ArmyIsLocal(vehicle->Army);
  // 1. The footprint comes off while the vehicle moves.
  if (vehicle->Health > 0) RemoveItemFootprint(vehicle);
  // 2. State received from the army's machine.
  if (!local) ApplyReceived(v);
  // 3. Player control belongs to the controlled unit only.
  if (u.PlayerControlled && GameInfo.ControlledUnit != vehicle) UnitSetPlayerControl(&u, 0);
  // 4. Without a held command the control starts from rest.
  if (!c.CommandHeld) {
    // Wishes equal to the present state make a vehicle nobody commands stand still. The driver has
    // to give its command anew each frame.
    c.Reverse = 0;
    c.Action = kVehicleStop;
    c.Slowing = 0;
    c.DesiredFacing = vehicle->Facing;
    c.DesiredGunFacing = u.AimFacing;
    c.Turning = 0;
  }
  if (!c.FireRequest) {
    c.TargetX = c.TargetY = c.TargetAltitude = 0;
    c.TargetUid = 0;
  }
  if (vehicle->Health <= 0) {
    // 5. The wreck.
    if (u.Frozen) {
      // A frozen wreck must thaw here, because a frozen vehicle skips VehicleMove below and its
      // colours would stay shaded.
      u.Frozen = 0;
      u.Remap = u.BaseRemap;
      SetItemPartsRemap(&vehicle->Parts, UnitRemapTable(u.Remap));
    }
    if (v->BodyAction == 0) {
      Undeploy(v);
    } else if (v->BodyAction == kVehicleDying) {
      DisplayElement* body = ItemElement(vehicle);
      if (!body || AnimIsFinished(body)) {
        if (body) AnimShowLastFrame(body);
        PlayRow(v, kSoundDeath, 0);
        Undeploy(v);
        if (!Watercraft(v)) LeaveWreckDecal(ItemElement(vehicle));
      }
    }
  } else {
    // 6. Who drives.
    if (c.CommandHeld || (NetGame() && !local)) {
    } else if (v->Passengers.count == 0) {
      if (u.AiControlled) {
        VehicleThink(v, &c);
      } else {
        UnitSetTarget(vehicle, nullptr);
        u.MoveGoal = 0;
      }
    } else {
      if (!ItemFromUid(v->Passengers.array[0])) UidListRemoveAt(&v->Passengers, 0);
      // While a shot is pending the driver does not decide anew, so the vehicle stays on the
      // resting control set above until VehicleMove has dealt with the request.
      if (!c.FireRequest) {
        if (GameInfo.ControlledUnit == vehicle) {
          VehiclePlayerControl(v, &c);
          if (u.PlayerControlled) VehicleSteerToPoint(v, &c);
          if (vehicle->Speed != 0 && !u.PlayerMovePending && InSelection(vehicle)) {
            // The rest of the selection follows the vehicle the player drives.
            int count = 0;
            const uint32_t* selected = SelectionGet(&count);
            for (int i = 0; i < count; ++i) {
              Item* other = ItemFromUid(selected[i]);
              if (other && other != vehicle && other->Health > 0) UnitSetTarget(other, vehicle);
            }
          }
        } else {
          VehicleThink(v, &c);
        }
      }
    }
    const bool fixedHere = !Watercraft(v) && TileFixed(vehicle->Tile);
    const bool fixedBefore = TileFixed(PosToTileIndex(PackPoint(vehicle->PrevX, vehicle->PrevY)));
    // On a fixed tile or just after leaving one, manoeuvres are left out, since they would turn
    // the vehicle off its road.
    if (!fixedHere && !fixedBefore) VehicleAvoidObstacle(v, &c);
  }
  // 7. Brake by driving against the motion.
  if (local && vehicle->Health > 0 && c.Action == kVehicleStop) {
    // Above 30 the vehicle drives against its motion and so loses one acceleration step a frame;
    // from 30 down the stop action sets the speed to 0. With steps of 25, speed 100 goes 75, 50,
    // 25, 0.
    if (vehicle->Speed > 30) {
      c.Reverse = 1;
      c.Action = kVehicleDrive;
    } else if (vehicle->Speed < -30) {
      c.Reverse = 0;
      c.Action = kVehicleDrive;
    }
  }
  // 8. Move, unless frozen.
  if (u.Frozen) VehicleStunnedUpdate(v);
  else VehicleMove(v, &c);
  // 9. The footprint goes down where the vehicle now stands.
  if (vehicle->Health > 0 && !(vehicle->Flags & kItemUndeployed)) StampItemFootprint(vehicle);
}
