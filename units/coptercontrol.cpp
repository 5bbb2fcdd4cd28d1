// The player's controls of the copter, its aiming and guns, and the
// autopilot of computer-flown copters and wingmen.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "boardgame/go.h"
#include "missions/nametable.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "units/copter.h"
#include "units/copterglobals.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/unitdefs.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/position.h"

namespace {

// Directions run 0..255 round a full circle, so the difference is wrapped to 8 bits and then read
// as signed: 10 - 250 gives 16 and 250 - 10 gives -16. An exact half turn comes out as -128, not
// 128.
int DirDiff(int a, int b) { return static_cast<int8_t>(static_cast<uint8_t>(a - b)); }
bool NetGame() { return GameInfo.NetworkMode != 0; }

// Frontmost on screen: the one the display draws later.
bool InFront(const Item* a, const Item* b) {
  // The drawing depth decides only when both items have display elements. Otherwise the larger Y
  // counts as nearer, since Y grows down the screen.
  const DisplayElement* ea = ItemElementCount(a) ? ItemElement(a) : nullptr;
  const DisplayElement* eb = ItemElementCount(b) ? ItemElement(b) : nullptr;
  if (ea && eb) return DispCompareDepth(ea, eb) > 0;
  return a->Y > b->Y;
}

// Slots hold uids of weapons and passengers alike, so the type check is what keeps a trooper from
// being fired as a gun. Callers must expect null for an index out of range, a stale uid or a
// passenger.
Item* SlotWeapon(Copter* c, int slot) {
  if (slot < 0 || slot >= kMaxCopterSlots) return nullptr;
  Item* w = ItemFromUid(c->unit.SlotUids[slot]);
  return w && w->Type == kItemTypeWeapon ? w : nullptr;
}

// A type outside the table gets 0, which means no lower limit. The value -2 is not a distance but
// a marker: CopterAimPoint, CopterAim and CopterTargetFilter test for it to pair such weapons with
// weapon items whose count is -2.
int MinRangeOf(const Item* weapon) {
  const int t = WeaponItemType(weapon);
  return t >= 0 && t < kWeaponTypeCount ? WeaponInfo[t].minRange : 0;
}

// The pointer is compared with the body as drawn, which stands this far above the copter's map
// position. Aiming and steering therefore subtract it from Y.
int BodyLift(const Item* self) {
  return self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody)->lift : 0;
}

bool IsForwardGun(int type) { return type == 72 || type == 102 || type == 113 || type == 114; }

uint32_t PointerMapPoint() { return PackPoint(MouseState.pointerWorldX, MouseState.pointerWorldY); }

// Both range ends are inclusive and are measured from the copter itself. An item without health
// still qualifies if its flag 0x100 is set.
bool TargetCandidate(const Copter* c, const Item* i, int minRange, int range) {
  const Item* self = &c->unit.item;
  if (i == self || IsLandmine(const_cast<Item*>(i))) return false;
  if (i->Health <= 0 && !(i->Flags & 0x100)) return false;
  if (IsObjectItem(i) || i->Army == self->Army) return false;
  const int d = OctDistance(i->X - self->X, i->Y - self->Y);
  return d >= minRange && d <= range;
}

}  // namespace

// ---------------------------------------------------------------------------
// Player controls

void CopterPlayerSteer(Copter* c, FlightControl* k) {
  // Steering only writes wishes: thrust, desiredFacing and desiredHeading. CopterSteerStep later
  // in the same update limits them to what the copter can turn and accelerate, so nothing here
  // moves the item.
  Item* self = CopterItem(c);
  c->flyer.thrust = 0;
  const bool fwd = ActionHeld(kActionForward) || (MouseButtonDown(0) && !PointerOverDashboard());
  const bool back = ActionHeld(kActionBackward);
  const bool left = ActionHeld(kActionStrafeLeft);
  const bool right = ActionHeld(kActionStrafeRight);
  // Any deflection past 256 on either axis counts as pushing forward, and the stick then also sets
  // the facing in place of the pointer.
  const bool joystick = std::abs(JoystickState.axisX) > 256 || std::abs(JoystickState.axisY) > 256;
  const bool forward = fwd || joystick;
  // The player's hand overrides a standing order, so the goal and ordered target are dropped
  // before anything else is decided.
  if (forward || back || left || right) {
    c->unit.MoveGoal = 0;
    c->unit.OrderTargetUid = 0;
    // On the ground the first movement input is used up by the take-off; steering starts with a
    // later update.
    if (c->flightState == kLanded) {
      CopterTakeOff(c);
      return;
    }
    // Moving during the descent breaks the landing off. Going straight to kTakeOff lets
    // CopterAltitudeUpdate lift the copter again without a new take-off event.
    if (c->flightState == kLanding) c->flightState = kTakeOff;
  } else if (c->flightState == kLanded || c->flightState == kLanding) {
    return;
  }
  // While the state is kTakeOff the copter climbs straight up until it is within 30 of its wanted
  // altitude. With a target of 80, steering is ignored below 50.
  if (c->flightState == kTakeOff && self->Altitude < k->targetAltitude - 30) {
    self->VerticalSpeed = c->flyer.climbRate;
    return;
  }
  int facing;
  // Tells a facing freshly read from the stick or pointer from one that is merely kept. The
  // malfunction skew below depends on the difference.
  bool fromInput = true;
  if (joystick) {
    facing = DirectionOfDelta(JoystickState.axisX, JoystickState.axisY);
  } else {
    const int px = MouseState.pointerWorldX, py = MouseState.pointerWorldY;
    const int d = OctDistance(px - self->X, py - (self->Y - BodyLift(self)));
    const uint32_t screen = PackPoint(MouseState.pointerX, MouseState.pointerY);
    const bool inView = PointInRect(MapViewRect, screen);
    fromInput = false;
    // A pointer that has not moved on screen keeps the old facing, even though the map may have
    // scrolled and put another world point under it. Without this the copter would keep turning
    // while it flies.
    if (screen == CopterGlobals.lastPointer) {
      facing = CopterGlobals.lastSteerFacing;
    } else if (!inView) {
      facing = d > 50 ? self->Facing : CopterGlobals.lastSteerFacing;
    } else if (d > 50) {
      // Within 50 of the drawn body a tiny pointer movement would swing the direction wildly, so a
      // new facing is taken only beyond that distance.
      facing = DirectionOfDelta(px - self->X, py - (self->Y - BodyLift(self)));
      CopterGlobals.lastPointer = screen;
      fromInput = true;
    } else {
      facing = CopterGlobals.lastSteerFacing;
    }
  }
  // Malfunctions 6 and 7 pull the facing 40 units to one side. The skewed value is what gets
  // stored, so a kept facing must not be skewed again: 100 becomes 60 once and stays 60, rather
  // than dropping to 20 on the next update.
  if (fromInput) {
    if (c->malfunction == 6) facing -= 40;
    if (c->malfunction == 7) facing += 40;
    CopterGlobals.lastSteerFacing = static_cast<uint8_t>(facing);
  }
  k->desiredFacing = static_cast<uint8_t>(facing);
  const int f = k->desiredFacing;
  // Starts from the heading left by the previous update, so with no movement input the course
  // stays as it was. Forward and backward held together cancel out and give no thrust.
  int heading = k->desiredHeading;
  const bool backOnly = back && !forward;
  if (forward && !back) {
    heading = f;
    c->flyer.thrust = 1;
  } else if (backOnly) {
    heading = f + 128;
    c->flyer.thrust = 1;
  }
  // A strafe alone flies a quarter turn (64) off the facing. Combined with forward or backward it
  // shifts the heading by 32 towards that side. With facing 0, left alone gives 64, forward and
  // left 32, backward and left 128 - 32 = 96. That is why the sign flips when backing.
  if (left && !right) {
    if (!c->flyer.thrust) {
      heading = f + 64;
      c->flyer.thrust = 1;
    } else {
      heading += backOnly ? -32 : 32;
    }
  } else if (right && !left) {
    if (!c->flyer.thrust) {
      heading = f - 64;
      c->flyer.thrust = 1;
    } else {
      heading += backOnly ? 32 : -32;
    }
  }
  k->desiredHeading = static_cast<uint8_t>(heading);
}

void CopterPlayerFire(Copter* c, FlightControl* k) {
  // Turns the fire input into a request and an aim for CopterAim, which still checks the range and
  // may withdraw the request. A request of 0 means no fire, 1 a fresh press and 2 a held button.
  Item* self = CopterItem(c);
  Item* weapon = SlotWeapon(c, c->unit.SelectedSlot);
  const bool mouse = MouseButtonDown(1) && !PointerOverDashboard();
  const bool pressed = ActionPressed(kActionFire) || (MouseButtonPressed(1) && !PointerOverDashboard());
  bool want = mouse || ActionHeld(kActionFire);
  // While a script's cut shows another part of the map the pointer lies
  // over that part, far from the player's own view: his fire waits for the
  // view to come back.
  if (GameInfo.CameraFocusItem && GameInfo.CameraFocusItem != self) want = false;
  // Malfunction 1 makes the selected weapon fire on its own. It is applied after the camera test,
  // so it also fires during a cut, and it counts as a fresh press so that weapons without held
  // fire go off too.
  if (c->malfunction == 1) want = true;
  k->fireRequest = 0;
  if (weapon && want) {
    const int type = WeaponItemType(weapon);
    k->fireRequest = pressed ? 1 : (c->malfunction == 1 ? 1 : 2);
    // Dropped weapons fall where the copter is, so pointer and target are left out of it.
    if (WeaponTypeIsDropped(type)) {
      k->aimPoint[0] = self->X;
      k->aimPoint[1] = self->Y;
      k->aimPoint[2] = static_cast<int16_t>(GroundHeightAtTile(self->Tile));
      k->aimTargetUid = 0;
      c->unit.AttackTargetUid = 0;
    } else {
      uint32_t target = 0;
      Item* under = PlayerAimTarget();
      // Board squares lie off the map: a stone is aimed at the square by the pointer.
      if (type == 108 || type == 109)
        if (Item* square = GoSquareNear(PointerMapPoint())) under = square;
      // The shot goes where the pointer shows: an object under it is aimed
      // at up its picture, bare ground at the ground, never at something
      // else along the heading.
      k->aimOnGround = static_cast<uint8_t>(CopterAimPoint(c, weapon, under, k->aimPoint, &target));
      // When the pointer gives this type no unit to hit, the radar's target stands in for it,
      // provided it is alive, deployed and closer than the weapon's range.
      if (type == 80 && !IsUnit(ItemFromUid(target))) {
        Item* locked = ItemFromUid(RadarTargetUid);
        if (locked && locked->Health > 0 && !(locked->Flags & kItemUndeployed) &&
            OctDistance(locked->X - self->X, locked->Y - self->Y) < WeaponRangeFrom(weapon, self))
          target = locked->Uid;
      }
      // CopterAim reloads the control record from AttackTargetUid, so the target has to be stored
      // in the unit as well or it would be lost before the shot.
      k->aimTargetUid = target;
      c->unit.AttackTargetUid = target;
    }
    // With autoCombat on, CopterAim copies this point back into the control record, so it must
    // follow the player's latest aim.
    for (int i = 0; i < 3; ++i) c->autoCombatPoint[i] = k->aimPoint[i];
    if ((type == 108 || type == 109) && !GoIsOtherTurn(weapon)) k->fireRequest = 0;
  }
  // Malfunction 2 silences every slot but the first.
  if (c->malfunction == 2 && c->unit.SelectedSlot != 0) k->fireRequest = 0;
}

int CopterAimPoint(Copter* c, Item* weapon, Item* under, int16_t* aim, uint32_t* targetUid) {
  // Fills either a target uid or a point in x, y and altitude. The return value becomes
  // aimOnGround and is 1 only for an object standing on the ground that is to be hit at its top.
  Item* self = CopterItem(c);
  const int type = WeaponItemType(weapon);
  *targetUid = 0;
  if (WeaponTypeIsDropped(type)) {
    aim[0] = self->X;
    aim[1] = self->Y;
    aim[2] = static_cast<int16_t>(GroundHeightAtTile(self->Tile));
    return 0;
  }
  const uint32_t p = PointerMapPoint();
  // This type takes the pointer's spot itself, 10 above the surface there, and ignores whatever
  // stands under the pointer.
  if (type == 101) {
    aim[0] = PointX(p);
    aim[1] = PointY(p);
    aim[2] = static_cast<int16_t>(SurfaceHeightAt(p) + 10);
    return 0;
  }
  if (!under || !IsObjectItem(under) || MinRangeOf(weapon) == -2) {
    if (under) {
      *targetUid = under->Uid;
      // The uid carries the whole aim here. CopterAim takes the position from the target, so the
      // zeros are not used as a place.
      aim[0] = aim[1] = aim[2] = 0;
      return 0;
    }
    aim[0] = PointX(p);
    aim[1] = PointY(p);
    aim[2] = static_cast<int16_t>(SurfaceHeightAt(p));
    return 0;
  }
  // From here on an object is under the pointer. It is aimed at as a point, and the target uid
  // stays 0.
  aim[0] = PointX(p);
  aim[1] = PointY(p);
  // The pointer may show an object from the empty part of its picture (a
  // wreck is far lower than the picture it stands in): the shot goes down
  // the picture to the middle of the object itself, not through the air
  // above it nor along its very edge.
  if (!ItemContainsPoint(p, under)) {
    // Searches down the pointer's column for the object's filled rows and takes their middle. With
    // the pointer at 100 and rows 130 to 149 filled, y stops at 130, end at 150, and the aim is
    // 140. If the column holds nothing down to the box's bottom, the object's own position is
    // used.
    int y = PointY(p);
    while (y < under->BoxBottom && !ItemContainsPoint(PackPoint(PointX(p), y), under)) ++y;
    int end = y;
    while (end < under->BoxBottom && ItemContainsPoint(PackPoint(PointX(p), end), under)) ++end;
    if (y < under->BoxBottom) {
      aim[1] = static_cast<int16_t>((y + end) / 2);
    } else {
      aim[0] = under->X;
      aim[1] = under->Y;
    }
  }
  int h;
  int onGround = 0;
  if ((under->Flags & kItemTargetTop) && under->Altitude == GroundHeightAtTile(under->Tile)) {
    // One below the top edge, so the aim still lies within the object's height.
    h = under->Altitude + under->Height - 1;
    onGround = 1;
  } else {
    // Up the part of the picture the object fills in that column: its frame
    // may be far taller (a wreck), and a shot aimed at the frame's fraction
    // would skim the ground in front of it.
    int top = under->BoxTop, bottom = under->BoxBottom;
    // Finds the first and last filled rows of the aimed column. If rows 40 to 79 are filled and
    // the aim is at 50, the fraction is (80 - 50) / 40 = 0.75, and a height of 60 gives an aim 45
    // above the object's altitude. A column without filled rows falls back to the whole box.
    int first = top;
    while (first < bottom && !ItemContainsPoint(PackPoint(aim[0], first), under)) ++first;
    int last = bottom - 1;
    while (last > first && !ItemContainsPoint(PackPoint(aim[0], last), under)) --last;
    if (first < bottom) {
      top = first;
      bottom = last + 1;
    }
    float frac = bottom > top ? static_cast<float>(bottom - aim[1]) / (bottom - top) : 0.5f;
    // Keeps the aim a tenth of the height away from both the bottom and the top edge.
    frac = std::clamp(frac, 0.1f, 0.9f);
    h = under->Altitude + static_cast<int>(under->Height * frac);
  }
  aim[2] = static_cast<int16_t>(std::max(1, h));
  return onGround;
}

uint32_t FirstTargetOnRay(Copter* c, uint32_t point, int range, int minRange, int start, int direction) {
  // Samples the ray every 16 units and returns the first sample with a candidate, so along one
  // direction the nearer target wins. Returns 0 when the ray ends or comes within 20 of the play
  // area's border.
  const Rect& area = MapState.PlayArea;
  int prev = 0;
  // The loop tests the previous distance, so one sample may lie past the range: from 16 with range
  // 40 it looks at 16, 32 and 48. TargetCandidate measures the true distance and rejects what is
  // too far.
  for (int dist = start; prev < range; dist += 16) {
    const int x = PointX(point) + static_cast<int>(DirectionDX(direction) * dist);
    const int y = PointY(point) + static_cast<int>(DirectionDY(direction) * dist);
    if (x < area.left + 20 || y < area.top + 20 || x > area.right - 20 || y > area.bottom - 20) break;
    prev = dist;
    Item* best = nullptr;
    bool bestAir = false;
    for (Item* i = GridQueryPoint(PackPoint(x, y), &MapWorldGrid); i; i = i->QueryNext) {
      if (!TargetCandidate(c, i, minRange, range)) continue;
      const bool air = UnitIsAirborne(i) != 0;
      // Among items at the same sample an airborne one beats a ground one; between equals the one
      // drawn in front is taken.
      if (!best || (air && !bestAir) || (air == bestAir && InFront(i, best))) {
        best = i;
        bestAir = air;
      }
    }
    if (best) return best->Uid;
  }
  return 0;
}

uint32_t CopterTargetAlong(Copter* c, Item* weapon, int direction) {
  // The search stops at nine tenths of the weapon's reach, so a target found here is not right at
  // the limit.
  const int range = static_cast<int>(0.9 * WeaponRangeFrom(weapon, CopterItem(c)));
  const int minRange = MinRangeOf(weapon);
  // The wanted direction is tried first, then ever wider to both sides up to 20 units. The first
  // hit ends the search, so a distant target straight along the direction is preferred to a near
  // one 5 units off it.
  static const int kTries[9] = {0, 5, -5, 10, -10, 15, -15, 20, -20};
  Item* self = CopterItem(c);
  for (int t : kTries)
    if (uint32_t uid = FirstTargetOnRay(c, PackPoint(self->X, self->Y), range, minRange, minRange + 16, direction + t))
      return uid;
  return 0;
}

uint32_t CopterMuzzlePos(Copter* c, int type) {
  // The muzzle is the copter's position plus an attach point of the body sprite now shown, so it
  // follows the picture as the copter turns. Without a sprite, or with too few points in it, the
  // plain position is returned.
  Item* self = CopterItem(c);
  const uint32_t here = PackPoint(self->X, self->Y);
  const DisplayElement* body = self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody) : nullptr;
  const Sprite* image = body ? body->image : nullptr;
  auto at = [&](int point) -> uint32_t {
    if (!image || point >= image->attachCount) return here;
    return PackPoint(self->X + image->attachPoints[point][0], self->Y + image->attachPoints[point][1]);
  };
  const int t = c->flyer.subtype;
  if (IsForwardGun(type)) {
    if (!image) return here;
    const DisplayElement* gun = self->Parts.count > kCopterPartGun ? ItemElementAt(self, kCopterPartGun) : nullptr;
    const Sprite* g = gun ? gun->image : nullptr;
    const uint32_t base = at(0);
    if (!g || g->attachCount == 0) return base;
    // The gun sprite's own attach point is added to the body's. With two barrels the shared
    // alternation flag picks which of them fires.
    const int n = (c->fwdGunLook == 1 && g->attachCount >= 2) ? CopterGlobals.altScoutForward : 0;
    return PackPoint(PointX(base) + g->attachPoints[n][0], PointY(base) + g->attachPoints[n][1]);
  }
  switch (t) {
    case kCopterScout:
      if (type == 76) return at(CopterGlobals.altScoutSide ? 2 : 1);
      break;
    case kCopterAttack:
      if (type == 76) return at(1);
      if (type == 77 || type == 80) return at(CopterGlobals.altAttack ? 4 : 2);
      if (type == 112) return at(3);
      break;
    case kCopterBigbertha:
      if (type == 76) return at(3);
      if (type == 112) return at(4);
      // Any remaining type uses the alternating pair. CopterAlternateGun must keep the same
      // conditions as this switch, or the shots would stop changing sides.
      return at(CopterGlobals.altBigbertha ? 6 : 5);
    default:
      break;
  }
  return here;
}

void CopterAlternateGun(Copter* c, int type) {
  // Called after a successful local shot, so the next CopterMuzzlePos gives the other side. The
  // flags live in CopterGlobals and are shared by the copters, not kept for each.
  if (IsForwardGun(type)) CopterGlobals.altScoutForward ^= 1;
  if (c->flyer.subtype == kCopterScout && type == 76) CopterGlobals.altScoutSide ^= 1;
  if (c->flyer.subtype == kCopterAttack && (type == 77 || type == 80)) CopterGlobals.altAttack ^= 1;
  if (c->flyer.subtype == kCopterBigbertha && type != 76 && type != 112) CopterGlobals.altBigbertha ^= 1;
}

int CopterFireWith(Copter* c, Item* weapon, FlightControl* k) {
  // Copies the aim from the control record into a request and hands back UnitFireWeapon's result.
  // It neither spends rounds nor records the shot, which is why CopterUpdate can use it to replay
  // the shots of remote copters.
  if (!weapon) return 0;
  FireRequest req{};
  req.direction = k->aimFacing;
  req.requested = k->fireRequest != 0;
  req.aimX = k->aimPoint[0];
  req.aimY = k->aimPoint[1];
  req.aimAltitude = k->aimPoint[2];
  req.targetUid = k->aimTargetUid;
  req.aimOnGround = k->aimOnGround;
  req.fireNow = 1;
  return UnitFireWeapon(&c->unit, weapon->Uid, &req);
}

// Returns 1 when a shot left the weapon and 0 otherwise. The bookkeeping after the shot is done
// just for local armies.
int CopterFireWeapon(Copter* c, uint32_t weaponUid) {
  Item* self = CopterItem(c);
  Item* weapon = ItemFromUid(weaponUid);
  if (!weapon) return 0;
  const int shot = CopterFireWith(c, weapon, &c->flyer.control);
  if (!shot) return 0;
  if (!ArmyIsLocal(self->Army)) return 1;
  CopterAlternateGun(c, WeaponItemType(weapon));
  if (NetGame()) CopterRecordFire(c, weapon);
  // A round of a consumable weapon is spent; an unlimited count stays.
  if (shot == 1 && WeaponItemCount(weapon) > 0) WeaponSetCount(weapon, WeaponItemCount(weapon) - 1);
  // The last round removes the weapon: its uid leaves the slots, the selection falls back to slot
  // 0, and the cargo is compacted once the slots are clear. A negative count is not reduced and so
  // does not end up here.
  if (WeaponItemCount(weapon) == 0) {
    for (uint32_t& uid : c->unit.SlotUids)
      if (uid == weaponUid) uid = 0;
    c->unit.SelectedSlot = 0;
    weapon->State |= kStateGone;
    CompactCopterCargo(c);
  }
  return 1;
}

namespace {

void FireUnderRules(Copter* c, Item* weapon, FlightControl* k) {
  const int type = WeaponItemType(weapon);
  Item* self = CopterItem(c);
  // A dropped weapon needs the body's shadow to be showing; otherwise the request is ignored.
  if (WeaponTypeIsDropped(type)) {
    const DisplayElement* shadow = self->Parts.count > 1 ? ItemElementAt(self, kCopterPartBodyShadow) : nullptr;
    if (!shadow || !DisplayElementIsShown(shadow)) return;
  }
  // A held button (2) goes on firing only with types that have flag9 set; the others need a fresh
  // request (1).
  if (k->fireRequest == 2 && !(type >= 0 && type < kWeaponTypeCount && WeaponInfo[type].flag9)) return;
  CopterFireWeapon(c, weapon->Uid);
}

}  // namespace

void CopterAim(Copter* c) {
  // Runs after the player's or autopilot's step has set the wishes. It settles the aim point,
  // tests the range, fires the selected weapon and then lets passengers fire. The order matters
  // because later tests can still cancel the request.
  Item* self = CopterItem(c);
  FlightControl& k = c->flyer.control;
  Item* weapon = SlotWeapon(c, c->unit.SelectedSlot);
  const int type = WeaponItemType(weapon);
  const uint32_t origin = weapon ? CopterMuzzlePos(c, type) : PackPoint(self->X, self->Y);
  k.aimTargetUid = c->unit.AttackTargetUid;
  // A zero x means that no point is set, so the record's own aim is left alone.
  if (c->autoCombat && c->autoCombatPoint[0]) std::memcpy(k.aimPoint, c->autoCombatPoint, sizeof k.aimPoint);
  int ax = k.aimPoint[0], ay = k.aimPoint[1];
  if (Item* t = ItemFromUid(c->unit.AttackTargetUid)) {
    ax = t->X;
    ay = t->Y;
    // Against a moving target the aim goes to the computed lead point. A lead of 0 leaves the aim
    // at the target's present position.
    if (t->Speed != 0 && weapon) {
      uint32_t lead = 0;
      AimLeadPoint(weapon, t, origin, &lead);
      if (lead) {
        ax = PointX(lead);
        ay = PointY(lead);
      }
    }
  }
  const int minR = weapon ? MinRangeOf(weapon) : 0;
  const int maxR = weapon ? WeaponRangeFrom(weapon, self) : 0;
  const int fromY = type == 101 ? self->Y - BodyLift(self) : self->Y;
  const int d = OctDistance(ax - self->X, ay - fromY);
  // Outside the weapon's range the request is dropped without a shot. Dropped weapons are exempt
  // because they are not thrown at a distance.
  if (k.fireRequest && !WeaponTypeIsDropped(type) && (d < minR || d > maxR)) k.fireRequest = 0;
  k.aimFacing = DirectionOfDelta(ax - PointX(origin), ay - PointY(origin));
  c->unit.AimFacing = k.aimFacing;
  // Automatic combat forgets a target that is dead or undeployed. Otherwise it fires by itself
  // once the weapon is ready and the distance lies strictly between the limits: for 50 and 400,
  // from 51 to 399.
  if (c->autoCombat && c->unit.AttackTargetUid && weapon && minR != -2) {
    Item* t = ItemFromUid(c->unit.AttackTargetUid);
    if (!t || t->Health <= 0 || (t->Flags & kItemUndeployed)) {
      c->unit.AttackTargetUid = 0;
    } else if (WeaponIsReady(&c->unit, weapon) && type != 108 && type != 109 && minR < d && d < maxR) {
      k.fireRequest = 1;
    }
  }
  // A weapon item with count -2 as target accepts only a weapon of its own type, with 108 and 109
  // interchangeable. In turn, a weapon with minimum range -2 may not fire at any other target.
  if (Item* t = ItemFromUid(c->unit.AttackTargetUid); t && t->Type == kItemTypeWeapon && WeaponItemCount(t) == -2) {
    const int tt = WeaponItemType(t);
    const bool go = (tt == 108 || tt == 109) && (type == 108 || type == 109);
    if (tt != type && !go) k.fireRequest = 0;
  } else if (minR == -2) {
    k.fireRequest = 0;
  }
  if (k.fireRequest && weapon) FireUnderRules(c, weapon, &k);
  if (self->Parts.count > kCopterPartGun) {
    DisplayElement* gun = ItemElementAt(self, kCopterPartGun);
    // The firing animation is started once and not restarted while the request lasts. Each update
    // with a request pushes the end time out by 200 ms, so short gaps between shots do not make
    // the gun stop and start.
    if (IsForwardGun(type) && k.fireRequest) {
      if (gun->anim && gun->command != 315) AnimSetCommand(gun, 315, 1, 0);
      CopterGlobals.gunEndTime = GameInfo.GameClockMs + 200;
    } else if (GameInfo.GameClockMs >= CopterGlobals.gunEndTime && gun->anim && gun->command == 315) {
      AnimSetCommand(gun, 316, 1, 0);
    }
  }
  // Passengers man the side guns.
  int troopers = 0;
  for (int s = 1; s < c->slotCount; ++s)
    if (const Item* i = ItemFromUid(c->unit.SlotUids[s]); i && i->Type == kItemTypeTrooper) ++troopers;
  if (troopers == 0 || c->flightState == kLanded) return;
  // The side guns borrow the same control record for their own aim. The main weapon's aim fields
  // are saved here and put back at the end.
  const FlightControl saved = k;
  k.aimOnGround = 0;
  auto sideGun = [&](int slot, int turn, int mountType) {
    Item* gun = SlotWeapon(c, slot);
    if (!gun || !WeaponIsReady(&c->unit, gun)) return;
    // The side is reckoned from the wanted facing, 64 units being a quarter turn.
    const int dir = k.desiredFacing + turn;
    k.aimFacing = static_cast<uint8_t>(dir);
    const uint32_t uid = CopterTargetAlong(c, gun, dir);
    k.aimTargetUid = uid;
    Item* t = ItemFromUid(uid);
    // A side gun fires only at a target it has found, not into the empty air.
    if (!t) return;
    const int32_t name = t->NameIndex;
    if (name >= 0) {
      const NameTableEntry* e = NameTableAt(name);
      // Items whose script name starts with three underscores are spared by the side guns.
      if (e && std::strncmp(e->name, "___", 3) == 0) return;
    }
    const uint32_t mount = CopterMuzzlePos(c, mountType);
    // The search ran from the copter's centre, so the direction is worked out again from the gun's
    // own mount.
    k.aimFacing = DirectionOfDelta(t->X - PointX(mount), t->Y - PointY(mount));
    c->unit.AimFacing = k.aimFacing;
    k.fireRequest = 1;
    FireUnderRules(c, gun, &k);
  };
  sideGun(kSlotLeftGun, 64, 76);
  // One passenger serves the left gun; the right one needs a second passenger and the
  // kCopterAttack subtype.
  if (c->flyer.subtype == kCopterAttack && troopers >= 2) sideGun(kSlotRightGun, -64, 112);
  k.aimFacing = saved.aimFacing;
  k.aimTargetUid = saved.aimTargetUid;
  k.aimOnGround = saved.aimOnGround;
  c->unit.AimFacing = saved.aimFacing;
}

int CopterTargetFilter(Item* shooter, Item* weapon, Item* candidate, int32_t maxRange, int32_t minRange, int air) {
  // Answers 1 if the weapon may be aimed at the candidate. The air argument picks one class
  // exactly: with it set ground items are refused, without it airborne ones are.
  if (!shooter || !candidate) return 0;
  const int type = WeaponItemType(weapon);
  if (WeaponTypeIsDropped(type) || type == 101 || type == 96) return 0;
  const int d = OctDistance(candidate->X - shooter->X, candidate->Y - shooter->Y);
  if (d > maxRange || d < minRange) return 0;
  if (IsLandmine(candidate)) return 0;
  if (candidate->Health <= 0 && !(candidate->Flags & 0x100)) return 0;
  const bool airborne = UnitIsAirborne(candidate) != 0;
  if (air ? !airborne : airborne) return 0;
  if (candidate->Army == LocalArmy) return 0;
  // Ordinary candidates are accepted at this point. What follows concerns weapon items with count
  // -2, which need a weapon whose minimum range is -2 as well.
  if (candidate->Type != kItemTypeWeapon || WeaponItemCount(candidate) != -2) return 1;
  if (minRange != -2) return 0;
  if (type == 108 || type == 109) {
    // For these two types the candidate counts only while the script item named goplayer is alive
    // and deployed.
    const int32_t idx = FindNameTableName("goplayer");
    Item* go = idx >= 0 ? ItemFromUid(ResolveScriptItem(idx, 0)) : nullptr;
    return go && go->Health > 0 && !(go->Flags & kItemUndeployed);
  }
  const int ct = WeaponItemType(candidate);
  const int reach = ct >= 0 && ct < kWeaponTypeCount ? WeaponInfo[ct].value8 : 0;
  // The pointer, not the shooter, must be within the candidate type's value8.
  return OctDistance(candidate->X - MouseState.pointerWorldX, candidate->Y - MouseState.pointerWorldY) <= reach;
}

uint32_t FindBestTarget(Item* shooter, const uint32_t* items, int count, int maxRange, int minRange, int air) {
  // Picks the frontmost fitting item on screen, not the nearest one. Uids that no longer resolve
  // are skipped, and 0 means that nothing fitted.
  if (!shooter || !items) return 0;
  Item* best = nullptr;
  for (int n = 0; n < count; ++n) {
    Item* i = ItemFromUid(items[n]);
    if (!i || IsLandmine(i) || (i->Health <= 0 && !(i->Flags & 0x100))) continue;
    if ((UnitIsAirborne(i) != 0) != (air != 0)) continue;
    if (IsObjectItem(i) || i->Army == shooter->Army) continue;
    const int d = OctDistance(i->X - shooter->X, i->Y - shooter->Y);
    if (d < minRange || d > maxRange) continue;
    if (!best || InFront(i, best)) best = i;
  }
  return best ? best->Uid : 0;
}

uint32_t NearestObjectToView(Item* shooter, Item* weapon, int air, const Rect& rect) {
  // The grid query does the filtering by range and air or ground. Of what remains, the item
  // nearest the pointer is returned, and on a tie the first in the chain stays.
  const int maxRange = WeaponRangeFrom(weapon, shooter);
  const int minRange = weapon ? MinRangeOf(weapon) : 0;
  Item* chain = air ? GridQueryPixelsHittableAir(rect, &MapDisplayGrid, shooter, weapon, maxRange, minRange)
                    : GridQueryPixelsHittable(rect, &MapDisplayGrid, shooter, weapon, maxRange, minRange);
  Item* best = nullptr;
  int bestD = 0;
  for (Item* i = chain; i; i = i->QueryNext) {
    const int d = OctDistance(i->X - MouseState.pointerWorldX, i->Y - MouseState.pointerWorldY);
    if (!best || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  return best ? best->Uid : 0;
}

// ---------------------------------------------------------------------------
// Autopilot

void CopterAiFly(Copter* c, FlightControl* k) {
  // Fills the same control record as the player's steering, so both go through one flight model.
  // MoveGoal is rebuilt on every call from the destination or the ordered target, and thrust,
  // heading and weapon slot follow from it.
  Item* self = CopterItem(c);
  Unit& u = c->unit;
  if (self->Speed == 0) k->desiredFacing = u.AimFacing;
  u.MoveGoal = 0;
  if (c->wingmanIndex == 1 || c->wingmanIndex == 2) {
    Copter* p = GetArmyCopter(LocalArmy);
    if (!p || p == c) return;  // no player copter to keep beside
    Item* pi = CopterItem(p);
    // A wingman copies the player's altitude, facing and target, so the group flies and fights as
    // one.
    c->altitudeOffset = p->altitudeOffset;
    k->desiredSpeed = pi->Speed;
    k->desiredFacing = pi->Facing;
    c->flyer.flightHeights = p->flyer.flightHeights;
    u.AiMode = kAiDefend;
    if (p->unit.AttackTargetUid) u.AttackTargetUid = p->unit.AttackTargetUid;
    // Once its time is up the wingman heads for the top of the map, where CopterUpdate undeploys
    // it.
    if (GameInfo.GameClockMs >= self->Timer) {
      u.Destination = PackPoint(self->X, 10);
    } else {
      // The wingman's place is 200 units from the player, 52 direction units (about 73 degrees) to
      // one side of his facing, and is worked out afresh as he moves.
      const int d = pi->Facing + (c->wingmanIndex == 1 ? 52 : -52);
      u.Destination = PackPoint(pi->X + static_cast<int>(DirectionDX(d) * 200),
                                pi->Y + static_cast<int>(DirectionDYScaled(d) * 200));
    }
  }
  AiContext ctx;
  AiAssessVehicle(&u, &ctx);
  const uint32_t found = ctx.Found ? ctx.Found->Uid : 0;
  const int bandLow = ctx.BandLow;
  auto gone = [](uint32_t uid) {
    const Item* i = ItemFromUid(uid);
    return !i || i->Health <= 0;
  };
  // Dead or vanished targets are dropped before use; the order branch below reads the ordered item
  // without a null test and relies on this.
  if (u.OrderTargetUid && gone(u.OrderTargetUid)) u.OrderTargetUid = 0;
  if (c->autoCombatUid && gone(c->autoCombatUid)) c->autoCombatUid = 0;
  const int lift = self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody)->lift : 0;
  if (u.Destination && ctx.DestinationDistance > 18) {
    u.MoveGoal = u.Destination;
    // A wingman keeps the player's facing that it copied above; other copters look where they fly.
    if (!c->wingmanIndex)
      k->desiredFacing = DirectionOfDelta(PointX(u.Destination) - self->X, PointY(u.Destination) - (self->Y - lift));
    if (found && !c->autoCombat) u.AttackTargetUid = found;
  } else if (u.OrderTargetUid && !c->isPlayerCopter) {
    Item* t = ItemFromUid(u.OrderTargetUid);
    u.MoveGoal = PackPoint(t->X, t->Y);
    k->desiredFacing = DirectionOfDelta(t->X - self->X, t->Y - self->Y);
    if (!UnitIsFriendlyTo(self, t)) u.AttackTargetUid = t->Uid;
  } else {
    u.Destination = 0;
    u.MoveGoal = 0;
    k->desiredFacing = self->Facing;
  }
  if (!c->isPlayerCopter) {
    if (c->autoCombatUid) u.AttackTargetUid = c->autoCombatUid;
    // A newly found target is taken when there is none, or when the present one is farther off
    // than bandLow. Automatic combat sticks to its target whatever the distance.
    bool take = !u.AttackTargetUid && !c->autoCombatUid;
    if (!take && !c->autoCombat && u.AttackTargetUid) {
      const Item* t = ItemFromUid(u.AttackTargetUid);
      take = t && OctDistance(t->X - self->X, t->Y - self->Y) > bandLow;
    }
    if (found && take) {
      u.AttackTargetUid = found;
      if (!u.OrderTargetUid && u.AiMode == kAiAttack) UnitSetTarget(self, ItemFromUid(found));
    }
    if (u.AiMode == kAiIgnore) u.AttackTargetUid = 0;
  }
  if (u.MoveGoal) {
    const int gx = PointX(u.MoveGoal), gy = PointY(u.MoveGoal);
    const int d = OctDistance(gx - self->X, gy - self->Y);
    k->desiredHeading = DirectionOfDelta(gx - self->X, gy - self->Y);
    bool stop = false;
    if (c->autoCombat && u.OrderTargetUid && u.AttackTargetUid == u.OrderTargetUid) {
      Item* w = SlotWeapon(c, u.SelectedSlot);
      if (w) {
        const int minR = MinRangeOf(w);
        // Too close for the weapon, the copter backs away from its facing. Beyond that it thrusts
        // only while past the middle of the range: with limits 100 and 500 it approaches down to
        // 300 and coasts between 100 and 300.
        if (d < minR) {
          c->flyer.thrust = 1;
          k->desiredHeading = static_cast<uint8_t>(self->Facing + 128);
        } else {
          c->flyer.thrust = d > (minR + WeaponRangeFrom(w, self)) / 2;
        }
      } else if (d < 40) {
        u.MoveGoal = 0;
        u.OrderTargetUid = 0;
        return;
      } else {
        c->flyer.thrust = 1;
      }
      const Item* t = ItemFromUid(u.AttackTargetUid);
      const int delta = t ? DirDiff(DirectionOfDelta(t->X - self->X, t->Y - self->Y), self->Facing) : 0;
      // More than 3 units off the target's bearing, a quarter turn is added to the heading on that
      // side, so the copter slips sideways while it turns to face the target.
      if (delta > 3) {
        c->flyer.thrust = 1;
        k->desiredHeading = static_cast<uint8_t>(k->desiredHeading + 64);
      } else if (delta < -3) {
        c->flyer.thrust = 1;
        k->desiredHeading = static_cast<uint8_t>(k->desiredHeading - 64);
      }
    } else if (d < 40) {
      // Within 40 the goal counts as reached. With an ordered target the copter just stops
      // thrusting and keeps the order; otherwise the goal is cleared.
      stop = true;
      if (u.OrderTargetUid) {
        c->flyer.thrust = 0;
      } else {
        u.MoveGoal = 0;
        u.OrderTargetUid = 0;
      }
    } else {
      c->flyer.thrust = 1;
    }
    if (!stop) {
      // An obstacle ahead overrides the course chosen above, so this has to come last.
      if (c->flyer.feelerFlags & kFeelerAhead) k->desiredHeading = static_cast<uint8_t>(FeelerSide(self, &c->flyer));
      if (c->flightState == kLanded) CopterTakeOff(c);
    }
  } else {
    c->flyer.thrust = 0;
  }
  if (!c->isPlayerCopter && u.AttackTargetUid) {
    Item* t = ItemFromUid(u.AttackTargetUid);
    // The autopilot's chosen slot is used only from the weapon's minimum range outwards. Closer
    // in, or with a dropped weapon or torpedo against an airborne target, it falls back to slot 0.
    Item* w = SlotWeapon(c, c->aiSlot);
    if (w && t && OctDistance(t->X - self->X, t->Y - self->Y) >= MinRangeOf(w))
      u.SelectedSlot = (WeaponTypeIsDroppedOrTorpedo(WeaponItemType(w)) && UnitIsAirborne(t)) ? 0 : c->aiSlot;
    else
      u.SelectedSlot = 0;
    // Facing the target wins over facing the direction of travel; the heading is left alone, so
    // the copter can fly one way and look another.
    if (t) k->desiredFacing = DirectionOfDelta(t->X - self->X, t->Y - self->Y);
  }
}
