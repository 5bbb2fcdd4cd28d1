// Direct control of one trooper of the local army: turning and walking by
// keys, poses, firing by key, walking to a right click.
#include "units/trooperplayer.h"

#include <cstdlib>

#include "net/comm.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/input.h"
#include "units/actions.h"
#include "units/orders.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/trooperseams.h"
#include "units/unitseams.h"

namespace {

struct ControlState {
  int state = 0;
  int turnDirection = 0;
  uint32_t turnStart = 0;
  uint32_t lastStep = 0;
  uint32_t rightGuard = 0;
} gControl;

uint32_t Clock() { return GameInfo.GameClockMs; }
constexpr int kRightButton = 2;

bool IsAreaClass(int w) {
  return (w >= 24 && w <= 26) || w == 39 || w == 40 || (w >= 60 && w <= 64) || w == 67 || w == 69 || w == 70;
}

void Face(Trooper* t, TrooperCommand* c, uint8_t direction) {
  c->DesiredFacing = c->DesiredFacing2 = direction;
  t->AskedFacing = direction;
}

}  // namespace

int TrooperControlState() { return gControl.state; }
void TrooperControlReset() { gControl = ControlState{}; }
void TrooperControlSetState(int state) { gControl.state = state; }

void PlayerTrooperFireAt(Item* target, uint32_t point) {
  Trooper* t = AsTrooper(SideLeader(LocalArmy));
  if (!t) return;
  Item* weapon = UnitCurrentWeapon(&t->unit);
  if (!weapon || !WeaponIsReady(&t->unit, weapon)) return;
  TrooperCommand& c = t->Command;
  c.Held = c.FireRequest = c.FireNow = 1;
  c.DesiredFacing = c.DesiredFacing2 = t->unit.item.Facing;
  if (!target || IsAreaClass(WeaponTypeOf(weapon))) {
    c.TargetX = PointX(point);
    c.TargetY = PointY(point);
    c.TargetAltitude = kGroundAltitude;
    c.TargetUid = 0;
    c.Action = 31;
  } else {
    c.TargetX = c.TargetY = 0;
    c.TargetUid = target->Uid;
    c.Action = t->CurrentAction;
  }
}

int TrooperPlayerTurn(Item* item, TrooperCommand* c, int weaponType, int* acted) {
  Trooper* t = AsTrooper(item);
  Unit& u = t->unit;
  int turned = 0;
  const int direction = ActionHeld(3) ? -1 : ActionHeld(2) ? 1 : 0;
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
      const int periods = static_cast<int>(elapsed / period);
      Face(t, c, static_cast<uint8_t>(c->DesiredFacing + direction * step * periods));
      gControl.lastStep += periods * period;
      u.LastTurnTime = 0;
    }
    u.MoveGoal = 0;
    u.Destination = 0;
    turned = 1;
  } else {
    gControl.turnDirection = 0;
  }
  const int pose = GetActionState(item);
  if (ActionHeld(0)) {
    c->Action = weaponType == 20 ? 38 : 2;
    u.MoveGoal = 0;
    turned = 1;
  }
  if (ActionHeld(1)) {
    static const int kBack[3] = {18, 8, 9};
    c->Action = kBack[pose];
    u.MoveGoal = 0;
    turned = 1;
  }
  if (acted && turned) *acted = 1;
  return turned;
}

int TrooperPlayerFire(TrooperCommand* c, Item* weapon, uint32_t aimPoint, int heldAllowed) {
  if (!weapon) return 0;
  if (!ActionPressed(8) && !(heldAllowed && ActionHeld(8))) return 0;
  const int w = WeaponTypeOf(weapon);
  c->FireRequest = 1;
  c->FireNow = 1;
  c->TargetUid = 0;
  if (w == 39 || w == 40) {
    c->TargetX = PointX(aimPoint);
    c->TargetY = PointY(aimPoint);
  } else {
    c->TargetX = c->TargetY = 0;
  }
  return 1;
}

void TrooperFollowMove(Item* item, TrooperCommand* c) {
  Trooper* t = AsTrooper(item);
  Unit& u = t->unit;
  if (u.PlayerMovePending) u.MoveGoal = u.Destination;
  if (t->BoardUid && !ItemFromUid(t->BoardUid)) t->BoardUid = 0;
  if (!u.MoveGoal) return;
  const int distance = PointDistance(PackPoint(item->X, item->Y), u.MoveGoal);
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
      if (Clock() - u.LastTurnTime > 200) Face(t, c, DirectionBetween(PackPoint(item->X, item->Y), u.MoveGoal));
      c->Action = ActionHeld(34) ? 3 : 2;
    }
    u.MoveGoal = 0;
  }
  Item* weapon = UnitCurrentWeapon(&u);
  if (c->Action == 2 && weapon && WeaponTypeOf(weapon) == 20) c->Action = 38;
}

void TrooperPlayerControl(Item* item, TrooperCommand* c, Item* weapon) {
  Trooper* t = AsTrooper(item);
  if (!t || CharHandler) return;
  Unit& u = t->unit;
  const int weaponType = weapon ? WeaponTypeOf(weapon) : 0;
  // Slot cycling.
  if (ActionPressed(35) || MouseButtonReleased(3)) {
    PlaySfx(0, 0, 0, item->X, item->Y);
    const int next = u.SelectedSlot < 5 && u.SlotUids[u.SelectedSlot + 1] ? u.SelectedSlot + 1 : 0;
    TrooperSelectWeapon(item, next);
  }
  int acted = 0;
  const uint32_t aim = MouseButtonPressPos(kRightButton);
  TrooperPlayerTurn(item, c, weaponType, &acted);
  if (TrooperPlayerFire(c, weapon, aim, gControl.state == 4)) {
    gControl.state = 4;
    acted = 1;
  } else if (gControl.state == 4) {
    gControl.state = 0;
  }
  if (MouseButtonPressed(kRightButton) && Clock() >= gControl.rightGuard) {
    if (PointDistance(PackPoint(item->X, item->Y), aim) > 32) {
      u.MoveGoal = aim;
      t->BoardUid = 0;
    } else {
      Face(t, c, DirectionBetween(PackPoint(item->X, item->Y), aim));
      u.LastTurnTime = 0;
      u.MoveGoal = 0;
    }
    c->Action = 2;
    c->FireRequest = c->FireNow = 0;
    gControl.state = 1;
    acted = 1;
  }
  if (acted) {
    UnitSetPlayerControl(&u, 1);
    u.PlayerMovePending = 0;
  }
  u.MovePace = ActionHeld(34) ? 1 : 0;
  if (u.MovePace && c->Action == 2) c->Action = 3;
  if (u.PlayerControlled && !u.PlayerMovePending) {
    u.Destination = PackPoint(item->X, item->Y);
    if (u.OrderTargetUid) UnitSetTarget(item, nullptr);
    if (!c->FireRequest && Clock() - u.LastFireTime > 1000) u.AttackTargetUid = 0;
  }
}
