// Direct control of one trooper of the local army: turning and walking by
// keys, poses, walking or boarding by the right button, orders to the whole
// selection, firing by key or mouse, aiming and using items at the pointer.
#include "units/trooperplayer.h"

#include <cstdlib>

#include "net/comm.h"
#include "platform/clock.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "ui/pointer.h"
#include "units/actions.h"
#include "units/aiming.h"
#include "units/copter.h"
#include "units/orders.h"
#include "units/target.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "units/unitdefs.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "world/grid.h"
#include "world/map.h"

namespace {

// Mouse buttons as the input layer numbers them.
constexpr int kRight = 0, kLeft = 1, kMiddle = 2;
// Bound actions.
constexpr int kForward = 0, kBackward = 1, kTurnLeft = 2, kTurnRight = 3, kFire = 8;
constexpr int kPoseProne = 30, kPoseKneel = 31, kPoseDown = 32, kPoseDive = 33, kRun = 34, kNextSlot = 35;

// There is one set for the whole game, not one per trooper, so TrooperControlReset clears it
// together with the state. The turn times and the guard are on the game clock; keptPress is a
// mouse press time, which is measured against plat::TickCount.
struct ControlState {
  int turnDirection = 0;
  uint32_t turnStart = 0;
  uint32_t lastStep = 0;
  uint32_t rightGuard = 0;   // no new right press taken before this
  int keepPointer[2] = {};   // the input layer keeps the pointer near the unit
  uint32_t keptPress = 0;    // the right press the pointer was last kept for
} gControl;

int& State() { return GameInfo.PlayerControlState; }
uint32_t Clock() { return GameInfo.GameClockMs; }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }
int PointerMode() { return GameInfo.PlayerPointerState; }
uint32_t RightPressAge() { return plat::TickCount() - MouseButtonPressTime(kRight); }

bool IsAreaClass(int w) {
  return (w >= 24 && w <= 26) || w == 39 || w == 40 || (w >= 60 && w <= 64) || w == 67 || w == 69 || w == 70;
}

bool PointerInView() { return !PointerOverDashboard(); }
// A dragWord of -1 marks a press that the map has taken; it counts as on the map even when the
// pointer has moved over the dashboard.
bool PointerOnMap() { return MouseState.dragWord == -1 || (PointerInView() && MouseState.dragWord == 0); }

// AskedFacing outlives the command: while the player has control, TrooperPlayerControl copies a
// positive one back into both desired facings.
void Face(Trooper* t, TrooperCommand* c, uint8_t direction) {
  c->DesiredFacing = c->DesiredFacing2 = direction;
  t->AskedFacing = direction;
}

void PlainMove(TrooperCommand* c) {
  c->Action = 2;
  c->FireRequest = c->FireNow = 0;
}

// The first unit at the point that is hostile to the local army.
Item* HostileUnitAt(uint32_t point) {
  for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it; it = it->QueryNext)
    if (IsUnit(it) && it->Health > 0 && !SideIsFriendlyTo(LocalArmy, it)) return it;
  return nullptr;
}

Item* PointerTarget(uint32_t point) {
  Item* under = PlayerAimTarget();
  return under ? under : HostileUnitAt(point);
}

// A right press: walk to the point, or only turn to it when it is near and
// the press short. True when it only turned.
bool RightPressAim(Item* item, TrooperCommand* c, uint32_t aim) {
  Trooper* t = AsTrooper(item);
  Unit& u = t->unit;
  // Beyond 32, or once 500 ms have passed since the press, the trooper walks. A press 20 away only
  // turns it at 100 ms and sends it off at 600 ms; 40 away it walks at once.
  if (PointDistance(Pos(item), aim) > 32 || RightPressAge() >= 500) {
    u.MoveGoal = aim;
    t->BoardUid = 0;
    return false;
  }
  Face(t, c, DirectionBetween(Pos(item), aim));
  // TrooperFollowMove turns towards a walk only when 200 ms have passed since LastTurnTime; zero
  // lifts that wait.
  u.LastTurnTime = 0;
  u.MoveGoal = 0;
  return true;
}

// A release of the fire input: the shot goes to the aiming marker.
void MarkerAim(Item* item, TrooperCommand* c, Item* weapon, uint32_t aim) {
  const int w = WeaponTypeOf(weapon);
  c->FireNow = 1;
  c->TargetUid = 0;
  int32_t x = PointX(aim), y = PointY(aim), altitude = kGroundAltitude;
  // Class 11 goes to the trooper's own place and the area classes to the given point; the rest use
  // what GetAimPoint leaves in the point and altitude.
  if (w == 11) {
    x = item->X;
    y = item->Y;
  } else if (!IsAreaClass(w)) {
    GetAimPoint(&x, &y, &altitude);
  }
  c->TargetX = static_cast<int16_t>(x);
  c->TargetY = static_cast<int16_t>(y);
  c->TargetAltitude = static_cast<int16_t>(altitude);
}

// The selection goes where the right button was clicked; a friendly vehicle
// or the landed copter under the pointer is boarded.
void OrderSelection(Item* item, uint32_t aim) {
  Trooper* t = AsTrooper(item);
  Unit& u = t->unit;
  Item* target = PlayerAimTarget();
  OrderSelectedUnits(target ? target->Uid : 0, aim);
  const Copter* copter = AsCopter(target);
  const bool boardable = target && target->Health > 0 && target->Army == item->Army &&
                         (IsVehicle(target) || (copter && copter->flightState == kLanded));
  if (boardable) {
    // The vehicle's place has to replace the ordered destination before MoveGoal is copied from
    // it. TrooperFollowMove then walks there and boards by BoardUid.
    t->BoardUid = target->Uid;
    u.Destination = Pos(target);
  }
  u.PlayerMovePending = 1;
  u.MoveGoal = u.Destination;
}

}  // namespace

int TrooperControlState() { return State(); }
void TrooperClearDoubleClickGuard() {
  // The guard is a time of the last game's clock, which starts again.
  gControl.rightGuard = 0;
}

void TrooperControlReset() {
  gControl = ControlState{};
  State() = 0;
}

int TrooperFiresAtOnce(const Item* weapon) {
  const int w = weapon ? WeaponTypeOf(weapon) : 0;
  return w > 0 && w < kWeaponTypeCount && WeaponInfo[w].flag9 ? 1 : 0;
}

// A count of -1 is unlimited, so only 0 stops the shot.
int TrooperPlayerMayFire(const Item* weapon) { return weapon && WeaponCount(weapon) != 0 ? 1 : 0; }
void TrooperControlSetState(int state) { State() = state; }

// Fires the leader's ready weapon without going through the control states. A target is passed by
// uid with zero coordinates; without one, or with an area weapon, the point itself is the target
// and the action becomes 31.
void PlayerTrooperFireAt(Item* target, uint32_t point) {
  Trooper* t = AsTrooper(SideLeader(LocalArmy));
  if (!t) return;
  Item* weapon = UnitCurrentWeapon(&t->unit);
  if (!weapon || !WeaponIsReady(&t->unit, weapon)) return;
  TrooperCommand& c = t->Command;
  c.Held = c.FireRequest = c.FireNow = 1;
  c.DesiredFacing = c.DesiredFacing2 = t->unit.item.Facing;
  if (!target || IsAreaClass(WeaponTypeOf(weapon))) {
    c.TargetX = static_cast<int16_t>(PointX(point));
    c.TargetY = static_cast<int16_t>(PointY(point));
    c.TargetAltitude = kGroundAltitude;
    c.TargetUid = 0;
    c.Action = 31;
  } else {
    c.TargetX = c.TargetY = 0;
    c.TargetUid = target->Uid;
    c.Action = t->CurrentAction;
  }
}

// Reads the keys for turning, walking and poses. The return value tells of turning alone, while
// acted is set by any of them; acted may be null and is never cleared here.
int TrooperPlayerTurn(Item* item, TrooperCommand* c, int weaponType, int* acted) {
  Trooper* t = AsTrooper(item);
  Unit& u = t->unit;
  int turned = 0;
  bool any = false;
  const int direction = ActionHeld(kTurnRight) ? -1 : ActionHeld(kTurnLeft) ? 1 : 0;
  if (direction) {
    const uint32_t now = Clock();
    if (direction != gControl.turnDirection) {
      gControl.turnDirection = direction;
      gControl.turnStart = gControl.lastStep = now;
    }
    // Fine steps first, then faster ones.
    const bool fine = now - gControl.turnStart < 300;
    const uint32_t period = fine ? 16 : 32;
    const int step = fine ? 1 : 8;
    const uint32_t elapsed = now - gControl.lastStep;
    if (elapsed > period) {
      // Whole periods are turned and the remainder is kept for the next call. In the fine phase 40
      // ms make two periods: the facing moves by 2, lastStep by 32, and 8 ms are left over. The
      // cast wraps the facing, so 250 plus 8 becomes 2.
      const int periods = static_cast<int>(elapsed / period);
      Face(t, c, static_cast<uint8_t>(c->DesiredFacing + direction * step * periods));
      gControl.lastStep += periods * period;
      u.LastTurnTime = 0;
    }
    u.Destination = 0;
    turned = 1;
    any = true;
  } else {
    gControl.turnDirection = 0;
  }
  const int pose = GetActionState(item);
  if (ActionHeld(kForward)) {
    c->Action = weaponType == 20 ? 38 : 2;
    any = true;
  }
  // Pose keys and the wheel: the action by the pose the trooper is in.
  const int wheel = MouseState.wheelDelta;
  // Each table is indexed by GetActionState, which has to give 0 to 2. An entry of -1 keeps the
  // action but still counts as input. Later keys replace the choice of earlier ones, so holding
  // backward wins over the rest.
  auto poseTo = [&](const int (&byPose)[3]) {
    if (byPose[pose] >= 0) c->Action = byPose[pose];
    any = true;
  };
  if (ActionPressed(kPoseDown) || wheel < 0) poseTo({5, 7, 6});
  else if (wheel > 0) poseTo({-1, 1, 4});
  if (ActionPressed(kPoseDive)) poseTo({10, 11, 6});
  if (ActionPressed(kPoseProne)) poseTo({13, 15, 17});
  if (ActionPressed(kPoseKneel)) poseTo({12, 14, 16});
  if (ActionHeld(kBackward)) poseTo({18, 8, 9});
  // Holding the pose-down key stops a walk even when its press came earlier, but that alone does
  // not count as acting.
  if (any || ActionHeld(kPoseDown)) u.MoveGoal = 0;
  if (acted && any) *acted = 1;
  return turned;
}

// Returns 1 while a shot is being asked for, which lets state 4 go on. With heldAllowed 0 only a
// fresh press counts, so a key held over from before starts nothing.
int TrooperPlayerFire(TrooperCommand* c, Item* weapon, uint32_t aimPoint, int heldAllowed) {
  if (!weapon) return 0;
  const bool pressed = ActionPressed(kFire);
  if (!pressed && !(heldAllowed && ActionHeld(kFire))) return 0;
  if (!TrooperPlayerMayFire(weapon)) {
    PlaySfx(1, 0, 0, 0, 0);
    return 0;
  }
  const int w = WeaponTypeOf(weapon);
  c->FireRequest = 1;
  // Weapons with flag9 go off on the press. The others only raise FireRequest here and get FireNow
  // from MarkerAim when the key is let go.
  if (TrooperFiresAtOnce(weapon)) c->FireNow = 1;
  c->TargetUid = 0;
  if (w == 39 || w == 40) {
    c->TargetX = static_cast<int16_t>(PointX(aimPoint));
    c->TargetY = static_cast<int16_t>(PointY(aimPoint));
  } else {
    c->TargetX = c->TargetY = 0;
  }
  if (pressed) AimingUpdateMode();
  return 1;
}

int TrooperPlayerAim(Item* item, TrooperCommand* c, uint32_t aim) {
  Trooper* t = AsTrooper(item);
  if (!t || !MouseButtonDown(kRight) || MouseState.rightConsumed) return 0;
  MouseState.dragWord = -1;
  const int d = PointDistance(Pos(item), aim);
  uint8_t dir = DirectionBetween(Pos(item), aim);
  // Within 6 the facing never changes, and within 24 only for a turn of 64 or more. At distance 20
  // a turn of 40 is ignored and one of 70 is made; at 30 both are made.
  if (d <= 6 || (d <= 24 && std::abs(DirectionDelta(dir, item->Facing)) < 64)) dir = item->Facing;
  Face(t, c, dir);
  return 1;
}

// Aims the item at the pointer while the button is down and looses the shot on release. Returns 1
// while down, 2 on release and 0 when nothing was done; pointer mode 3 refuses both.
int TrooperPlayerUse(Item* item, TrooperCommand* c, Item* weapon, uint32_t aim, int releaseAllowed, int button) {
  Trooper* t = AsTrooper(item);
  if (!t || !weapon) return 0;
  Unit& u = t->unit;
  const int w = WeaponTypeOf(weapon);
  if (MouseButtonDown(button)) {
    if (PointerMode() == 3) return 0;
    // State 0 takes no new right press until 300 ms after the last call with the button down, so a
    // click just after a shot does not start a walk.
    gControl.rightGuard = Clock() + 300;
    c->FireRequest = 1;
    if (TrooperFiresAtOnce(weapon)) c->FireNow = 1;
    c->TargetX = static_cast<int16_t>(PointX(aim));
    c->TargetY = static_cast<int16_t>(PointY(aim));
    c->TargetAltitude = kGroundAltitude;
    u.MoveGoal = 0;
    if (PointDistance(Pos(item), aim) > 23) {
      uint8_t dir = DirectionBetween(Pos(item), aim);
      const int turn = DirectionDelta(dir, item->Facing);
      const DisplayElement* e = ItemElement(item);
      // A turn under 16 that would still switch to another image is made in steps: from facing 100
      // towards 112 the trooper first asks for 106.
      if (std::abs(turn) < 16 && e && AnimDirIndexOf(e, dir) != AnimDirIndexOf(e, item->Facing)) {
        // Half a turn first, so the image does not flick across.
        dir = static_cast<uint8_t>(item->Facing + turn / 2);
        c->TargetX = c->TargetY = 0;
      }
      Face(t, c, dir);
    }
    Item* target = PointerTarget(aim);
    c->TargetUid = target ? target->Uid : 0;
    // Area classes strike a place, so the target found under the pointer is dropped again; class
    // 70 also takes the ground height of the tile.
    if (IsAreaClass(w)) {
      c->TargetUid = 0;
      u.AttackTargetUid = 0;
      if (w == 70) c->TargetAltitude = static_cast<int16_t>(GroundHeightAtTile(PosToTileIndex(aim)));
    }
    return 1;
  }
  if (!releaseAllowed || !MouseButtonReleased(button)) return 0;
  if (PointerMode() == 3) {
    PlaySfx(1, 0, 0, 0, 0);
    return 0;
  }
  c->FireNow = 1;
  int32_t x = PointX(aim), y = PointY(aim), altitude = kGroundAltitude;
  GetAimPoint(&x, &y, &altitude);
  c->TargetX = static_cast<int16_t>(x);
  c->TargetY = static_cast<int16_t>(y);
  c->TargetAltitude = static_cast<int16_t>(altitude);
  Item* target = PointerTarget(aim);
  c->TargetUid = target ? target->Uid : 0;
  return 2;
}

// Turns MoveGoal into action in two ways. An ordered move keeps PlayerMovePending and is steered
// by AiMoveToGoal until the trooper is within 12. A direct walk loses its goal after each call, so
// the held right button has to set it anew through RightPressAim.
void TrooperFollowMove(Item* item, TrooperCommand* c) {
  Trooper* t = AsTrooper(item);
  Unit& u = t->unit;
  if (u.PlayerMovePending) u.MoveGoal = u.Destination;
  if (t->BoardUid) {
    Item* vehicle = ItemFromUid(t->BoardUid);
    if (!vehicle) {
      t->BoardUid = 0;
    } else {
      const int d = PointDistance(Pos(item), Pos(vehicle));
      const Vehicle* v = AsVehicle(vehicle);
      // A vehicle that is driving may be boarded from 90 away instead of 64.
      if (d <= 64 || (d <= 90 && v && v->Control.Action == kVehicleDrive)) {
        TrooperBoard(item, vehicle);
        return;
      }
    }
  }
  if (u.MoveGoal) {
    const int distance = PointDistance(Pos(item), u.MoveGoal);
    if (u.PlayerMovePending) {
      AiContext context{};
      context.ActionClass = GetActionState(item);
      AiMoveToGoal(&u, c, &context);
      if (distance <= 12) {
        c->Action = 1;
        u.PlayerMovePending = 0;
      }
    } else {
      if (distance > 8) {
        if (Clock() - u.LastTurnTime > 200) Face(t, c, DirectionBetween(Pos(item), u.MoveGoal));
        c->Action = ActionHeld(kRun) ? 3 : 2;
      }
      u.MoveGoal = 0;
    }
  }
  Item* weapon = UnitCurrentWeapon(&u);
  if (c->Action == 2 && weapon && WeaponTypeOf(weapon) == 20) c->Action = 38;
  const int a = c->Action;
  const bool moving = a == 2 || a == 3 || a == 8 || a == 9 || a == 18 || a == 38;
  if (moving && RightPressAge() > 500 && !u.PlayerMovePending) {
    const uint32_t press = MouseButtonPressTime(kRight);
    // The pointer is brought to the trooper once for each right press; keptPress remembers the
    // press already served.
    if (State() == 1 && gControl.keptPress != press) {
      gControl.keptPress = press;
      KeepPointerNearPoint(Pos(item));
    }
    gControl.keepPointer[0] = gControl.keepPointer[1] = 1;
  }
}

// Runs one step of the control state. State 0 waits for input, 1 walks by the right button, 2
// turns by keys, 3 uses the item by the left button, 4 fires by key and 6 waits for a right press;
// other values fall back to 0. Input that took effect sets acted, which hands the trooper to the
// player after the switch.
void TrooperPlayerControl(Item* item, TrooperCommand* c, Item* weapon) {
  Trooper* t = AsTrooper(item);
  if (!t || CharHandler || GameInfo.InputLock) return;
  Unit& u = t->unit;
  const int w = weapon ? WeaponTypeOf(weapon) : 0;
  if (u.PlayerControlled && Clock() >= u.NextSearchTime) {
    int distance = 0, seen = 0, priorityOne = 0;
    uint8_t direction = 0;
    Item* found = FindTarget(&u, &distance, &direction, &seen, &priorityOne, 0);
    if (found && !priorityOne) u.AttackTargetUid = found->Uid;
  }
  // Slot cycling.
  if (ActionPressed(kNextSlot) || MouseButtonReleased(kMiddle)) {
    PlaySfx(0, 0, 0, item->X, item->Y);
    // Slots 0 to 5 are gone through in order, and an empty next slot sends the selection back to
    // 0. The weapon is read again so that fire and use below act on the new one.
    const int next = u.SelectedSlot < 5 && u.SlotUids[u.SelectedSlot + 1] ? u.SelectedSlot + 1 : 0;
    TrooperSelectWeapon(item, next);
    weapon = UnitCurrentWeapon(&u);
  }
  if (PointerInView() && MouseState.dragWord == 0 && (MouseButtonChanged(kLeft) || MouseButtonChanged(kRight)))
    MouseState.dragWord = -1;
  if (u.PlayerControlled && t->AskedFacing > 0)
    c->DesiredFacing = c->DesiredFacing2 = static_cast<uint8_t>(t->AskedFacing);
  const uint32_t aim = PackPoint(MouseState.pointerWorldX, MouseState.pointerWorldY + item->Height);
  if (u.AttackTargetUid && !ItemFromUid(u.AttackTargetUid)) u.AttackTargetUid = 0;
  const bool onMap = PointerOnMap();
  const int mode = PointerMode();
  bool acted = false;
  int keys = 0;
  switch (State()) {
    case 0: {
      AimingHide();
      const bool turned = TrooperPlayerTurn(item, c, w, &keys) != 0;
      if (turned) State() = 2;
      if (TrooperPlayerFire(c, weapon, aim, 0)) {
        State() = 4;
        acted = true;
      } else if (onMap) {
        if ((mode == 2 || mode == 3) && MouseButtonPressed(kLeft) && TrooperPlayerUse(item, c, weapon, aim, 0, kLeft)) {
          acted = true;
          if (MouseButtonChanged(kLeft)) State() = 3;
        } else if (!turned && Clock() >= gControl.rightGuard && MouseButtonPressed(kRight)) {
          // A walk is not counted as acted yet: a short press may still turn out to be an order to
          // the whole selection, which state 1 settles by the time of release.
          if (RightPressAim(item, c, aim)) acted = true;
          PlainMove(c);
          State() = 1;
        }
      }
      if (turned) acted = true;
      break;
    }
    case 1: {
      const bool bothUp = !MouseButtonDown(kLeft) && !MouseButtonDown(kRight);
      // Let go within 500 ms, the press was a click, so the selection is ordered. The return skips
      // the acted part at the end, which would clear the PlayerMovePending just set.
      if (bothUp && MouseButtonReleased(kRight) && RightPressAge() < 500) {
        OrderSelection(item, aim);
        State() = 0;
        return;
      }
      if (MouseButtonPressed(kRight)) {
        if (MouseButtonDown(kLeft)) {
          PlainMove(c);
          return;
        }
        State() = 0;
      } else if (bothUp) {
        State() = 0;
      }
      bool used = false;
      if (TrooperPlayerFire(c, weapon, aim, 1)) {
        acted = true;
      } else {
        if (weapon && ActionReleased(kFire)) {
          MarkerAim(item, c, weapon, aim);
          acted = true;
        }
        if (TrooperPlayerUse(item, c, weapon, aim, 1, kLeft)) {
          used = acted = true;
          // Weapons that fire at once are used while walking on; the others move to state 3, which
          // sees the button through to its release.
          if (!TrooperFiresAtOnce(weapon)) State() = 3;
        }
      }
      if (!used && RightPressAge() > 500) acted = true;
      if (MouseButtonDown(kRight)) {
        if (RightPressAim(item, c, aim)) acted = true;
      } else if (!MouseButtonDown(kLeft)) {
        State() = 0;
      }
      TrooperPlayerTurn(item, c, w, nullptr);
      break;
    }
    case 2:
      acted = true;
      if (!TrooperPlayerFire(c, weapon, aim, 1) && weapon && ActionReleased(kFire)) MarkerAim(item, c, weapon, aim);
      if (onMap) TrooperPlayerUse(item, c, weapon, aim, 1, kLeft);
      // The state lasts while a turn key or the left button is held; a right press during the turn
      // ends it early.
      if (!TrooperPlayerTurn(item, c, w, nullptr)) {
        if (!MouseButtonDown(kLeft)) State() = 0;
      } else if (MouseButtonPressed(kRight)) {
        State() = 0;
      }
      break;
    case 3:
      acted = true;
      if (!onMap) {
        TrooperPlayerTurn(item, c, w, nullptr);
        break;
      }
      TrooperPlayerAim(item, c, aim);
      if (TrooperPlayerUse(item, c, weapon, aim, 1, kLeft)) {
        if (MouseButtonPressed(kRight)) {
          // A right press during use goes over to walking if the weapon fires at once; with the
          // others it returns to state 0.
          if (TrooperFiresAtOnce(weapon)) {
            State() = 1;
            PlainMove(c);
          } else {
            State() = 0;
          }
        } else {
          TrooperPlayerTurn(item, c, w, nullptr);
        }
      } else {
        State() = MouseButtonDown(kRight) ? 1 : 0;
        TrooperPlayerTurn(item, c, w, nullptr);
      }
      break;
    case 4:
      acted = true;
      TrooperPlayerTurn(item, c, w, nullptr);
      if (!TrooperPlayerFire(c, weapon, aim, 1)) {
        if (weapon && ActionReleased(kFire)) MarkerAim(item, c, weapon, aim);
        State() = 0;
      } else if (MouseButtonPressed(kRight)) {
        State() = 0;
      }
      // While the fire key is held, the right button steers the facing instead of starting a walk.
      if (onMap) TrooperPlayerAim(item, c, aim);
      break;
    case 6:
      if (MouseButtonPressed(kRight)) State() = 0;
      break;
    default:
      State() = 0;
      break;
  }
  if (acted) {
    UnitSetPlayerControl(&u, 1);
    u.PlayerMovePending = 0;
  }
  u.MovePace = ActionHeld(kRun) ? 1 : 0;
  if (u.MovePace && c->Action == 2) c->Action = 3;
  if (u.PlayerControlled && !u.PlayerMovePending) {
    // Under direct control the destination is where the trooper stands, so no earlier order draws
    // it away. The attack target is kept until 1000 ms after the last shot.
    u.Destination = Pos(item);
    if (u.OrderTargetUid) UnitSetTarget(item, nullptr);
    if (!c->FireRequest && Clock() - u.LastFireTime > 1000) u.AttackTargetUid = 0;
  }
}
