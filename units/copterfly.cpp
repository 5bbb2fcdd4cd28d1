// The copter's per-frame update and flight model: steering the control
// record's wishes into facing, heading, speed and altitude, landing and
// take-off, smoke and malfunctions, and the body animation modes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "missions/event.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "shell/sprite.h"
#include "shell/timer.h"
#include "ui/options.h"
#include "ui/dashboard.h"
#include "units/copter.h"
#include "units/copterglobals.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/target.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "world/itemkind.h"
#include "world/force.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {

uint32_t Now() { return GameInfo.GameClockMs; }
float FrameSeconds() { return GameInfo.FrameSeconds; }
bool NetGame() { return GameInfo.NetworkMode != 0; }

// Signed difference a - b of two directions, -128..127.
int DirDiff(int a, int b) { return static_cast<int8_t>(static_cast<uint8_t>(a - b)); }

// Turns the shorter way round and stops exactly on the goal instead of swinging past it. From 250
// to 10 with step 8 the difference is 16, so the result is 258, which wraps to 2.
uint8_t TurnToward(uint8_t from, uint8_t to, int step) {
  const int d = DirDiff(to, from);
  if (std::abs(d) <= step) return to;
  return static_cast<uint8_t>(from + (d > 0 ? step : -step));
}

// Sound rows for the engine: landed, flying and badly damaged, with one column per copter type as
// given by TypeIndex.
constexpr int kEngineRows[3][4] = {{84, 85, 86, 87}, {73, 74, 75, 76}, {111, 112, 113, 114}};
constexpr int kBumpRows[4] = {107, 108, 109, 110};

// Keeps the subtype within the sound and attach-point tables that it indexes.
int TypeIndex(const Copter* c) { return std::clamp(c->flyer.subtype, 0, kCopterTypeCount - 1); }

// When this holds, CopterSteerStep halves the top speed and doubles the braking, which shortens
// the distance covered per frame.
bool LowFrameRate() { return FramesPerSecond < 15 || SlowGameMode; }

void SmokeAndMalfunctions(Copter* c) {
  Item* self = CopterItem(c);
  const bool local = ArmyIsLocal(self->Army);
  // A single update with 100 or more damage has an even chance of breaking something, but only on
  // the player's copter at difficulty 2 and while nothing else is broken.
  if (GameInfo.Difficulty == 2 && c->isPlayerCopter && self->Health > 0 && c->malfunction == 0 &&
      c->damageThisFrame >= 100 && (GameRand() & 1)) {
    c->malfunction = 1 + GameRand() % kCopterMalfunctionMax;
    PlaySfx(183, 0, 0, self->X, self->Y);
  }
  // Cleared after the test above, so the sum covers the hits since the previous update and not the
  // whole fight.
  c->damageThisFrame = 0;
  if (local) {
    const int full = self->FullHealth;
    // With full health 800, heavy smoke starts below 50 and light smoke below 100. Copters of
    // other machines keep the level they have.
    c->smokeLevel = self->Health < full / 16 ? 2 : self->Health < full / 8 ? 1 : 0;
  }
  if (c->smokeLevel && Now() >= c->smokeTime) {
    // Heavy smoke puffs every 100 ms, light smoke every 400 ms.
    c->smokeTime = Now() + (c->smokeLevel == 2 ? 100 : 400);
    const int behind = self->Facing + 128;
    const int lift = self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody)->lift : 0;
    CreateExplosion(self->X + static_cast<int>(DirectionDX(behind) * 50),
                    self->Y + static_cast<int>(DirectionDYScaled(behind) * 50), lift, c->smokeLevel == 2 ? 146 : 132,
                    self->Army, self->Uid, 0, 0, 0, 0);
    // CopterUpdate adds this to the player's heading and facing while his copter is badly hurt.
    if (local && GameInfo.Difficulty > 0) c->smokeWobble = 10;
  }
  // Malfunction 3 is a slow burn, costing 4 damage once a second.
  if (c->malfunction == 3 && Now() >= c->burnTime) {
    c->burnTime = Now() + 1000;
    CopterDamage(c, 4, 0, 0, 0);
    CreateExplosion(self->X, self->Y, self->Altitude - GroundHeightAtTile(self->Tile), 146, self->Army, self->Uid, 0, 0,
                    0, 0);
  }
}

void EngineSound(Copter* c) {
  Item* self = CopterItem(c);
  if (c->flightState == kCrashing) return;
  const int t = TypeIndex(c);
  int row;
  if (c->flightState == kLanded)
    row = kEngineRows[0][t];
  else if (self->FullHealth < 1 || static_cast<int64_t>(self->Health) * 4 < self->FullHealth)
    row = kEngineRows[2][t];
  else
    row = kEngineRows[1][t];
  PlaySfx(row, 1, 0, self->X, self->Y);
}

// The stick counts here from 100, less than the 256 that CopterPlayerSteer asks for, so a slight
// push already refuses a landing without steering the copter.
bool PlayerWantsToMove() {
  if (ActionHeld(kActionForward) || ActionHeld(kActionBackward) || ActionHeld(kActionStrafeLeft) ||
      ActionHeld(kActionStrafeRight))
    return true;
  if (MouseButtonDown(0) && !PointerOverDashboard()) return true;
  return std::abs(JoystickState.axisX) > 100 || std::abs(JoystickState.axisY) > 100;
}

}  // namespace

// Turns the signed angle between facing and course into an animation mode. Below 4 it is straight
// flight (4), and from 120 up to the half turn it is flying backwards (7). Between them the modes
// come in mirrored pairs: a difference of 64 gives 3 and -64 gives 2.
int CopterBankMode(int d) {
  const int a = std::abs(d);
  if (a < 4) return 4;
  if (d >= 4 && d < 32) return 6;
  if (d > -32 && d <= -4) return 5;
  if (d >= 32 && d < 96) return 3;
  if (d > -96 && d <= -32) return 2;
  if (d >= 96 && d < 120) return 9;
  if (d > -120 && d <= -96) return 8;
  return 7;
}

void CopterTakeOff(Copter* c) {
  Item* self = CopterItem(c);
  // The take-off event is raised only when leaving the ground. Breaking off a landing just changes
  // the state, and in any other state the call does nothing.
  if (c->flightState == kLanded) {
    self->VerticalSpeed = c->flyer.climbRate;
    c->flightState = kTakeOff;
    EventTrigger(kEventCopterTakeoff, 0, self->Uid, 0, 0, 0, 0, 0, 0, 0);
  } else if (c->flightState == kLanding) {
    c->flightState = kTakeOff;
  }
}

// Returns 0 when the descent has begun and 1 when it is refused.
int CopterBeginLanding(Copter* c) {
  if (!c) return 1;
  Item* self = CopterItem(c);
  if (c->carriedUid || c->malfunction == 5 || c->malfunction == 8) return 1;
  // Held movement input would make CopterPlayerSteer cancel the landing at once, so it is not
  // started at all.
  if (c->isPlayerCopter && self->Army == LocalArmy && PlayerWantsToMove()) return 1;
  if (self->Health <= 0 || !PointInRect(MapState.PlayArea, PackPoint(self->X, self->Y))) return 1;
  self->VerticalSpeed = -c->flyer.climbRate;
  c->flightState = kLanding;
  self->Speed = 0;
  c->flyer.thrust = 0;
  return 0;
}

void CopterSteerStep(Copter* c, FlightControl* k) {
  // Replaces the wishes in the control record with what can be reached in this frame. Afterwards
  // desiredFacing, desiredHeading and desiredSpeed are the values that CopterApplyMotion copies
  // into the item.
  Item* self = CopterItem(c);
  if (self->Health <= 0 || c->flightState == kLanding || c->flightState == kLanded) return;
  const float fs = FrameSeconds();
  // At least 1 per frame, or short frames would round the change to zero: a rate of 30 over 0.02 s
  // is 0.6, and the copter would not slow down at all.
  int brake = std::max(1, static_cast<int>(c->flyer.brakeRate * fs));
  const int accel = std::max(1, static_cast<int>(c->flyer.acceleration * fs));
  const int maxSpeed = c->flyer.topSpeed;
  int top = maxSpeed;
  if (LowFrameRate()) {
    brake *= 2;
    top /= 2;
  }
  if (c->malfunction == 9) top /= 2;
  int speed = self->Speed;
  if (c->flyer.thrust) {
    k->bankMode = CopterBankMode(DirDiff(self->Facing, k->desiredHeading));
    if (speed <= top)
      speed = std::min(top, speed + accel);
    else
      speed -= brake;
  } else {
    k->bankMode = 1;
    speed = std::max(0, speed - brake);
  }
  // This is 1 at rest and 0 at top speed, and makes the copter turn more sharply the slower it
  // flies.
  const float b = maxSpeed > 0 ? 1.0f - static_cast<float>(speed) / maxSpeed : 1.0f;
  const int turnTop = c->flyer.turnRate;
  // A restored speed far above the top speed (saves are untrusted) must not
  // carry the turn rate past what an int holds.
  auto turnRate = [b](int least) { return static_cast<int>(std::clamp((512 - least) * b + least, -1e9f, 1e9f)); };
  // The rate falls from 512 at rest to the type's own rate at full speed. With a rate of 128 and
  // half speed it is 384 * 0.5 + 128 = 320 units per second.
  const int rate = turnRate(turnTop);
  k->desiredFacing = TurnToward(self->Facing, k->desiredFacing, std::max(1, static_cast<int>(rate * fs)));

  const int h = c->flyer.thrust ? c->thrustTurnRate : c->coastTurnRate;
  const int hrate = turnRate(h);
  const int hstep = std::max(1, static_cast<int>(hrate * fs));
  const uint8_t heading = c->flyer.travelHeading;
  // A wish for the exact opposite course does not swing the heading round. The copter brakes on
  // its old course first, and once it stands still the new heading applies at once.
  if (std::abs(DirDiff(k->desiredHeading, heading)) == 128) {
    if (speed > 0) {
      speed = std::max(0, speed - brake);
      k->desiredHeading = heading;
    }
  } else {
    k->desiredHeading = TurnToward(heading, k->desiredHeading, hstep);
  }
  // The rebound after a bump. Mode 2 throws the copter back at the stored speed for one step. Mode
  // 1 then brakes at four times the usual rate until it stops, after which the heading is turned
  // back by a half turn.
  if (c->forcedTurnMode) {
    k->desiredHeading = c->forcedHeading;
    if (c->forcedTurnMode == 2) {
      speed = c->forcedSpeed;
      c->forcedTurnMode = 1;
    } else {
      speed -= std::max(1, 4 * brake);
      if (speed <= 0) {
        speed = 0;
        c->forcedTurnMode = 0;
        k->desiredHeading = static_cast<uint8_t>(c->forcedHeading + 128);
      }
    }
  }
  // Near its goal an autopilot copter takes no more speed than the distance left, so that it does
  // not fly past.
  if (c->unit.AiControlled && c->unit.MoveGoal) {
    const uint32_t g = c->unit.MoveGoal;
    const int d = OctDistance(PointX(g) - self->X, PointY(g) - self->Y);
    if (d <= speed - brake) speed = std::max(0, d);
  }
  // Must come after every other change of speed, so that the copter hangs still while the winch is
  // let out with a load.
  if (c->winchState == kExtending && c->carriedUid) speed = 0;
  k->desiredSpeed = speed;
}

void CopterTerrainLookAhead(Copter* c) {
  Item* self = CopterItem(c);
  FlightControl& k = c->flyer.control;
  if (!k.desiredSpeed) return;
  // Looks 48 units along the course and rises if the surface there cuts through the copter's own
  // height. At altitude 60 with height 30, a surface at 80 sets the target to 90. A surface at 100
  // lies above the copter's top and changes nothing.
  const int x = self->X + static_cast<int>(DirectionDX(k.desiredHeading) * 48);
  const int y = self->Y + static_cast<int>(DirectionDY(k.desiredHeading) * 48);
  const int h = std::max<int>(SurfaceHeightAt(PackPoint(x, y)), c->flyer.platformHeight);
  if (self->Altitude < h && self->Altitude + self->Height >= h) k.targetAltitude = static_cast<int16_t>(h + 10);
}

void CopterMotionStep(Copter* c, FlightControl* k, uint32_t* out) {
  Item* self = CopterItem(c);
  // CopterSteerStep returns early for a landed copter and is not called for a dead one, so both
  // are left with speed 0.
  k->desiredSpeed = 0;
  *out = PackPoint(self->X, self->Y);
  if (self->Health > 0) {
    CopterSteerStep(c, k);
    k->desiredFacing = static_cast<uint8_t>(k->desiredFacing + ApplyForce(self));
    // Malfunction 8 makes a standing copter spin in jerks, 16 units per frame during every second
    // 40 ms period.
    if (c->malfunction == 8 && self->Speed == 0 && (Now() / 40) % 2 == 0) k->desiredFacing += 16;
  }
  const bool airborne = c->flightState != kLanded && c->flightState != kLanding;
  if (airborne) {
    const int moved = FlyerMove(self, &c->flyer, out);
    // The way was blocked. Goal and order are dropped, so that the copter does not push on against
    // the obstacle.
    if (moved == 0) {
      if (self->Speed > 20) PlaySfx(kBumpRows[TypeIndex(c)], 0, 0, self->X, self->Y);
      const int speed = self->Speed;
      k->desiredSpeed = 0;
      c->unit.MoveGoal = 0;
      c->unit.OrderTargetUid = 0;
      // Sets up the rebound, which the next CopterSteerStep carries out.
      if (!NetGame()) {
        c->forcedTurnMode = 2;
        c->forcedSpeed = speed;
        c->forcedHeading = static_cast<uint8_t>(c->flyer.travelHeading + 128);
      }
    }
    if (!c->flyer.flightHeights) CopterTerrainLookAhead(c);
  }
  // Without speed the course follows the facing, so the copter sets off in the direction it is
  // looking.
  if (k->desiredSpeed == 0) k->desiredHeading = k->desiredFacing;
  // A carried load hangs below, so the wanted altitude is at least the load's height plus 10. If
  // the load no longer exists the link is cleared.
  if (c->carriedUid) {
    if (Item* load = ItemFromUid(c->carriedUid))
      k->targetAltitude = static_cast<int16_t>(std::max<int>(k->targetAltitude, load->Height + 10));
    else
      c->carriedUid = 0;
  }
}

void CopterAltitudeUpdate(Copter* c, FlightControl* k) {
  Item* self = CopterItem(c);
  // A copter of another machine takes the altitude received for it; 0 stands for none.
  if (!ArmyIsLocal(self->Army) && c->netAltitude && c->netAltitude != self->Altitude) ItemSetAltitude(self, c->netAltitude);
  const int g = GroundHeightAtTile(self->Tile);
  const int p = c->flyer.platformHeight;
  const int a = self->Altitude;
  const int floor = std::max(g, p);
  // Reaching the ground or a platform ends a landing. The landed state is set here once, so the
  // event is raised once, and the remainders are cleared to leave no leftover movement. A copter
  // that is not landing is lifted to 2 above the floor instead.
  if (a <= g || a <= p) {
    if (c->flightState == kLanding || c->flightState == kLanded) {
      ItemSetAltitude(self, floor);
      if (c->flightState == kLanding) {
        c->flightState = kLanded;
        self->XRemainder = self->YRemainder = self->AltitudeRemainder = 0;
        self->VerticalSpeed = 0;
        k->desiredSpeed = 0;
        c->flyer.thrust = 0;
        EventTrigger(kEventCopterLand, 0, self->Uid, 0, 0, 0, 0, 0, 0, 0);
      }
      return;
    }
    ItemSetAltitude(self, floor + 2);
  }
  const float fs = FrameSeconds();
  if (c->flightState == kLanding) {
    self->VerticalSpeed = -c->flyer.climbRate;
  } else if (c->flightState == kInFlight) {
    // Over tiles with the 0x10 bit the climb is 800 in place of the type's own rate.
    const float climb = (MapState.Layers.Trig && self->Tile < MapState.Layers.TileCount &&
                         (MapState.Layers.Trig[self->Tile] & 0x10))
                            ? 800.0f
                            : c->flyer.climbRate;
    int target = k->targetAltitude;
    if (!NetGame()) {
      // Hovering bobs through eight steps of 100 ms. Below an eighth of full health the swing is
      // three times as large. Network games leave it out.
      if (Now() >= c->bobTime) {
        c->bobTime = Now() + 100;
        c->bobPhase = static_cast<int16_t>(c->bobPhase % 8 + 1);
        static const int kBob[8] = {1, 2, 1, 0, -1, -2, -1, 0};
        c->bobOffset = kBob[c->bobPhase - 1] * (self->Health < self->FullHealth / 8 ? 3 : 1);
      }
      target += c->bobOffset;
    }
    self->VerticalSpeed = 0;
    const float step = std::max(1.0f, climb * fs);
    const int alt = self->Altitude;
    // The last step gets just the speed that covers what is left: 3 units in a frame of 0.02 s
    // need 150 per second. Otherwise the copter would shoot past its altitude and come back.
    if (alt < target) {
      self->VerticalSpeed = (target - alt <= step && fs > 0) ? (target - alt) / fs : climb;
    } else if (alt > target && !(self->Force && self->Force->stepZ)) {
      self->VerticalSpeed = (alt - target <= step && fs > 0) ? -(alt - target) / fs : -climb;
    }
  } else if (c->flightState == kTakeOff || c->flightState == kCrashing) {
    // The climb counts as flight from 10 above the floor.
    c->flightState = self->Altitude < floor + 10 ? kTakeOff : kInFlight;
    if (c->flightState == kTakeOff && self->Altitude < k->targetAltitude - 30) self->VerticalSpeed = c->flyer.climbRate;
  }
}

void CopterSetAnimMode(Copter* c, int mode) {
  Item* self = CopterItem(c);
  // Without the full set of parts there is nothing to animate, so the mode is only noted.
  if (self->Parts.count < kCopterPartCount) {
    c->animMode = mode;
    return;
  }
  const bool alive = self->Health > 0;
  const bool weak = self->Health < self->FullHealth / 8;
  DisplayElement* light3 = ItemElementAt(self, 8);
  if (alive && (c->flightState == kLanding || c->flightState == kLanded || weak))
    DisplayElementShow(light3);
  else
    DisplayElementHide(light3);
  const bool crashCurrent = c->animMode == 10 || c->animMode == 11;
  const bool crashMode = mode == 10 || mode == 11;
  // Once a crash mode is shown, no ordinary mode can replace it.
  if (mode == c->animMode || (crashCurrent && !crashMode)) return;
  DisplayElement* body = ItemElementAt(self, kCopterPartBody);
  const bool bodyDone = !body->anim || AnimIsFinished(body);
  // An ordinary change waits until 500 ms have passed since the last one, unless the body's
  // animation has already ended. This keeps the picture from flickering when the angle wavers
  // round a limit.
  if (!crashMode && Now() < c->animChangeTime && !bodyDone) return;
  c->animChangeTime = Now() + 500;
  static const int kCommands[kAnimModeCount] = {300, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 313};
  const int m = std::clamp(mode, 0, kAnimModeCount - 1);
  // The body takes an ordinary mode only when its running animation is over, while a crash cuts in
  // at once and takes the shadow with it.
  if (bodyDone || crashMode) {
    if (body->anim) AnimSetCommand(body, kCommands[m], 1, 0);
    c->animMode = mode;
    if (crashMode) {
      DisplayElement* shadow = ItemElementAt(self, kCopterPartBodyShadow);
      if (shadow->anim) AnimSetCommand(shadow, kCommands[m], 1, 0);
    }
  }
  for (int part : {kCopterPartSecond, kCopterPartSecondShadow, kCopterPartGun}) {
    DisplayElement* e = ItemElementAt(self, part);
    if (crashMode) {
      DisplayElementHide(e);
    } else if (e->anim && AnimIsFinished(e)) {
      AnimSetCommand(e, part == kCopterPartGun ? 316 : 300, 1, 0);
    }
  }
  if (alive) {
    // Parts 5 and 6 light up for the two mirrored sides of the bank modes, part 7 when flying
    // backwards. A badly damaged copter shows them all.
    auto light = [&](int part, bool on) {
      DisplayElement* e = ItemElementAt(self, part);
      if (on || weak)
        DisplayElementShow(e);
      else
        DisplayElementHide(e);
    };
    light(5, m == 2 || m == 5 || m == 8);
    light(6, m == 3 || m == 6 || m == 9);
    light(7, m == 7 || m == 8);
  }
}

void CopterAttachPoint(Item* item, DisplayElement* part, int index) {
  if (!item || !part) return;
  // The copter's own position is the fallback for each early return and for sprites that lack the
  // wanted point.
  part->position = PackPoint(item->X, item->Y);
  Copter* c = AsCopter(item);
  if (!c || item->Parts.count <= kCopterPartBody) return;
  const DisplayElement* body = ItemElementAt(item, kCopterPartBody);
  const Sprite* image = body ? body->image : nullptr;
  if (!image) return;
  int point = -1;
  if (index == kCopterPartGun) {
    part->position = PackPoint(item->X + image->attachX, item->Y + image->attachY);
    return;
  } else if (index >= 5 && index <= 8 && item->Health > 0) {
    // One row per copter type and one column for each of the parts 5 to 8; the entries are attach
    // point numbers in the body sprite.
    static const int kPoints[4][4] = {{5, 6, 4, 3}, {5, 6, 4, 3}, {5, 6, 7, 0}, {7, 8, 9, 0}};
    point = kPoints[TypeIndex(c)][index - 5];
  }
  if (point < 0) return;
  if (point < image->attachCount)
    part->position = PackPoint(item->X + image->attachPoints[point][0], item->Y + image->attachPoints[point][1]);
}

void CopterApplyMotion(Copter* c, FlightControl* k, uint32_t point) {
  Item* self = CopterItem(c);
  // The old values have to be saved before the control record overwrites them.
  self->PrevX = self->X;
  self->PrevY = self->Y;
  self->PrevAltitude = self->Altitude;
  self->PrevFacing = self->Facing;
  self->Facing = k->desiredFacing;
  c->unit.AimFacing = k->desiredFacing;
  c->flyer.travelHeading = k->desiredHeading;
  self->Speed = k->desiredSpeed;
  // The altitude comes before the animation because it may change the flight state, which decides
  // whether the landing light shows.
  CopterAltitudeUpdate(c, k);
  CopterSetAnimMode(c, k->bankMode);
  ItemSetElementFacings(self);
  (void)point;
  ItemMoveStep(self, self->Altitude, 0, 0, c->flyer.travelHeading);
  // The move only stores the position: the parts go to their attach points
  // and into the display grid at their new place and height here.
  ItemSyncElements(self);
  // Platform height and feelers are measured at the new place and used by the next update, for the
  // altitude and for the autopilot's avoidance.
  UpdatePlatformHeight(self, &c->flyer);
  CopterRopeDisplay(c);
  ProbeFeelers(self, &c->flyer);
}

void CopterUpdate(Copter* c) {
  if (!c) return;
  Item* self = CopterItem(c);
  FlightControl& k = c->flyer.control;
  // A wingman whose time is up leaves once it is near the map's top edge, more than 40 above the
  // visible view, or without a player copter to accompany.
  if (c->wingmanIndex && Now() >= self->Timer) {
    if (self->Y < MapState.PlayArea.top + 20 || self->Y < MapState.CameraCentre.y - 40 - (MapViewRect.bottom - MapViewRect.top) / 2 ||
        !GetArmyCopter(LocalArmy)) {
      ItemUndeploy(self);
      return;
    }
  }
  SmokeAndMalfunctions(c);
  EngineSound(c);
  CopterRunPendingAction(c);
  // The body's height from the definition, not the item's hit height: a
  // copter standing on the ground must reach its clearance over it.
  const int height = c->flyer.height;
  int top = self->Altitude + height;
  // Where flight heights apply, the top counts as at least the tile's flight height plus the body,
  // even if the copter is lower at the moment.
  if (c->flyer.flightHeights) top = std::max<int>(top, MapTileFlightHeight(self->Tile) + height);
  c->flyer.topAltitude = static_cast<int16_t>(std::clamp(top, INT16_MIN, INT16_MAX));
  if (c->flightState != kLanded && c->flightState != kLanding) FlyerUnstick(self, &c->flyer);
  // The copter's own footprint is lifted for the move and stamped again at the end, so that it
  // does not stand in its own way.
  CopterClearFootprint(self);
  bool alive = self->Health > 0;
  if (!alive) {
    if (CopterCrashStep(c)) return;
    // Keeps the current mode, so that CopterApplyMotion does not replace the animation of a
    // falling copter.
    k.bankMode = c->animMode;
  } else if (!ArmyIsLocal(self->Army)) {
    CopterApplyRemoteMotion(c);
  } else if (c->unit.AiControlled) {
    CopterAiFly(c, &k);
    CopterWinchUpdate(c);
  } else {
    if (GameInfo.ControlledUnit != self && c->isPlayerCopter && !ConsoleTyping && !InputLogActive &&
        !GameInfo.CameraFocusItem)
      CameraFollowPlayerCopter();
    // While text is typed or input is locked the copter coasts; the keys must not steer it.
    if (CharHandler || GameInfo.InputLock) {
      c->flyer.thrust = 0;
    } else if (GameInfo.ControlledUnit == self) {
      // Without automatic combat a target lasts for one update, and CopterPlayerFire must name it
      // again.
      if (!c->autoCombat) {
        c->autoCombatPoint[0] = c->autoCombatPoint[1] = c->autoCombatPoint[2] = 0;
        c->unit.AttackTargetUid = 0;
      }
      c->unit.MoveGoal = 0;
      c->unit.OrderTargetUid = 0;
      // The search reveals what is around the helicopter on the strategic map.
      if (Now() >= c->unit.NextSearchTime) {
        int distance = 0, seen = 0, first = 0;
        uint8_t direction = 0;
        FindTarget(&c->unit, &distance, &direction, &seen, &first, 0);
      }
      CopterPlayerSteer(c, &k);
      CopterPlayerFire(c, &k);
      // Has to follow the steering, which would otherwise overwrite the wobble.
      if (self->Health < self->FullHealth / 8 && GameInfo.Difficulty > 0 && c->flightState != kLanded) {
        k.desiredHeading = static_cast<uint8_t>(k.desiredHeading + c->smokeWobble);
        k.desiredFacing = static_cast<uint8_t>(k.desiredFacing + c->smokeWobble);
      }
    }
    CopterWinchUpdate(c);
  }
  if (self->Health > 0) {
    if (ArmyIsLocal(self->Army)) {
      CopterAim(c);
    } else if (c->fireBits) {
      // Replays the shots received for a remote copter. The first record may aim at a bare point,
      // while the other two need a target that still exists. Going through CopterFireWith leaves
      // the round count alone, and clearing the bits afterwards makes each shot happen once.
      for (int r = 0; r < 3; ++r) {
        static const uint8_t kShot[3] = {1, 2, 4};
        if (!(c->fireBits & kShot[r])) continue;
        const CopterFireRecord& rec = c->fireRecords[r];
        Item* weapon = ItemFromUid(rec.weaponUid);
        if (!weapon || (r > 0 && !ItemFromUid(rec.targetUid))) continue;
        if (r == 0 && !rec.targetUid && !rec.aim[0]) continue;
        c->unit.AttackTargetUid = rec.targetUid;
        k.aimTargetUid = rec.targetUid;
        for (int i = 0; i < 3; ++i) k.aimPoint[i] = r == 0 ? rec.aim[i] : 0;
        k.fireRequest = 1;
        CopterFireWith(c, weapon, &k);
      }
      c->fireBits = 0;
    }
  }
  uint32_t point = 0;
  // Motion comes after aiming, so shots leave from the position the copter had at the start of the
  // update.
  CopterMotionStep(c, &k, &point);
  CopterApplyMotion(c, &k, point);
  if (c->flightState == kLanded) self->Speed = 0;
  StampItemFootprint(self);
}
