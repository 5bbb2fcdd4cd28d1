// The player driving a vehicle: steering and turret keys, driving to a
// clicked point, orders to the selection and firing, sharing the control
// state of the trooper controls.
#include <cstdlib>

#include "net/comm.h"
#include "platform/clock.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "shell/maths.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "ui/pointer.h"
#include "units/aiming.h"
#include "units/orders.h"
#include "units/target.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/trooperplayer.h"
#include "units/unit.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/itemparts.h"
#include "shell/anim.h"

namespace {
// Button numbers as the MouseButton calls take them; note that the right button is 0 and the left
// 1.
constexpr int kRight = 0, kLeft = 1, kMiddle = 2;
constexpr int kTank = 1;
constexpr int kFireInput = 8;
constexpr uint32_t kClickMs = 500;

// The press of the right button for which the pointer was last kept near.
uint32_t gKeptPress = 0;

uint32_t Clock() { return GameInfo.GameClockMs; }
uint32_t At(const Item* item) { return PackPoint(item->X, item->Y); }
uint32_t PointerPoint() { return PackPoint(MouseState.pointerWorldX, MouseState.pointerWorldY); }
int State() { return TrooperControlState(); }
void SetState(int state) { TrooperControlSetState(state); }

// A dragWord of -1 means the map already owns the pointer, so the dashboard test is skipped. The
// control states below set it to -1, which lets a drag begun on the map go on over the dashboard.
bool PointerOnMap() { return MouseState.dragWord == -1 || (MouseState.dragWord == 0 && !PointerOverDashboard()); }
// Button presses are timed by the tick count.
bool RightPressOld() { return plat::TickCount() - MouseButtonPressTime(kRight) > kClickMs; }
// The dashboard's command mode of the pointer (0 none).
int PointerMode() { return GameInfo.PlayerPointerState; }
// Modes 2 and 3 turn the vehicle's own gun to the pointer. Mode 6 is tested apart, because there
// the hero's weapon fires instead.
bool AimMode() { return PointerMode() == 2 || PointerMode() == 3; }

// Weapons with a charge left may be fired; lobbed ones wait for the marker,
// the rest fire at once.
bool MayFire(Item* weapon) { return weapon && WeaponCount(weapon) != 0; }
bool FiresAtOnce(Item* weapon) { return weapon && !IsIndirectFireWeapon(WeaponTypeOf(weapon)); }

void GunTowardsPointer(Vehicle* v, VehicleControl* c) {
  // The gun turns about the turret's place on the body.
  Item* self = &v->unit.item;
  // A vehicle without a turret, or whose turret element is not found, turns its gun about its own
  // position.
  uint32_t pivot = At(self);
  if (VehicleHasTurret(self))
    if (const DisplayElement* turret = ItemElement2(self)) pivot = turret->position;
  c->DesiredGunFacing = DirectionBetween(pivot, PointerPoint());
  // Keeps VehicleSteerToPoint from swinging the gun round to the heading of travel.
  v->GunAimedByHand = 1;
}

// Does nothing until the weapon has reloaded, so callers may try on each pass while the button is
// held. The request names a point and clears TargetUid, so that no unit from an earlier request
// stays attached to it.
void FireAtMarker(Vehicle* v, VehicleControl* c, Item* weapon) {
  if (!weapon || !WeaponIsReady(&v->unit, weapon)) return;
  int32_t x = 0, y = 0, altitude = 0;
  GetAimPoint(&x, &y, &altitude);
  c->FireRequest = 1;
  c->TargetX = static_cast<int16_t>(x);
  c->TargetY = static_cast<int16_t>(y);
  c->TargetAltitude = static_cast<int16_t>(altitude);
  c->TargetUid = 0;
}

// The fire input pressed or held: 1 when it was handled.
bool FireInput(Vehicle* v, VehicleControl* c, Item* weapon) {
  const bool pressed = ActionPressed(kFireInput) != 0;
  if (!weapon || (!pressed && !ActionHeld(kFireInput))) return false;
  // An empty weapon still counts as handled, and its sound plays on the press only, so holding the
  // input does not repeat it.
  if (!MayFire(weapon)) {
    if (pressed) PlaySfx(1, 0, 0, v->unit.item.X, v->unit.item.Y);
    return true;
  }
  // An indirect weapon makes no request here. The control states fire it with FireAtMarker when
  // the input is released.
  if (FiresAtOnce(weapon) && WeaponIsReady(&v->unit, weapon)) c->FireRequest = 1;
  if (pressed) AimingUpdateMode();
  return true;
}

// Releasing the button fires whatever the hero holds, while holding it fires only a direct weapon.
// With no weapon FiresAtOnce is false, so only the release gets through.
void HeroFires(bool leftReleased, bool leftHeld) {
  Item* hero = SideLeader(LocalArmy);
  Unit* h = AsUnit(hero);
  Item* own = h ? UnitCurrentWeapon(h) : nullptr;
  if (leftReleased || (leftHeld && FiresAtOnce(own))) PlayerTrooperFireAt(PlayerAimTarget(), PointerPoint());
}
}  // namespace

// Sets `acted` only when a key took effect and never clears it, so the caller must start it at 0.
// Left and right held together cancel out.
int VehicleSteerKeys(Vehicle* v, VehicleControl* c, int* acted) {
  Unit& u = v->unit;
  const uint8_t facing = u.item.Facing;
  const bool back = ActionHeld(1) != 0;
  bool act = false;
  const bool right = ActionHeld(3) && !ActionHeld(2), left = ActionHeld(2) && !ActionHeld(3);
  if (right || left) {
    v->QuickTurn = 1;
    c->Turning = 1;
    // A tank can turn on the spot; for the other types the turn key alone also sets the vehicle
    // driving.
    if (v->VehicleType != kTank) c->Action = kVehicleDrive;
    // The wanted facing stays 8 ahead of the present one and wraps at 256: from 250, right gives
    // 242 and left gives 258, which is 2. With the back key held the step changes sign, so right
    // gives 2.
    const int step = right ? -8 : 8;
    c->DesiredFacing = static_cast<uint8_t>(facing + (back ? -step : step));
    act = true;
  }
  // Comes after the turn keys so that driving clears Turning but keeps the DesiredFacing they
  // chose.
  if (ActionHeld(0)) {
    c->Action = kVehicleDrive;
    c->Turning = 0;
    act = true;
  }
  if (back) {
    c->Action = kVehicleDrive;
    c->Reverse = 1;
    c->Turning = 0;
    act = true;
  }
  if (act) {
    // Steering by hand drops the clicked goal; otherwise VehicleSteerToPoint would go on working
    // towards it.
    u.MoveGoal = 0;
    u.PlayerMovePending = 0;
    if (acted) *acted = 1;
  }
  return act ? 1 : 0;
}

int VehicleTurretKeys(Vehicle* v, VehicleControl* c, int* acted) {
  int step = 0;
  bool act = false;
  if (ActionHeld(30)) {
    step = 15;
    act = true;
  } else if (ActionHeld(31)) {
    step = -15;
    act = true;
  }
  // Steps from the wanted gun facing, not the one reached, so a held key runs ahead of the gun. It
  // wraps at 256: 250 + 15 becomes 9.
  if (act) c->DesiredGunFacing = static_cast<uint8_t>(c->DesiredGunFacing + step);
  // Lines the gun up with the facing wanted for the body, and overrides a step made just above.
  if (ActionHeld(32)) {
    c->DesiredGunFacing = c->DesiredFacing;
    act = true;
  }
  if (!act) return 0;
  if (v->VehicleType == kTank) PlaySfx(64, 0, 0, v->unit.item.X, v->unit.item.Y);
  v->GunAimedByHand = 1;
  if (acted) *acted = 1;
  return 1;
}

// Runs one pass of the control state shared with the trooper controls. State 0 waits for input, 1
// follows a right press, 2 the steering keys, 3 a left press in an aiming mode or mode 6, and 4
// the fire input. `acted` gathers whether the player really took the wheel, and only then is
// player control set at the end.
void VehiclePlayerControl(Vehicle* v, VehicleControl* c) {
  if (CharHandler || GameInfo.InputLock) return;
  Unit& u = v->unit;
  Item* self = &u.item;
  // 1. Weapon slots of the hero inside.
  if (ActionPressed(35) || MouseButtonReleased(kMiddle)) {
    if (Trooper* hero = AsTrooper(SideLeader(LocalArmy))) {
      PlaySfx(0, 0, 0, self->X, self->Y);
      const int slot = hero->unit.SelectedSlot;
      // Steps to the next slot and goes back to 0 after slot 5 or at the first empty one. With
      // slots 0 to 2 filled the order is 0, 1, 2, 0, and a weapon beyond a gap is not reached.
      TrooperSelectWeapon(&hero->unit.item, slot < 5 && hero->unit.SlotUids[slot + 1] ? slot + 1 : 0);
    }
  }
  // 2. Only the controlled vehicle goes on.
  v->QuickTurn = 0;
  if (GameInfo.ControlledUnit != self) return;
  const uint32_t pointer = PointerPoint();
  // 3. Unloading.
  if (ActionHeld(37)) {
    VehicleUnloadAll();
    return;
  }
  if (Clock() >= u.NextSearchTime) {
    int distance = 0, seen = 0, first = 0;
    uint8_t direction = 0;
    FindTarget(&u, &distance, &direction, &seen, &first, 0);
  }
  Item* weapon = UnitCurrentWeapon(&u);
  const bool onMap = PointerOnMap();
  const bool leftDown = MouseButtonDown(kLeft) != 0;
  const bool leftReleased = MouseButtonReleased(kLeft) != 0;
  bool acted = false;
  int steer = 0, turret = 0;

  switch (State()) {
    case 0: {
      AimingHide();
      VehicleSteerKeys(v, c, &steer);
      VehicleTurretKeys(v, c, &turret);
      // Keys win over the mouse: the state changes at once and the buttons are left for the next
      // pass.
      if (steer) {
        SetState(2);
        acted = true;
        break;
      }
      if (turret) acted = true;
      if (onMap) {
        MouseState.dragWord = -1;
        if ((AimMode() || PointerMode() == 6) && MouseButtonPressed(kLeft)) {
          SetState(3);
          if (AimMode()) {
            GunTowardsPointer(v, c);
            AimingUpdateMode();
          }
        } else if (MouseButtonPressed(kRight)) {
          SetState(1);
          const int turn = DirectionDelta(self->Facing, DirectionBetween(At(self), pointer));
          c->DesiredFacing = DirectionBetween(At(self), pointer);
          c->Action = kVehicleDrive;
          u.MoveGoal = 0;
          u.PlayerMovePending = 0;
          v->QuickTurn = 1;
          // A near point almost behind is reached in reverse, with the tail turned to it. Facing 0
          // with the point at direction 120 and 90 away gives a turn above 100, so the wanted
          // facing becomes 120 + 128 = 248.
          if (std::abs(turn) > 100 && PointDistance(At(self), pointer) < 128) {
            c->Reverse = 1;
            c->DesiredFacing = static_cast<uint8_t>(c->DesiredFacing + 128);
          }
          // A press of up to 500 ms may still turn out to be a click, which state 1 makes into an
          // order, so it does not yet count as taking control.
          if (RightPressOld()) acted = true;
        }
      }
      // The state is read again because the mouse code above may have left 0. State 4 is entered
      // only on a fresh press with a charge left.
      if (weapon && State() == 0 && FireInput(v, c, weapon) && MayFire(weapon) && ActionPressed(kFireInput))
        SetState(4);
      break;
    }
    case 1: {
      VehicleTurretKeys(v, c, &turret);
      MouseState.dragWord = -1;
      // A short press released within 4 of where it began is a click and orders the selection;
      // anything longer or wider was driving.
      if (MouseButtonReleased(kRight) && !RightPressOld() &&
          PointDistance(MouseButtonPressPos(kRight), MouseState.pointerPacked) <= 4) {
        const Item* under = PlayerAimTarget();
        OrderSelectedUnits(under ? under->Uid : 0, pointer);
        u.PlayerMovePending = 1;
        // MoveGoal must take the destination here, since the end of this function copies MoveGoal
        // back over Destination.
        u.MoveGoal = u.Destination;
        SetState(0);
        break;
      }
      // A new right press ends driving, except while the left button is firing a direct weapon.
      if (MouseButtonPressed(kRight) && !(leftDown && FiresAtOnce(weapon))) {
        SetState(0);
        break;
      }
      if (!MouseButtonDown(kRight) && !leftDown) {
        SetState(0);
        break;
      }
      if (RightPressOld()) acted = true;
      if (weapon) {
        // While the input is pressed or held the shot is dealt with here, so the release test
        // below is reached only once it is up.
        if (FireInput(v, c, weapon)) break;
        if (ActionReleased(kFireInput) || leftReleased || (leftDown && FiresAtOnce(weapon)))
          FireAtMarker(v, c, weapon);
        if (leftDown && MouseButtonChanged(kLeft)) AimingUpdateMode();
      }
      if (AimMode() && leftDown) GunTowardsPointer(v, c);
      break;
    }
    case 2: {
      VehicleSteerKeys(v, c, &steer);
      VehicleTurretKeys(v, c, &turret);
      if (steer || turret) {
        acted = true;
        if (MouseButtonPressed(kRight)) SetState(0);
      } else if (!leftDown || MouseButtonPressed(kRight)) {
        SetState(0);
      }
      if (onMap) {
        MouseState.dragWord = -1;
        if (AimMode() && leftDown) {
          GunTowardsPointer(v, c);
          if (MouseButtonChanged(kLeft)) AimingUpdateMode();
        }
        if (PointerMode() == 6) {
          HeroFires(leftReleased, leftDown);
        } else if (weapon) {
          // The release is what launches an indirect weapon, at the marker shown while the input
          // was held.
          if (!FireInput(v, c, weapon) && ActionReleased(kFireInput)) FireAtMarker(v, c, weapon);
          if ((AimMode() || steer) && (leftReleased || (leftDown && FiresAtOnce(weapon))))
            FireAtMarker(v, c, weapon);
        }
      }
      break;
    }
    case 3: {
      acted = true;
      if (VehicleSteerKeys(v, c, &steer)) {
        SetState(2);
        break;
      }
      if (onMap) {
        MouseState.dragWord = -1;
        if (AimMode()) GunTowardsPointer(v, c);
        if (PointerMode() == 6) HeroFires(leftReleased, leftDown);
        else if (AimMode() && (leftReleased || (leftDown && FiresAtOnce(weapon)))) FireAtMarker(v, c, weapon);
      }
      // Pressing right while left stays down goes over to driving without ending the aim, as state
      // 1 still reads the left button.
      if (leftDown && MouseButtonPressed(kRight)) SetState(1);
      else if (!leftDown) SetState(0);
      break;
    }
    case 4: {
      VehicleSteerKeys(v, c, &steer);
      VehicleTurretKeys(v, c, &turret);
      if (steer || turret) acted = true;
      // Stays in this state while a charge is left and the input is held. A missing weapon fails
      // MayFire and falls to the branch that returns to 0.
      if (MayFire(weapon) && FireInput(v, c, weapon)) {
        if (MouseButtonPressed(kRight)) SetState(0);
      } else {
        if (ActionReleased(kFireInput)) FireAtMarker(v, c, weapon);
        SetState(0);
      }
      break;
    }
    case 6:
      if (MouseButtonPressed(kRight)) SetState(0);
      break;
    default:
      break;
  }
  // 5. What the player asked goes on as the vehicle's destination.
  u.Destination = u.MoveGoal;
  if (acted) UnitSetPlayerControl(&u, 1);
}

// A pending player order is driven until the vehicle is within 48 of it. Any other goal is steered
// towards for one call and then cleared, so its giver must set it again each time.
void VehicleSteerToPoint(Vehicle* v, VehicleControl* c) {
  Unit& u = v->unit;
  Item* self = &u.item;
  if (u.MoveGoal) {
    if (u.PlayerMovePending) {
      VehicleDriveToGoal(v, c);
      if (PointDistance(At(self), u.MoveGoal) < 48) {
        c->Action = kVehicleStop;
        u.PlayerMovePending = 0;
      }
    } else {
      const uint8_t wanted = DirectionBetween(At(self), u.MoveGoal);
      const int distance = PointDistance(At(self), u.MoveGoal);
      c->DesiredFacing = wanted;
      c->Action = kVehicleDrive;
      if (!v->GunAimedByHand) c->DesiredGunFacing = wanted;
      // The closer the goal, the smaller the heading error allowed before the vehicle slows to
      // turn. An error of 20 is too much at distance 50, where the limit is 15, but is driven
      // through at 100, where it is 63.
      const int limit = distance < 64 ? 15 : distance < 96 ? 31 : 63;
      if (std::abs(DirectionDelta(self->Facing, wanted)) > limit) {
        c->Turning = 1;
        c->Slowing = 1;
      }
      u.MoveGoal = 0;
    }
  }
  // The pointer stays with a vehicle driven by the mouse.
  if (self->Speed != 0 && c->Action != kVehicleStop && !u.PlayerMovePending && RightPressOld() &&
      TrooperControlState() == 1 && gKeptPress != MouseButtonPressTime(kRight)) {
    // Remembering the press time moves the pointer once per press, not on every pass.
    gKeptPress = MouseButtonPressTime(kRight);
    KeepPointerNearPoint(At(self));
  }
}
