// A trooper's frame: received state, colour effects, the think, then the
// step, the shot and what lies underfoot.
#include <algorithm>
#include <cstdlib>

#include "net/comm.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/timer.h"
#include "units/actions.h"
#include "units/air.h"
#include "units/copter.h"
#include "units/selection.h"
#include "units/orders.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/itemkind.h"
#include "world/wobject.h"
#include "world/object.h"
#include "world/force.h"
#include "world/path.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/troopermsg.h"
#include "units/trooperplayer.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/weaponfire.h"
#include "world/weaponslots.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/position.h"

namespace {

uint32_t Clock() { return GameInfo.GameClockMs; }
bool NetworkGame() { return GameInfo.NetworkMode != 0; }
uint32_t Pos(const Item* item) { return PackPoint(item->X, item->Y); }

// An index outside 0 to 5 falls back to table 0, so an unset colour still gives a table.
const uint8_t* ColourTable(int index) { return UnitRemapTable(index >= 0 && index <= 5 ? index : 0); }

// The five class tests do not overlap, and types 2, 3 and 52 belong to none of them, so the fire
// code names those three separately.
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

// Goes by the action now showing, not the one ordered. 8 and 9 are the moves TrooperPathMove
// substitutes in poses 1 and 2.
bool IsMoving(const Item* t) {
  const int a = AsTrooper(t)->CurrentAction;
  return a == 2 || a == 3 || a == 8 || a == 9 || a == 18 || a == 38;
}

// A trooper on foot keeps its avoidance state in unit words the common code
// leaves alone: the avoid-until time, a counter and the turns it took.
uint32_t AvoidUntil(const Unit& u) { return static_cast<uint32_t>(u.StuckCount); }
void SetAvoidUntil(Unit& u, uint32_t time) { u.StuckCount = static_cast<int32_t>(time); }
int AvoidCount(const Unit& u) { return static_cast<int>(u.KindWord356 & 0xFF); }
// The low byte holds the counter and the top 16 bits the turn total, so each setter masks in its
// own part. The counter wraps from 255 to 0.
void SetAvoidCount(Unit& u, int n) { u.KindWord356 = (u.KindWord356 & ~0xFFu) | (static_cast<uint32_t>(n) & 0xFF); }
int TurnTotal(const Unit& u) { return static_cast<int16_t>(u.KindWord356 >> 16); }
void SetTurnTotal(Unit& u, int turn) {
  // The cast to 16 bits comes first so a negative turn cannot spill into the low half: -64 is
  // stored as 0xFFC0 and TurnTotal reads it back as -64.
  u.KindWord356 = (u.KindWord356 & 0xFFFFu) | (static_cast<uint32_t>(static_cast<uint16_t>(turn)) << 16);
}

// The give-up of a trooper blocked for too long: it defends where it stands.
void GiveUp(Trooper* t) {
  Unit& u = t->unit;
  BeaconCheckDone(&u.item);
  u.Destination = u.PickupPoint = u.ApproachPoint = u.MoveGoal = 0;
  u.OrderTargetUid = u.AttackTargetUid = 0;
  u.AiMode = kAiDefend;
  // This changes the stored command only. TrooperPathMove works on its own copy of the action and
  // has to set that to 1 as well.
  t->Command.Action = 1;
  SetAvoidUntil(u, 0);
  t->BlockedUntil = t->BlockedStart = 0;
}

void Undeploy(Item* self) {
  ItemRemoveFromDisplay(self);
  ItemUndeploy(self);
}

bool InBox(const Item* it, uint32_t point) {
  // All four edges count as inside.
  const int x = PointX(point), y = PointY(point);
  return x >= it->BoxLeft && x <= it->BoxRight && y >= it->BoxTop && y <= it->BoxBottom;
}

bool Among(Item* chain, const Item* wanted) {
  for (Item* it = chain; it; it = it->QueryNext)
    if (it == wanted) return true;
  return false;
}

const uint8_t* FlickerTable(int index, int step) {
  // Shade tables are looked up for indices 0 to 3 only; colours 4 and 5 keep their plain table and
  // so do not flicker.
  if (index < 0 || index > 3) return ColourTable(index);
  return ArmyShadeRemap[index][std::clamp(step, 0, 9)];
}

// The army's copter when it stands on the ground where the trooper was sent.
Item* BoardableCopter(Item* self) {
  Copter* c = GetArmyCopter(self->Army);
  Item* copter = c ? CopterItem(c) : nullptr;
  if (!copter || c->flightState != kLanded) return nullptr;
  // The destination must match the copter's packed position exactly; a point beside it does not
  // count as an order to board.
  return AsUnit(self)->Destination == Pos(copter) ? copter : nullptr;
}

// Steps aside from the landing copter and from vehicles driving at it.
void Dodge(Item* self, TrooperCommand* cmd) {
  // Overwrites whatever facing and action the think chose, so TrooperPathMove must read the
  // command after this has run.
  auto aside = [&](uint8_t direction) {
    cmd->DesiredFacing = cmd->DesiredFacing2 = direction;
    cmd->Action = 2;
  };
  if (Copter* c = GetArmyCopter(self->Army)) {
    Item* copter = CopterItem(c);
    // The landing copter comes first: within 40 units the trooper heads straight away from it and
    // vehicles are not looked at this frame.
    if (c->flightState == kLanding && PointDistance(Pos(self), Pos(copter)) <= 40) {
      aside(DirectionBetween(Pos(copter), Pos(self)));
      return;
    }
  }
  for (Item* v = GridQueryPointVehicles(Pos(self), &MapWorldGrid); v; v = v->QueryNext) {
    if (!IsVehicle(v) || v->Speed == 0 || PointDistance(Pos(v), Pos(self)) > 150) continue;
    const Vehicle* vehicle = AsVehicle(v);
    // A full circle is 256, so a vehicle that is backing up travels half a circle, 128, away from
    // its facing.
    const int heading = v->Facing + ((v->Speed < 0 || vehicle->Control.Reverse) ? 128 : 0);
    const int angle = (DirectionBetween(Pos(v), Pos(self)) - heading) & 0xFF;
    // About an eighth of a circle to either side of the heading counts as being in the way. With
    // heading 50 and the trooper in direction 70 the angle is 20, so he sidesteps towards 134 or
    // 6, picked at random.
    if (angle <= 32 || angle >= 223) {
      const int side = (GameRand() & 1) ? 64 : -64;
      aside(static_cast<uint8_t>(DirectionBetween(Pos(v), Pos(self)) + side));
      return;
    }
  }
}

// What the trooper walks onto: platforms, mines, healing points.
void StepOnItems(Trooper* t, uint32_t point, bool sweeper) {
  Item* self = &t->unit.item;
  // Only objects act on a trooper stepping on them: the units about him
  // (himself first) need no hit test.
  const ItemFilter objects = [](Item* it) { return it->Type == kItemTypeObject ? 1 : 0; };
  Item* items = GridItemsAtPointFiltered(point, &MapWorldGrid, objects);
  if (!items) {
    // The dropped weapon is forgotten once he steps where anything at all
    // stands.
    if (t->DroppedUid && GridItemsAtPoint(point, &MapWorldGrid)) t->DroppedUid = 0;
    return;
  }
  // Gather first: what the items do may start queries of its own.
  Item* list[400];
  int n = 0;
  // Leaves out the trooper himself and stops at 399 entries, within the array's 400.
  for (Item* it = items; it && n < 399; it = it->QueryNext)
    if (it != self) list[n++] = it;
  // Runs backwards, so the last item of the query acts first.
  for (int i = n - 1; i >= 0; --i) {
    Item* it = list[i];
    if (IsLandmine(it)) {
      // Carrying a sweeper, the trooper does not set mines off; a hidden one is revealed with a
      // sound instead.
      if (sweeper) {
        if (it->Flags & kItemInvisible) {
          ItemReveal(it);
          PlaySfx(1, 0, 0, it->X, it->Y);
        }
        continue;
      }
      // A mine of his own army spares him for 5000 ms after its Timer was set. A Timer of 0 gives
      // no such grace.
      const bool freshOwn = it->Army == self->Army && it->Timer && Clock() - it->Timer <= 5000;
      // The mine is damaged only on the machine where its army is local, which keeps the others
      // from setting it off themselves.
      if (ArmyIsLocal(it->Army) && !freshOwn) ItemDamage(it, 1, 4, it->Uid, 0, 0);
    } else if (it->Type == kItemTypeObject && WorldObjectCategory(it) == 32 && Clock() - t->LastHealTime >= 500) {
      // Stamped before healing, so two healing points underfoot still give 20 once per 500 ms, not
      // 40.
      t->LastHealTime = Clock();
      ItemHeal(self, 20, it);
    }
  }
  t->DroppedUid = 0;
}

// A sweeper shows every hidden mine within its reach.
void SweepForMines(Item* self, Item* sweeper) {
  const int range = WeaponRangeFrom(sweeper, self);
  // A range of zero or less means nothing to search.
  if (range <= 0) return;
  const Rect area{self->X - range, self->Y - range, self->X + range, self->Y + range};
  Item* list[400];
  int n = 0;
  // The query covers a square, so its corners lie further off than the range; the distance test
  // trims them. Mines are gathered first and revealed afterwards, outside the walk of the chain.
  for (Item* it = GridQueryRect(area, &MapWorldGrid, nullptr); it && n < 400; it = it->QueryNext)
    if (IsLandmine(it) && (it->Flags & kItemInvisible) && PointDistance(Pos(self), Pos(it)) <= range) list[n++] = it;
  for (int i = 0; i < n; ++i) {
    ItemReveal(list[i]);
    PlaySfx(1, 0, 0, list[i]->X, list[i]->Y);
  }
}

void FreezeFlicker(Item* self) {
  Unit* u = AsUnit(self);
  // The signed difference stays correct when the clock wraps around.
  const int32_t d = static_cast<int32_t>(u->FrozenUntil - Clock());
  const int index = TrooperColourIndex(self);
  if (d <= 0) {
    u->Frozen = 0;
    u->Remap = index;
    SetItemPartsRemap(&self->Parts, ColourTable(index));
    return;
  }
  // The flicker speeds up in the last second. With 2500 ms left the step is 25 % 10 = 5 and
  // changes every 100 ms; with 600 ms left it is 20 % 10 = 0 and changes every 30 ms.
  SetItemPartsRemap(&self->Parts, FlickerTable(index, d > 999 ? (d / 100) % 10 : (d / 30) % 10));
}

// The forcefield's shimmer stays with the trooper and fades before it ends.
void ForcefieldStep(Trooper* t) {
  if (!t->ForcefieldEnd) return;
  Item* self = &t->unit.item;
  Item* field = ItemFromUid(t->ForcefieldUid);
  DisplayElement* e = field ? ItemElement(field) : nullptr;
  // The field item may already be gone. Then no picture is swapped, but the timer below still runs
  // out and ends the invincibility.
  if (field) {
    ItemSetPosition(field, PackPoint(self->X, self->Y - 1));
    ItemSetAltitude(field, self->Altitude);
  }
  const int32_t left = static_cast<int32_t>(t->ForcefieldEnd - Clock());
  // Swaps only when the element shows one of the listed commands. Once 180 has become 182, later
  // frames no longer match, so the fade is not restarted each frame.
  auto swap = [&](std::initializer_list<int> from, int to) {
    if (e && std::find(from.begin(), from.end(), e->command) != from.end()) AnimSetCommand(e, to, 1, 100);
  };
  if (left <= 0) {
    swap({182}, 183);
    swap({187}, 188);
    t->ForcefieldUid = 0;
    t->ForcefieldEnd = 0;
    self->Flags &= ~kItemInvincible;
  } else if (left < 2000) {
    swap({180, 181}, 182);
    swap({184, 185}, 187);
  }
}

bool ActionHasDuration(Item* self, int action) {
  const DisplayElement* e = ItemElement(self);
  // No display element, or a picture without length, counts as no duration.
  return e && AnimCommandDuration(e, ActionCommand(action, TrooperHeroFlag(self)), 100) > 0;
}

}  // namespace

int TrooperColourIndex(const Item* item) {
  const Unit* u = AsUnit(item);
  if (!u) return 0;
  // A disguise wins over the trooper's own colour. It is returned unchecked, and ColourTable
  // catches an index out of range.
  if (u->DisguiseColor != kNoDisguise) return u->DisguiseColor;
  return u->BaseRemap >= 0 && u->BaseRemap <= 5 ? u->BaseRemap : 0;
}

void TrooperSetPalette(int colourIndex, uint32_t uid, int army, uint32_t) {
  Item* item = TrooperFindByUid(uid);
  Unit* u = AsUnit(item);
  if (!u || colourIndex < 0 || colourIndex > 5) return;
  // BaseRemap stays untouched, so TrooperColourIndex falls back to the trooper's own colour once
  // DisguiseColor is kNoDisguise again.
  u->DisguiseColor = colourIndex;
  u->Remap = colourIndex;
  SetItemPartsRemap(&item->Parts, ColourTable(colourIndex));
  if (army < 0 || army > 3 || GetArmyAlliance(LocalArmy, army) == 0) ItemConceal(item, 0);
}

// Rewrites cmd->Action from the weapon type, the pose and the action now showing. TrooperFire
// calls it before waiting for the weapon, so the trooper takes up his stance while the shot is
// still held back.
void TrooperChooseFireAction(Item* item, Item* weapon, TrooperCommand* cmd, int ready) {
  Trooper* t = AsTrooper(item);
  if (!t || !weapon || t->M80Army || t->TrooperType == kTrooperScientist) return;
  const int w = WeaponTypeOf(weapon);
  const int a = t->CurrentAction;
  // A local trooper already in one of these actions keeps the ordered action when the weapon fires
  // at once.
  if (ArmyIsLocal(item->Army) && TrooperFiresAtOnce(weapon) && (a == 5 || (a >= 7 && a <= 17))) return;
  const int pose = GetActionState(item);
  // True when he is already in a firing stance. Types 7, 14 and 15 count as being in one from the
  // start and skip the raising actions 22 and 23.
  const bool stance = a == 6 || (a >= 19 && a <= 21) || a == 25 || a == 26 || (a >= 28 && a <= 30) ||
                      t->TrooperType == 7 || t->TrooperType == 14 || t->TrooperType == 15;
  const bool go = cmd->FireNow && ready;
  // Works in stages over several frames. In pose 0 with weapon type 4, action 1 leads to 22, then
  // 25 while the stance is held, then 28 once the shot is asked for and the weapon is ready. Pose
  // 1 goes 23, 26, 29 likewise, and pose 2 has a single action.
  auto shooter = [&](int standGo, int kneelGo) {
    if (pose == 2) return IsRifleClass(w) ? 30 : 4;
    if (pose == 1) return stance ? (go ? kneelGo : 26) : 23;
    return stance ? (go ? standGo : 25) : 22;
  };
  int action = cmd->Action;
  if (IsRifleClass(w)) {
    // While moving, the ordered action stays, so this class shoots without breaking step;
    // TrooperFireAnimReady lets such a shot through too.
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
  // A type matched by no branch keeps the action it came with.
  cmd->Action = action;
}

// Returns 1 when the shot may leave: the element must show a firing picture of the weapon's class
// and be past its event frame. Without a pending FireNow or a display element there is nothing to
// wait for.
int TrooperFireAnimReady(Item* item, Item* weapon) {
  Trooper* t = AsTrooper(item);
  // Off the map (riding) there is no animation to wait for.
  if (!t || !weapon || !t->Command.FireNow || (item->Flags & kItemUndeployed)) return 1;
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
  // Types outside the classes above, such as the area ones, do not wait for a picture.
  return 1;
}

void TrooperFire(Item* item, Item* weapon, TrooperCommand* cmd) {
  Trooper* t = AsTrooper(item);
  if (!t || (!cmd->FireRequest && !cmd->FireNow)) return;
  // A weapon named in the command replaces the one passed in; if it cannot be found, no shot is
  // fired.
  if (cmd->WeaponUid) weapon = WeaponFromUid(cmd->WeaponUid);
  if (!weapon) return;
  const int w = WeaponTypeOf(weapon);
  const bool keepsDisguise = w == 20 || w == 22 || w == 23 || (w >= 35 && w <= 38) || w == 66 || w == 68;
  // These types leave the disguise on. One with an end time in Disguised is also left alone here,
  // since TrooperUpdate removes it when that time comes.
  if (!keepsDisguise && t->unit.Disguised == 0) TrooperRestorePalette(item);
  const bool local = ArmyIsLocal(item->Army);
  const int ready = WeaponIsReady(&t->unit, weapon);
  TrooperChooseFireAction(item, weapon, cmd, ready);
  t->FiringStance = 1;
  // Returning here leaves FireNow set, so a later frame tries again. A trooper of another machine
  // does not wait, as its shot was already decided there.
  if (local && (!ready || !TrooperFireAnimReady(item, weapon))) return;
  cmd->FireNow = 0;
  if (local) {
    cmd->Held = 0;
    // Drawn on the local side only; elsewhere the shot uses the FireSeed the trooper already
    // holds. The spread below depends on it.
    t->unit.FireSeed = static_cast<uint8_t>(GameRand());
  }
  cmd->FireRequest = 0;
  Item* target = ItemFromUid(cmd->TargetUid);
  uint32_t aim;
  int16_t aimAltitude = kGroundAltitude;
  if (target) {
    aim = ItemCentre(target);
    aimAltitude = static_cast<int16_t>(ItemTopAltitude(target) - 6);
    // The trooper turns to face his target, except with types 23 and 41.
    if (w != 23 && w != 41) item->Facing = DirectionBetween(Pos(item), aim);
  } else if (cmd->TargetX || cmd->TargetY) {
    aim = PackPoint(cmd->TargetX, cmd->TargetY);
    aimAltitude = cmd->TargetAltitude;
    // A player-controlled trooper keeps the facing the player gave him. A target point of 0, 0
    // counts as none and falls to the branch below.
    if (!IsAreaClass(w) && !t->unit.PlayerControlled) item->Facing = DirectionBetween(Pos(item), aim);
  } else {
    // Without a target he aims at the ground as far ahead as the weapon reaches.
    const int range = WeaponRangeFrom(weapon, item);
    aim = PackPoint(item->X + static_cast<int>(DirectionDX(item->Facing) * range),
                    item->Y + static_cast<int>(DirectionDY(item->Facing) * range));
  }
  // Gives -2 to 2: a seed of 7 leaves 2, so no spread, and a seed of 4 gives 2.
  const int spread = static_cast<int>(t->unit.FireSeed % 5) - 2;
  const int dirs = w == 3 ? 8 : 32;
  const int turned = (item->Facing + spread) & 0xFF;
  // The spread is dropped when it would cross into another of the 32 direction sectors (8 for type
  // 3). Facing 4 plus 2 stays in sector 0 and fires at 6; facing 7 plus 2 would reach sector 1, so
  // it fires at 7.
  const uint8_t direction = (turned * dirs / 256) == (item->Facing * dirs / 256) ? static_cast<uint8_t>(turned)
                                                                                   : item->Facing;
  WeaponFire(weapon, item, static_cast<int16_t>(ItemTopAltitude(item)), direction, aim, aimAltitude, target, 0);
  t->unit.LastFireTime = Clock();
  if (NetworkGame() && local) SendTrooperFire(item, weapon);
  else if (NetworkGame()) weapon->State &= ~kStateKeep;
  UseInventoryItem(item, t->unit.SelectedSlot);
}

// Returns the cost of stepping to the point, where 15 or more means blocked, and sets *reached
// when the current waypoint lies there. It is not a pure test: a blocked waypoint makes it advance
// the route or clear the goal, even when the caller is just probing.
int TrooperCellBlockage(Item* self, uint32_t point, Item* items, int* reached) {
  Unit& u = *AsUnit(self);
  int dummy = 0;
  int& hit = reached ? *reached : dummy;
  hit = 0;
  // A height difference above 16 blocks outright, before items or route are looked at.
  if (std::abs(StandHeightAt(self, point) - self->Altitude) > 16) return 32;
  UnitRoute& r = u.Route;
  // Once the route's waypoints are used up, the move goal takes their place.
  const uint32_t waypoint = r.WaypointIndex < r.WaypointCount ? r.Waypoints[r.WaypointIndex] : u.MoveGoal;
  const uint32_t here = Pos(self);
  int sum = 0;
  for (Item* it = items; it && sum < 15; it = it->QueryNext) {
    if (it == self || std::abs(it->Altitude - self->Altitude) > 16) continue;
    int add = 15;
    if (it->Type == kItemTypeObject || it->Type == kItemTypeWeapon) {
      add = static_cast<int8_t>(ObjectMovementCost(it));
    } else if (IsUnit(it)) {
      const uint32_t at = Pos(it);
      // A unit costs nothing when the step leads away from it, so two that overlap can part. A
      // friend ordered to follow this trooper costs nothing either, or a leader could be walled in
      // by his own followers.
      const bool awayFromIt = PointDistance(point, at) > PointDistance(here, at);
      const bool followsUs = UnitIsFriendlyTo(self, it) && AsUnit(it)->OrderTargetUid == self->Uid;
      if (awayFromIt || followsUs) add = 0;
    }
    if (add >= 15 && waypoint && InBox(it, waypoint)) hit = 1;
    sum += add;
  }
  // Something solid covers the waypoint, so it cannot be reached. The route moves on to the next
  // one, or drops the goal at the last; without a route, a goal equal to the destination counts as
  // arrived.
  if (sum >= 15 && hit) {
    if (r.WaypointCount) {
      if (r.WaypointIndex + 1 < r.WaypointCount) ++r.WaypointIndex;
      else u.MoveGoal = 0;
    } else if (u.MoveGoal == u.Destination) {
      u.MoveGoal = u.Destination = 0;
    }
    return sum;
  }
  const uint16_t tile = PosToTileIndex(point);
  const int8_t* move = MapState.Layers.Move;
  // Blocking ground raises the cost to at least 15, however free of items it is.
  if (move && tile < MapState.Layers.TileCount && move[tile] >= 15) sum = std::max(sum, 15);
  const int w = MapState.Header.Width, h = MapState.Header.Height;
  if ((self->Army == LocalArmy || NetworkGame()) && w > 0 && h > 0) {
    auto border = [&](uint32_t p) {
      const int x = PointX(p) >> 4, y = PointY(p) >> 4;
      return x < 5 || x > w - 5 || y < 5 || y > h - 5;
    };
    // Only stepping into the border strip is blocked; a trooper already inside it can walk out.
    // Tiles are 16 units wide, so going from x 80 (tile 5) to 79 (tile 4) is refused.
    if (!border(here) && border(point)) sum = std::max(sum, 15);
  }
  hit = waypoint && PosToTileIndex(waypoint) == tile;
  return sum;
}

// Carries out one frame of the command: probes the step, finds a way round, turns, fires, meets
// what lies underfoot, shows the action and then moves. Boarding a copter or vehicle returns
// early, because the rest assumes a trooper on the map.
void TrooperPathMove(Item* item, Item* weapon, TrooperCommand* cmd) {
  Trooper* t = AsTrooper(item);
  if (!t || item->Health <= 0) return;
  Unit& u = t->unit;
  const bool local = ArmyIsLocal(item->Army);
  // A local trooper turns at most once per 150 ms. In between, his wish is overwritten with the
  // present facing.
  const bool mayTurn = !local || Clock() - u.LastTurnTime > 150;
  if (!mayTurn) cmd->DesiredFacing = cmd->DesiredFacing2 = item->Facing;
  if (cmd->Action == 1) t->BlockedUntil = 0;
  // Getting more than 80 units from where he was first blocked ends the give-up countdown.
  if (t->BlockedUntil && PointDistance(Pos(item), t->BlockedStart) > 80) t->BlockedUntil = 0;

  if (t->TrooperPose == 0) Dodge(item, cmd);

  // Read after Dodge, which may have replaced it.
  int action = cmd->Action;
  const int pose = GetActionState(item);
  const bool move = action == 2 || action == 3 || action == 18 || action == 38;
  if (move) {
    t->FiringStance = 0;
    if (pose == 1) action = 8;
    if (pose == 2) action = 9;
  }
  bool stopped = false;
  uint32_t stepPoint = Pos(item);
  if (move || action == 8 || action == 9) {
    if (t->BlockedUntil && Clock() >= t->BlockedUntil) {
      GiveUp(t);
      action = 1;
      stopped = true;
    } else {
      int dir = cmd->DesiredFacing;
      // While going round an obstacle, a wish to turn more than 64 away is followed by just 16 a
      // frame: facing 0 with 100 wanted gives 16. Without this he would swing straight back into
      // what blocked him.
      if (static_cast<int32_t>(AvoidUntil(u) - Clock()) > 0 && std::abs(DirectionDelta(dir, item->Facing)) > 64) {
        dir = (item->Facing + (DirectionDelta(dir, item->Facing) > 0 ? 16 : -16)) & 0xFF;
        SetAvoidCount(u, AvoidCount(u) + 1);
      }
      uint32_t target = 0;
      // This call is used to learn where the step would land; it is made again below once the
      // direction is settled.
      StartActionMove(item, dir, action, &target, 1);
      Item* items = GridItemsAtPoint(target, &MapWorldGrid);
      Item* copter = BoardableCopter(item);
      bool crowd = false;
      // Another trooper in the way within 50 units of the destination means the spot is taken,
      // which is treated apart from an ordinary obstacle.
      if (u.Destination && PointDistance(Pos(item), u.Destination) < 50)
        for (Item* it = items; it && !crowd; it = it->QueryNext) crowd = it != item && IsTrooper(it);
      const int sum = target == Pos(item) ? 0 : TrooperCellBlockage(item, target, items, nullptr);
      auto stop = [&] {
        action = t->M80Army && Clock() - t->M80Start > 8000 ? 37 : 1;
        stopped = true;
      };
      if (sum >= 15 && !crowd && copter && (Among(items, copter) || PointDistance(Pos(item), Pos(copter)) <= 70)) {
        CopterBoardUnit(item, AsCopter(copter));
        return;
      }
      if (crowd && !copter) {
        // The first time, the trooper stops and the 10 second countdown starts. If he meets the
        // crowd again while it runs, he counts as arrived and the destination is cleared.
        if (!t->BlockedUntil) {
          t->BlockedUntil = Clock() + 10000;
          t->BlockedStart = Pos(item);
        } else {
          BeaconCheckDone(item);
          u.Destination = u.ApproachPoint = 0;
        }
        cmd->MoveBlocked = 0;
        stop();
      } else if (sum >= 15) {
        Item* vehicle = t->BoardUid ? ItemFromUid(t->BoardUid) : nullptr;
        if (vehicle && Among(items, vehicle)) {
          VehicleBoard(item, vehicle);
          return;
        }
        const bool heroElsewhere = t->Hero && !local;
        const bool controlledHere = GameInfo.ControlledUnit == item && !u.PlayerMovePending;
        if (t->CurrentAction >= 10 && t->CurrentAction <= 17) {
          action = t->CurrentAction;
          stopped = true;
        } else if (cmd->FireRequest || !mayTurn || heroElsewhere || controlledHere) {
          stop();
        } else {
          // Each turn is added to the previous probe, not to the start. From direction 0 the
          // probes are 32, 224, 64, 192, 96 and 128, so small detours come before large ones.
          static const int kTurns[6] = {32, -64, 96, -128, -96, 32};
          int probe = dir;
          bool found = false;
          for (int turn : kTurns) {
            probe = (probe + turn) & 0xFF;
            StartActionMove(item, probe, action, &target, 1);
            Item* there = GridItemsAtPoint(target, &MapWorldGrid);
            if (vehicle && Among(there, vehicle)) {
              VehicleBoard(item, vehicle);
              return;
            }
            if (TrooperCellBlockage(item, target, there, nullptr) < 15) {
              found = true;
              break;
            }
          }
          if (found) {
            // Opens the one second window in which the slow turning above applies.
            SetAvoidUntil(u, Clock() + 1000);
            if (!t->BlockedUntil) {
              t->BlockedUntil = Clock() + 10000;
              t->BlockedStart = Pos(item);
            }
            // Adds up how far he has turned and keeps it within 256 either way: 240 plus 32
            // becomes 16.
            int turn = TurnTotal(u) + DirectionDelta(probe, item->Facing);
            if (turn > 256) turn -= 256;
            if (turn < -256) turn += 256;
            SetTurnTotal(u, turn);
            dir = probe;
          } else {
            stop();
          }
        }
      }
      if (!stopped) {
        cmd->DesiredFacing = static_cast<uint8_t>(dir);
        if (dir != item->Facing) {
          u.LastTurnTime = Clock();
          item->Facing = static_cast<uint8_t>(dir);
          u.AimFacing = static_cast<uint8_t>(dir);
        }
        // Probing may have left target at another point, so the step is worked out again for the
        // final direction.
        StartActionMove(item, dir, action, &target, 1);
        stepPoint = target;
      }
    }
  } else {
    // Standing still ends the avoidance and its turn total.
    SetAvoidUntil(u, 0);
    SetTurnTotal(u, 0);
    if (cmd->DesiredFacing != item->Facing && mayTurn) {
      u.LastTurnTime = Clock();
      item->Facing = cmd->DesiredFacing;
      u.AimFacing = item->Facing;
    }
  }
  // Firing chooses its own action; it shows from this frame, not the next.
  const int beforeFire = cmd->Action;
  TrooperFire(item, weapon, cmd);
  if (cmd->Action != beforeFire) action = cmd->Action;
  const bool sweeper = weapon && WeaponTypeOf(weapon) == 20;
  // Uses the point being stepped to, which is his own position when he stopped, so a mine acts
  // before he has moved onto it.
  StepOnItems(t, stepPoint, sweeper);
  if (sweeper) SweepForMines(item, weapon);
  SetAction(item, action);
  ItemSetElementFacings(item);
  if (const DisplayElement* e = ItemElement(item)) {
    // Pictures 44 and 45 are noted as actions 25 and 26, which TrooperChooseFireAction takes as a
    // stance already held, so the next stage can follow.
    if (e->command == 44) t->CurrentAction = 25;
    else if (e->command == 45) t->CurrentAction = 26;
    // A picture that ran back to standing is standing again, so the next
    // order of the same action starts its picture anew.
    else if (e->command == 1) t->CurrentAction = 1;
  }
  const uint8_t* marks = MapState.Layers.Marks;
  // Tiles marked with bit 2 hold the trooper fast: he can turn and fire but takes no step.
  const bool gum = marks && item->Tile < MapState.Layers.TileCount && (marks[item->Tile] & 2);
  // Its pictures walk at the animation's pace only while it takes a step.
  if (stopped || gum || (item->State & kStateCarried) || stepPoint == Pos(item)) item->Speed = 0;
  const uint16_t before = item->Tile;
  if (!stopped && !gum && !(item->State & kStateCarried) && stepPoint != Pos(item)) {
    // The step point only probes the way ahead; the trooper itself walks at
    // its pictures' pace, whatever the length of the frame.
    ItemMoveStep(item, StandHeightAt(item, stepPoint), 0, 0, -1);
  }
  if (item->Force) item->Facing = static_cast<uint8_t>(item->Facing + ApplyForce(item));
  // Uses the pose from the start of the call, before SetAction changed the action.
  item->Height = static_cast<int16_t>(pose == 0 ? 28 : pose == 1 ? 18 : 12);
  GridItemChanged(item);
  u.OnGround = item->Altitude == GroundHeightAtTile(item->Tile);
  ItemSyncElements(item);
  if (t->Hero)
    for (int slot = 0; slot < kTrooperSlots; ++slot)
      if (Item* carried = ItemFromUid(u.SlotUids[slot])) {
        // What a hero carries moves with him and has its grid place updated too.
        carried->X = item->X;
        carried->Y = item->Y;
        GridItemChanged(carried);
      }
  const int was = RegionOfTile(before), now = RegionOfTile(item->Tile);
  // Remembers the region just left. Going from 3 to 5 stores 3, and going back to 3 leaves it at
  // 3.
  if (now != was && now != u.RouteRegion) u.RouteRegion = static_cast<int16_t>(was);
}

// Passes the leader's orders on to the rest of the selection: board the same vehicle, or follow
// him, then attack his target. It does nothing unless the leader is selected himself.
void TrooperSelectionOrders(Item* leader) {
  Trooper* t = AsTrooper(leader);
  if (!t) return;
  Unit& u = t->unit;
  if (u.PlayerMovePending || u.TimedAutonomy || !ActionHasDuration(leader, t->Command.Action)) return;
  int count = 0;
  const uint32_t* members = SelectionGet(&count);
  if (std::find(members, members + count, leader->Uid) == members + count) return;
  Item* board = t->BoardUid ? ItemFromUid(t->BoardUid) : nullptr;
  Item* target = t->Command.TargetUid ? ItemFromUid(t->Command.TargetUid) : nullptr;
  for (int i = 0; i < count; ++i) {
    Item* m = ItemFromUid(members[i]);
    Unit* mu = AsUnit(m);
    if (!mu || m == leader || m->Health <= 0 || mu->AiControlled) continue;
    // Troopers that came back from a timed order lately keep to themselves.
    const bool follows = !IsTrooper(m) || Clock() - u.TimedAutonomyEnd >= 5000 ||
                         mu->TimedAutonomyEnd >= u.TimedAutonomyEnd;
    if (board && IsTrooper(m) && !TrooperTypeIsAlien(TrooperTypeOf(m))) {
      // Checked first so the move order is not given anew each frame.
      if (AsTrooper(m)->BoardUid != board->Uid) {
        UnitOrderMoveTo(m, Pos(board));
        AsTrooper(m)->BoardUid = board->Uid;
      }
    } else if (follows && mu->OrderTargetUid != leader->Uid) {
      UnitSetTarget(m, leader);
    }
  }
  AssignFormationSlots(leader);
  if (!target) return;
  for (int i = 0; i < count; ++i) {
    Item* m = ItemFromUid(members[i]);
    Unit* mu = AsUnit(m);
    // Only armies 0 to 3 that are hostile to each other pass on the target.
    if (!mu || m == leader || target->Army > 3 || m->Army > 3 || SidesNotHostile(m->Army, target->Army)) continue;
    mu->AttackTargetUid = target->Uid;
    // Members following the leader keep doing so while attacking; another follow target is dropped
    // so it does not compete with the attack.
    if (mu->OrderTargetUid != leader->Uid) mu->OrderTargetUid = 0;
  }
}

void TrooperUpdateEffects(Item* item) {
  Unit* u = AsUnit(item);
  if (!u) return;
  if (Clock() >= u->TimedAutonomyEnd) {
    u->TimedAutonomy = 0;
    u->AiControlled = 0;
    item->Flags &= ~kItemInvincible;
    // When the timed order ends, a unit of the local player's army holds with standfire and others
    // go on to attack.
    u->AiMode = item->Army == LocalArmy ? kAiStandfire : kAiAttack;
    u->Remap = TrooperColourIndex(item);
    SetItemPartsRemap(&item->Parts, ColourTable(u->Remap));
    return;
  }
  SetItemPartsRemap(&item->Parts, FlickerTable(TrooperColourIndex(item), static_cast<int>(GameRand() % 10)));
}

void TrooperUpdate(Item* item) {
  Trooper* t = AsTrooper(item);
  if (!t) return;
  Unit& u = t->unit;
  TrooperCommand& cmd = t->Command;
  const bool local = ArmyIsLocal(item->Army);
  // Takes over what the network delivered; bits 31, 30 and 29 say whether position, facing and
  // action came with it. Setting Held keeps the idle reset and the thinking below from overwriting
  // it.
  if (!local && t->ReceivedFlags) {
    if (t->ReceivedFlags & (1u << 31)) ItemSetPosition(item, t->ReceivedPosition);
    if (t->ReceivedFlags & (1u << 30)) cmd.DesiredFacing = cmd.DesiredFacing2 = static_cast<uint8_t>(t->SyncFacing);
    if (t->ReceivedFlags & (1u << 29)) cmd.Action = t->SyncAction;
    cmd.ReceivedTime = static_cast<int32_t>(Clock());
    cmd.Held = 1;
    t->ReceivedFlags = 0;
  }
  if (u.Disguised && Clock() >= static_cast<uint32_t>(u.Disguised)) TrooperRestorePalette(item);
  // Another unit is now the controlled one, so this one's flag is withdrawn.
  if (u.PlayerControlled && GameInfo.ControlledUnit != item) UnitSetPlayerControl(&u, 0);
  const bool controlled = GameInfo.ControlledUnit == item && item->Army == LocalArmy;
  Item* weapon = UnitCurrentWeapon(&u);
  if (item->Flags & kItemUndeployed) {
    // Riding: the controlled trooper still looks for targets, and the hero
    // fires his own weapon from inside.
    if (!t->RideUid || item->Health <= 0) return;
    if (!cmd.Held) {
      cmd.FireRequest = 0;
      cmd.TargetUid = 0;
      if (controlled && local) TrooperThink(item, &cmd);
    }
    if (t->Hero) TrooperFire(item, weapon, &cmd);
    return;
  }
  if (!cmd.Held) {
    // Starts the frame from an idle command, so anything the think does not set again lapses.
    cmd.Action = TrooperIdleAction(item, weapon);
    cmd.DesiredFacing = cmd.DesiredFacing2 = item->Facing;
    cmd.FireRequest = 0;
    cmd.TargetUid = 0;
  }
  if (t->AdrenalineEnd) {
    const int32_t left = static_cast<int32_t>(t->AdrenalineEnd - Clock());
    if (left <= 0) {
      t->AdrenalineEnd = 0;
      u.Remap = u.BaseRemap;
      SetItemPartsRemap(&item->Parts, UnitRemapTable(u.Remap));
    } else if (left <= 900) {
      SetItemPartsRemap(&item->Parts,
                        (left / 100) % 3 == 0 ? UnitRemapTable(kRemapGreyRamp) : ColourTable(TrooperColourIndex(item)));
    }
  }
  if (item->Health <= 0) {
    u.Frozen = 0;
    const int ground = std::max(GroundHeightAtTile(item->Tile), HighestSurfaceUnder(item));
    if (item->Altitude > ground)
      ItemSetAltitude(item, std::max(ground, item->Altitude - static_cast<int>(GameInfo.FrameSeconds * 250)));
    DisplayElement* e = ItemElement(item);
    const bool dying = t->CurrentAction >= 32 && t->CurrentAction <= 36;
    // The death plays out: without a step nothing would ever finish it, and
    // the dead would stand on the map for good.
    if (dying) ItemSetElementFacings(item);
    // Dead without a death action showing, he is taken off the map at once.
    if (!dying) {
      Undeploy(item);
    } else if (item->Altitude <= ground && (!e || AnimIsFinished(e))) {
      if (e) AnimShowLastFrame(e);
      cmd.Held = 0;
      // The decal is made from the element, so it has to come before the trooper leaves the
      // display.
      if (e) LeaveWreckDecal(e);
      Undeploy(item);
    }
    return;
  }
  if (!cmd.Held) {
    // M80Army takes precedence even over the player's control.
    if (t->M80Army) {
      TrooperThinkM80(item, &cmd);
    } else if (controlled) {
      TrooperPlayerControl(item, &cmd, weapon);
      if (u.PlayerControlled || GameInfo.PlayerControlState == 1) {
        TrooperFollowMove(item, &cmd);
        TrooperSelectionOrders(item);
      }
    } else if (local) {
      if (t->Hero && item->Army != LocalArmy) TrooperThinkArmed(item, &cmd);
      else TrooperThink(item, &cmd);
    }
    if (item->Flags & kItemUndeployed) return;  // boarded
  }
  // Health is checked again because the thinking above may have cost him his life.
  if (item->Health <= 0) return;
  // A frozen or timed trooper skips TrooperPathMove, so he neither walks nor fires from here.
  if (u.Frozen) {
    FreezeFlicker(item);
  } else if (u.TimedAutonomy) {
    TrooperUpdateEffects(item);
  } else {
    // The weapon is fetched anew, as the think may have selected another.
    TrooperPathMove(item, UnitCurrentWeapon(&u), &cmd);
  }
  if (item->Flags & kItemUndeployed) return;
  if (t->TrooperType == kTrooperRobot && item->Army == LocalArmy && Clock() % 10 == 0)
    RevealArea(Pos(item), 2048, 2000);
  // Runs after the move, so the field is placed at the new position.
  ForcefieldStep(t);
}
