// A trooper's frame: received state, colour effects, the think, then the
// step, the shot and what lies underfoot.
#include <algorithm>
#include <cstdlib>

#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/gameinfo.h"
#include "shell/timer.h"
#include "units/actions.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/troopermsg.h"
#include "units/trooperplayer.h"
#include "units/trooperseams.h"
#include "units/weaponfire.h"
#include "units/unitseam20.h"
#include "units/unitseams.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/position.h"

namespace {

uint32_t Clock() { return GameInfo.GameClockMs; }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }

const uint8_t* ColourTable(int index) { return UnitRemapTable(index >= 0 && index <= 5 ? index : 0); }

bool IsRifleClass(int w) {
  return w == 1 || (w >= 7 && w <= 10) || w == 29 || w == 30 || (w >= 44 && w <= 46) || w == 48 || w == 51;
}
bool IsHeavyClass(int w) {
  switch (w) {
    case 4: case 47: case 50: case 53: case 54: case 56: case 57: case 59: case 80: case 116:
      return true;
    default:
      return false;
  }
}
bool IsLobClass(int w) { return w == 5 || w == 11 || w == 12; }
bool IsAreaClass(int w) {
  return (w >= 24 && w <= 26) || w == 39 || w == 40 || (w >= 60 && w <= 64) || w == 67 || w == 69 || w == 70;
}
bool IsMeleeClass(int w) { return w == 43 || w == 55 || w == 65; }

bool IsMoving(const Item* t) {
  const int a = AsTrooper(t)->CurrentAction;
  return a == 2 || a == 3 || a == 8 || a == 9 || a == 18 || a == 38;
}

// The give-up of a trooper blocked for too long: it defends where it stands.
void GiveUp(Trooper* t) {
  Unit& u = t->unit;
  u.Destination = u.PickupPoint = u.ApproachPoint = u.MoveGoal = 0;
  u.OrderTargetUid = u.AttackTargetUid = 0;
  u.AiMode = kAiDefend;
  t->Command.Action = 1;
  u.StuckCount = 0;
  t->BlockedUntil = t->BlockedStart = 0;
}

// The blocking of a step target as a moving trooper sees it.
int StepBlockage(Item* self, uint32_t point) {
  int sum = TrooperCellBlocked(self, point, Pos(self));
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  if (sum < 15 && (self->Army == LocalArmy || NetworkGame()) && w > 0 && h > 0) {
    auto border = [&](uint32_t p) {
      const int x = PointX(p) >> 4, y = PointY(p) >> 4;
      return x < 5 || x > w - 5 || y < 5 || y > h - 5;
    };
    if (!border(Pos(self)) && border(point)) sum = 15;
  }
  return sum;
}

}  // namespace

int TrooperColourIndex(const Item* item) {
  const Unit* u = AsUnit(item);
  if (!u) return 0;
  if (u->DisguiseColor != kNoDisguise) return u->DisguiseColor;
  return u->BaseRemap >= 0 && u->BaseRemap <= 5 ? u->BaseRemap : 0;
}

void TrooperSetPalette(int colourIndex, uint32_t uid) {
  Item* item = TrooperFindByUid(uid);
  Unit* u = AsUnit(item);
  if (!u || colourIndex < 0 || colourIndex > 5) return;
  u->DisguiseColor = colourIndex;
  u->Remap = colourIndex;
  SetItemPartsRemap(&item->Parts, ColourTable(colourIndex));
  ItemConceal(item, 0);
}

void TrooperChooseFireAction(Item* item, Item* weapon, TrooperCommand* cmd, int ready) {
  Trooper* t = AsTrooper(item);
  if (!t || !weapon || t->M80Army || t->TrooperType == kTrooperScientist) return;
  const int w = WeaponTypeOf(weapon);
  const int a = t->CurrentAction;
  const int pose = GetActionState(item);
  const bool stance = a == 6 || (a >= 19 && a <= 21) || a == 25 || a == 26 || (a >= 28 && a <= 30) ||
                      t->TrooperType == 7 || t->TrooperType == 14 || t->TrooperType == 15;
  const bool go = cmd->FireNow && ready;
  auto shooter = [&](int standGo, int kneelGo) {
    if (pose == 2) return IsRifleClass(w) ? 30 : 4;
    if (pose == 1) return stance ? (go ? kneelGo : 26) : 23;
    return stance ? (go ? standGo : 25) : 22;
  };
  int action = cmd->Action;
  if (IsRifleClass(w)) {
    if (!IsMoving(item)) action = shooter(28, 29);
  } else if (w == 2) {
    action = shooter(19, 20);
  } else if (w == 3) {
    if (!IsMoving(item)) action = pose == 1 ? 8 : pose == 2 ? 9 : action;
  } else if (w == 52) {
    action = t->TrooperType == kTrooperMortarman ? (pose == 0 ? 5 : 4) : shooter(28, 29);
  } else if (IsHeavyClass(w)) {
    action = shooter(28, 29);
  } else if (IsLobClass(w)) {
    action = pose == 0 ? 5 : 4;
  } else if (IsAreaClass(w)) {
    action = pose == 0 ? 5 : 31;
  } else if (IsMeleeClass(w)) {
    action = 28;
  }
  cmd->Action = action;
}

int TrooperFireAnimReady(Item* item, Item* weapon) {
  Trooper* t = AsTrooper(item);
  if (!t || !weapon || !t->Command.FireNow) return 1;
  const DisplayElement* e = ItemElement(item);
  if (!e) return 1;
  const int w = WeaponTypeOf(weapon);
  const int c = e->command;
  auto in = [&](std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), c) != list.end() && AnimPastEventFrame(e);
  };
  if (IsRifleClass(w)) return IsMoving(item) || in({6, 7, 13});
  if (w == 2) return in({9, 10, 11});
  if (w == 52) return in({6, 7, 12, 44});
  if (IsHeavyClass(w)) return in({6, 7, 44});
  if (IsLobClass(w)) return in({12});
  if (IsMeleeClass(w)) return in({6});
  return 1;
}

void TrooperFire(Item* item, Item* weapon, TrooperCommand* cmd) {
  Trooper* t = AsTrooper(item);
  if (!t || (!cmd->FireRequest && !cmd->FireNow)) return;
  if (cmd->WeaponUid) weapon = WeaponFromUid(cmd->WeaponUid);
  if (!weapon) return;
  const int w = WeaponTypeOf(weapon);
  const bool keepsDisguise = w == 20 || w == 22 || w == 23 || (w >= 35 && w <= 38) || w == 66 || w == 68;
  if (!keepsDisguise && t->unit.Disguised == 0) TrooperRestorePalette(item);
  const bool local = ArmyIsLocal(item->Army);
  const int ready = WeaponIsReady(&t->unit, weapon);
  TrooperChooseFireAction(item, weapon, cmd, ready);
  t->FiringStance = 1;
  if (local && (!ready || !TrooperFireAnimReady(item, weapon))) return;
  cmd->FireNow = 0;
  if (local) {
    cmd->Held = 0;
    t->unit.FireSeed = static_cast<uint8_t>(GameRand());
  }
  cmd->FireRequest = 0;
  Item* target = ItemFromUid(cmd->TargetUid);
  uint32_t aim;
  int16_t aimAltitude = kGroundAltitude;
  if (target) {
    aim = ItemCentre(target);
    aimAltitude = static_cast<int16_t>(ItemTopAltitude(target) - 6);
    if (w != 23 && w != 41) item->Facing = DirectionBetween(Pos(item), aim);
  } else if (cmd->TargetX || cmd->TargetY) {
    aim = PackPoint(cmd->TargetX, cmd->TargetY);
    aimAltitude = cmd->TargetAltitude;
    if (!IsAreaClass(w) && !t->unit.PlayerControlled) item->Facing = DirectionBetween(Pos(item), aim);
  } else {
    const int range = WeaponRangeFrom(weapon, item);
    aim = PackPoint(item->X + static_cast<int>(DirectionDX(item->Facing) * range),
                    item->Y + static_cast<int>(DirectionDY(item->Facing) * range));
  }
  const int spread = static_cast<int>(t->unit.FireSeed % 5) - 2;
  const int dirs = w == 3 ? 8 : 32;
  const int turned = (item->Facing + spread) & 0xFF;
  const uint8_t direction = (turned * dirs / 256) == (item->Facing * dirs / 256) ? static_cast<uint8_t>(turned)
                                                                                   : item->Facing;
  WeaponFire(weapon, item, static_cast<int16_t>(ItemTopAltitude(item)), direction, aim, aimAltitude, target, 0);
  t->unit.LastFireTime = Clock();
  if (NetworkGame() && local) SendTrooperFire(item, weapon);
  else if (NetworkGame()) weapon->State &= ~kStateKeep;
  UseInventoryItem(item, t->unit.SelectedSlot);
}

void TrooperPathMove(Item* item, Item* weapon, TrooperCommand* cmd) {
  Trooper* t = AsTrooper(item);
  if (!t || item->Health <= 0) return;
  Unit& u = t->unit;
  const bool local = ArmyIsLocal(item->Army);
  const bool mayTurn = !local || Clock() - u.LastTurnTime > 150;
  if (!mayTurn) cmd->DesiredFacing = cmd->DesiredFacing2 = item->Facing;
  if (cmd->Action == 1) t->BlockedUntil = 0;
  if (t->BlockedUntil && PointDistance(Pos(item), t->BlockedStart) > 80) t->BlockedUntil = 0;

  int action = cmd->Action;
  const int pose = GetActionState(item);
  const bool move = action == 2 || action == 3 || action == 18 || action == 38;
  if (move) {
    t->FiringStance = 0;
    if (pose == 1) action = 8;
    if (pose == 2) action = 9;
  }
  bool stopped = false;
  if (move || action == 8 || action == 9) {
    if (t->BlockedUntil && Clock() >= t->BlockedUntil) {
      GiveUp(t);
      action = 1;
      stopped = true;
    } else {
      uint8_t dir = cmd->DesiredFacing;
      uint32_t target = 0;
      StartActionMove(item, dir, action, &target, 1);
      if (target != Pos(item) && StepBlockage(item, target) >= 15) {
        const bool stand = cmd->FireRequest || !mayTurn;
        bool found = false;
        if (!stand) {
          static const int kTurns[6] = {32, -64, 96, -128, -96, 32};
          int probe = dir;
          for (int turn : kTurns) {
            probe = (probe + turn) & 0xFF;
            StartActionMove(item, probe, action, &target, 1);
            if (StepBlockage(item, target) < 15) {
              dir = static_cast<uint8_t>(probe);
              found = true;
              break;
            }
          }
        }
        if (found) {
          cmd->DesiredFacing = dir;
          if (!t->BlockedUntil) {
            t->BlockedUntil = Clock() + 10000;
            t->BlockedStart = Pos(item);
          }
        } else {
          action = t->M80Army && Clock() - t->M80Start > 8000 ? 37 : 1;
          cmd->MoveBlocked = 0;
          stopped = true;
        }
      }
      if (!stopped && cmd->DesiredFacing == dir) {
        if (dir != item->Facing) {
          u.LastTurnTime = Clock();
          item->Facing = dir;
          u.AimFacing = dir;
        }
        StartActionMove(item, dir, action, &target, 1);
        ItemSetPosition(item, target);
      }
    }
  } else if (cmd->DesiredFacing != item->Facing && mayTurn) {
    u.LastTurnTime = Clock();
    item->Facing = cmd->DesiredFacing;
    u.AimFacing = item->Facing;
  }
  TrooperFire(item, weapon, cmd);
  SetAction(item, action);
  ItemSetElementFacings(item);
  if (stopped) item->Speed = 0;
  item->Height = static_cast<int16_t>(pose == 0 ? 28 : pose == 1 ? 18 : 12);
  u.OnGround = item->Altitude == GroundHeightAtTile(item->Tile);
  ItemSyncElements(item);
}

void TrooperUpdate(Item* item) {
  Trooper* t = AsTrooper(item);
  if (!t) return;
  Unit& u = t->unit;
  TrooperCommand& cmd = t->Command;
  const bool local = ArmyIsLocal(item->Army);
  if (!local && t->ReceivedFlags) {
    if (t->ReceivedFlags & (1u << 31)) ItemSetPosition(item, t->ReceivedPosition);
    if (t->ReceivedFlags & (1u << 30)) cmd.DesiredFacing = cmd.DesiredFacing2 = static_cast<uint8_t>(t->SyncFacing);
    if (t->ReceivedFlags & (1u << 29)) cmd.Action = t->SyncAction;
    cmd.ReceivedTime = static_cast<int32_t>(Clock());
    cmd.Held = 1;
    t->ReceivedFlags = 0;
  }
  if (u.PlayerControlled && GameInfo.ControlledUnit != item) UnitSetPlayerControl(&u, 0);
  if (u.Disguised && Clock() >= static_cast<uint32_t>(u.Disguised)) TrooperRestorePalette(item);
  if (item->Flags & kItemUndeployed) return;
  Item* weapon = UnitCurrentWeapon(&u);
  if (!cmd.Held) {
    cmd.Action = TrooperIdleAction(item, weapon);
    cmd.DesiredFacing = cmd.DesiredFacing2 = item->Facing;
    cmd.FireRequest = 0;
    cmd.TargetUid = 0;
  }
  if (t->AdrenalineEnd && Clock() >= t->AdrenalineEnd) {
    t->AdrenalineEnd = 0;
    u.Remap = u.BaseRemap;
    SetItemPartsRemap(&item->Parts, UnitRemapTable(u.Remap));
  }
  if (item->Health <= 0) {
    u.Frozen = 0;
    const int ground = std::max(GroundHeightAtTile(item->Tile), HighestSurfaceUnder(item));
    if (item->Altitude > ground)
      ItemSetAltitude(item, std::max(ground, item->Altitude - static_cast<int>(GameInfo.FrameSeconds * 250)));
    const DisplayElement* e = ItemElement(item);
    const bool dying = t->CurrentAction >= 32 && t->CurrentAction <= 36;
    if (!dying || (item->Altitude <= ground && (!e || AnimIsFinished(e)))) {
      cmd.Held = 0;
      ItemRemoveFromDisplay(item);
      item->Flags |= kItemUndeployed;
    }
    return;
  }
  const bool controlled = GameInfo.ControlledUnit == item && item->Army == LocalArmy;
  if (!cmd.Held && controlled && !t->RideUid) {
    TrooperPlayerControl(item, &cmd, weapon);
    if (u.PlayerControlled || TrooperControlState() == 1) TrooperFollowMove(item, &cmd);
  } else if (!cmd.Held && local && (!controlled || t->RideUid)) {
    if (t->M80Army) {
      TrooperThink(item, &cmd);  // the firecracker run has no think of its own yet
      if (Clock() - t->M80Start > 60000) TrooperHit(item, 10000, 1, 3, 0);
    } else {
      TrooperThink(item, &cmd);
    }
  }
  if (u.Frozen) {
    if (Clock() >= u.FrozenUntil) {
      u.Frozen = 0;
      u.Remap = TrooperColourIndex(item);
      SetItemPartsRemap(&item->Parts, ColourTable(u.Remap));
    }
    return;
  }
  if (u.TimedAutonomy) {
    if (Clock() >= u.TimedAutonomyEnd) {
      u.TimedAutonomy = 0;
      u.AiControlled = 0;
      item->Flags &= ~kItemInvincible;
      u.AiMode = item->Army == LocalArmy ? kAiStandfire : kAiAttack;
    }
    return;
  }
  TrooperPathMove(item, weapon, &cmd);
}
