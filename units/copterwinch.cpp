// The winch, the cargo slots and the beacon.
#include <algorithm>
#include <cstring>

#include "missions/event.h"
#include "missions/pad.h"
#include "net/comm.h"
#include "shell/directdraw.h"
#include "shell/army.h"
#include "shell/audio.h"
#include "shell/disp.h"
#include "shell/display.h"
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
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "units/winchable.h"
#include "units/orders.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "world/weaponslots.h"
#include "world/itemkind.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "units/unitdefs.h"
#include "units/unit.h"
#include "world/grid.h"
#include "world/map.h"
#include "world/mapview.h"
#include "world/occupancy.h"
#include "world/position.h"

namespace {

constexpr int kArmourFull = 73, kArmourPartial = 74, kArmourBoost = 75, kSideGun = 76, kRightGun = 112;
constexpr int kChaff = 84, kBeacon = 100, kUpgrade1 = 102, kBlades = 103, kUpgrade2 = 113,
              kUpgrade3 = 114, kForwardGun = 72;

bool NetGame() { return GameInfo.NetworkMode != 0; }
// Milliseconds of game time; the winch pause, the pickup delays, the blades and the chaff are all
// timed against this clock.
uint32_t Now() { return GameInfo.GameClockMs; }

// Fresh chaff: every homing shot locked on the copter takes a decoy
// instead.
void DecoyIncomingShots(Item* copter) {
  // A decoy is fired for each live projectile whose target is this copter, so three shots get
  // three decoys. A shot for which no decoy could be made keeps its lock.
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Projectile* p = AsProjectile(WorldItemIndex.entries[i].item);
    if (!p || (p->item.State & kStateGone) || p->targetUid != copter->Uid || !ProjectileCheckState(p)) continue;
    if (Item* decoy = FireEcmDecoy(copter, copter)) p->targetUid = decoy->Uid;
  }
}

// Reads the nth 32-bit word of a weapon type's record. A bad type or index gives 0, which callers
// can take as "no effect" or "no room" without checking first. The copy covers twenty words, so
// the bound on n and the array size must change together.
int Field(int type, int n) {
  if (type < 0 || type >= kWeaponTypeCount || n < 0 || n >= 20) return 0;
  int32_t words[20];
  std::memcpy(words, &WeaponInfo[type], sizeof words);
  return words[n];
}

// The slot number is used unchecked as an index, so callers must keep it in range. Null comes back
// for a slot whose uid finds no item.
Item* SlotItem(Copter* c, int slot) { return ItemFromUid(c->unit.SlotUids[slot]); }

// The altitude where a lowered hook stops: two units above the ground or the platform, whichever
// is higher. Ground 10 with a platform at 40 gives 42.
int Floor(Copter* c) {
  Item* self = CopterItem(c);
  return std::max<int>(GroundHeightAtTile(self->Tile), c->flyer.platformHeight) + 2;
}

// The altitude at which the hook comes to rest under the copter. With the copter at 200, an empty
// hook rests at 200, a weapon at 180 and a load of height 30 at 150. A height of exactly -20 is a
// special case and rests 20 above the copter.
int CarriedBottom(Copter* c, const Item* load) {
  Item* self = CopterItem(c);
  if (!load) return self->Altitude;
  if (IsWeapon(load)) return self->Altitude - 20;
  if (load->Height == -20) return self->Altitude + 20;
  return self->Altitude - load->Height - 20;
}

// Searches a square of twice the reach on a side, centred on the copter. This is the test behind
// the automatic lowering (reach 90) and the automatic raising (reach 120).
bool AcceptableItemNear(Copter* c, int reach) {
  Item* self = CopterItem(c);
  const Rect box{self->X - reach, self->Y - reach, self->X + reach, self->Y + reach};
  for (Item* i = GridQueryRectAll(box, &MapWorldGrid); i; i = i->QueryNext)
    if (i != self && ArmyCopterCanHit(i) && CopterCanPickUp(self, i)) return true;
  return false;
}

// Tells whether one tile forbids setting a load down. A tile number past the map is refused first,
// which keeps the layer lookups in bounds. A move value of 15 or more refuses unless the tile is
// water, and a missing layer simply skips its test.
bool TileRefusesDrop(uint16_t tile) {
  const MapLayers& L = MapState.Layers;
  if (tile >= L.TileCount) return true;
  if (L.Move && L.Move[tile] >= 15 && !(L.Trig && (L.Trig[tile] & kTrigWater))) return true;
  if (L.Trig && (L.Trig[tile] & 0x10)) return true;
  return TileClosedToFlyers(tile);
}

bool DropRefused(Copter* c) {
  Item* self = CopterItem(c);
  const int w = MapState.Header.Width;
  const int t = self->Tile;
  // The copter's own tile and its four straight neighbours must all accept the load. On a map 100
  // wide, tile 505 also checks 504, 506, 405 and 605.
  for (int n : {0, -1, 1, -w, w}) {
    const int tile = t + n;
    if (tile < 0 || TileRefusesDrop(static_cast<uint16_t>(tile))) return true;
  }
  return false;
}

// Runs when a loaded hook reaches the floor. A refused spot plays a sound and reels the load back
// up. In a single-player game the load is released here, while in a network game only a request is
// sent and the load is still on the hook on return.
void DropHooked(Copter* c, Item* load) {
  Item* self = CopterItem(c);
  if (DropRefused(c)) {
    PlaySfx(1, 0, 0, self->X, self->Y);
    c->winchState = kRetracting;
    return;
  }
  const int height = c->flyer.platformHeight > 0 ? c->flyer.platformHeight : GroundHeightAtTile(self->Tile);
  if (!NetGame())
    WinchReleaseItem(c, load, PackPoint(self->X, self->Y), height);
  else if (ArmyIsLocal(self->Army))
    CopterSendAction(c, load, WANT_WINCHOFF, 0);
}

// Looks for something to take with the lowered hook and acts on at most one item per call.
// Candidates are copied into an array first, because a grab changes the item's grid links while
// the query chain is still being read.
void TryGrab(Copter* c) {
  Item* self = CopterItem(c);
  const Rect box{self->X - 90, self->Y - 90, self->X + 90, self->Y + 90};
  // Height is turned into a shift in y: with the copter at y 500, ground 10 and the hook at 40,
  // the hook point is at y 470. The caller must store hookAltitude before this runs.
  const uint32_t hook = PackPoint(self->X, self->Y + GroundHeightAtTile(self->Tile) - c->hookAltitude);
  Item* found[64];
  int n = 0;
  for (Item* i = GridQueryRectAll(box, &MapWorldGrid); i && n < 64; i = i->QueryNext)
    if (i != self && ArmyCopterCanHit(i)) found[n++] = i;
  // Walks backwards, so the item found last by the query is tried first.
  for (int k = n - 1; k >= 0; --k) {
    Item* i = found[k];
    if (i->Uid == c->carriedUid || (i->State & kStateCarried)) continue;
    bool take;
    if (IsWeapon(i)) {
      // A weapon above the ground is caught anywhere within 90 of the copter, while one lying on
      // the ground has to be under the hook point.
      take = (i->Altitude > GroundHeightAtTile(i->Tile) && OctDistance(i->X - self->X, i->Y - self->Y) <= 90) ||
             ItemContainsPoint(hook, i);
    } else {
      // The hook lowered for a crate nearby must not come up with what it
      // happens to touch instead: only what the winch lowers for is taken,
      // and a world object only when it is made to be winched, never a
      // piece of a building.
      take = ItemContainsPoint(hook, i) && CopterCanPickUp(self, i) &&
             (i->Type != kItemTypeObject || (i->Flags & kItemWinchableFlag));
    }
    if (!take) continue;
    if (!IsWeapon(i)) {
      if (!NetGame()) CopterWinchGrab(c, i); else CopterSendAction(c, i, WANT_WINCHON, 0);
      return;
    }
    const int type = WeaponItemType(i);
    // These types are hooked without looking for a free cargo slot, since they are used up on the
    // spot or have a place of their own.
    switch (type) {
      case kArmourFull: case kArmourPartial: case kArmourBoost: case kWeaponMedkit: case kSideGun: case kBlades:
      case kChaff: case kUpgrade1:
        // An item still inside its pickup delay is left alone, but the search ends all the same;
        // other candidates wait for the next call.
        if (Now() >= WeaponPickupTime(i)) {
          if (!NetGame()) CopterWinchGrab(c, i); else CopterSendAction(c, i, WANT_WINCHON, 0);
        }
        return;
      default:
        break;
    }
    // Only the cargo slots take it: hooking what they would refuse strands it.
    for (int s = 1; s < std::min(c->slotCount, kSlotLeftGun); ++s) {
      Item* held = SlotItem(c, s);
      const bool room = !held || (IsWeapon(held) && WeaponItemType(held) == type && WeaponItemCount(held) >= 0 &&
                                  WeaponItemCount(held) < Field(type, 6));
      if (room) {
        CopterWinchHookItem(c, i);
        return;
      }
    }
  }
}

// Catches weapons in mid-air that touch the copter's drawn body, without the winch. True means a
// pickup was attempted, and CopterWinchUpdate then ends its work for that frame.
bool FlyThroughPickUp(Copter* c) {
  Item* self = CopterItem(c);
  // The body is drawn above the copter's map position by its lift. With y 500 and a lift of 50 the
  // body is at 450, and the box runs from 430 to 510.
  const int bodyY = self->Y - (self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody)->lift : 0);
  const Rect box{self->X - 20, bodyY - 20, self->X + 20, bodyY + 60};
  Item* found[64];
  int n = 0;
  for (Item* i = GridQueryPixelsAll(box, &MapDisplayGrid); i && n < 64; i = i->QueryNext) found[n++] = i;
  for (int k = n - 1; k >= 0; --k) {
    Item* i = found[k];
    if (!IsWeapon(i)) continue;
    // Items resting on the ground or on a surface under them are left to the winch.
    if (i->Altitude == GroundHeightAtTile(i->Tile) || i->Altitude == StandHeightAt(i, PackPoint(i->X, i->Y))) continue;
    if (!CopterCanPickUp(self, i)) continue;
    CopterPickUpItem(c, i);
    return true;
  }
  return false;
}

// The reach here is 120, wider than the 90 that starts a lowering. An item 100 away will not bring
// the hook down but will keep it down, so the hook does not flutter at the edge of the range. An
// AI-controlled copter reels in whatever is near.
void RetractIfNothingNear(Copter* c) {
  if (!AcceptableItemNear(c, 120) || c->unit.AiControlled) {
    if (GetArmyCopter(LocalArmy) == c) c->winchRequest = 0;
    if (c->winchState == kExtending || c->winchState == kExtended) c->winchState = kRetracting;
  }
}

}  // namespace

// Zero stands for no active beacon; BeaconCheckDone tests for it and resets it.
uint32_t CopterBeaconPoint() { return CopterGlobals.beaconPoint; }
void CopterSetBeaconPoint(uint32_t point) { CopterGlobals.beaconPoint = point; }

// Moves the winch by one frame. It first forgets a load that no longer exists, then works out
// where the hook should be, tries to take something, runs the state machine and finally drags the
// load along. The grab has to come before the state machine, which decides from the fresh load.
void CopterWinchUpdate(Copter* c) {
  Item* self = CopterItem(c);
  // The hook moves 100 units a second: a frame of 0.05 s gives 5. A frame of 0.005 s would
  // truncate to 0 and stall the hook, so the step is at least 1.
  const int step = std::max(1, static_cast<int>(100 * GameInfo.FrameSeconds));
  const int floor = Floor(c);
  Item* load = ItemFromUid(c->carriedUid);
  // A load that was removed or taken off the map elsewhere is let go here, and the hook goes up
  // empty.
  if (c->carriedUid && (!load || (load->Flags & kItemUndeployed))) {
    if (load) load->State &= ~kStateCarried;
    c->carriedUid = 0;
    load = nullptr;
    c->winchState = kRetracting;
  }
  const int bottom = CarriedBottom(c, load);
  // A landed copter has its hook stowed at once. The carried uid is left as it is, and the load is
  // not moved this frame.
  if (c->flightState == kLanded) {
    c->hookAltitude = self->Altitude;
    c->winchState = kRetracted;
    return;
  }
  int target;
  switch (c->winchState) {
    case kExtending: target = c->hookAltitude - step; break;
    case kExtended: target = floor; break;
    case kRetracting: target = c->hookAltitude + step; break;
    case kCarrying: target = bottom; break;
    default: target = self->Altitude; break;
  }
  // However large the step, the hook does not go through the ground or a platform.
  target = std::max<int>(target, std::max<int>(GroundHeightAtTile(self->Tile), c->flyer.platformHeight));
  const bool local = ArmyIsLocal(self->Army);
  const bool manual = !c->unit.AiControlled;
  if (c->winchState == kExtended && !load && local && manual && (!NetGame() || ArmyIsLocalNet(self->Army))) {
    // TryGrab works out the hook point from hookAltitude, so the new height must be stored before
    // the call. The load is read again afterwards, because a single-player grab sets it
    // immediately.
    c->hookAltitude = static_cast<int16_t>(target);
    TryGrab(c);
    load = ItemFromUid(c->carriedUid);
  }
  if (self->Health > 0 && c->flightState != kLanded && local && !load && manual && FlyThroughPickUp(c)) return;
  if (local) {
    switch (c->winchState) {
      case kRetracted:
        // The hook goes down by itself when something acceptable is within 90. The pause, set when
        // a load is released, keeps the winch from snatching back what it has just put down.
        if (Now() >= c->winchPauseUntil && manual && (AcceptableItemNear(c, 90) || c->malfunction == 4) &&
            GetArmyCopter(LocalArmy) == c)
          WinchLower(0);
        else if (c->malfunction == 4)
          c->winchState = kExtending;
        break;
      case kExtending:
        if (c->isPlayerCopter && c->unit.AiControlled) {
          c->winchState = kRetracting;
          break;
        }
        if (target <= floor) {
          target = floor;
          // The state is set before DropHooked, which may change it to retracting. Reading the
          // load again afterwards matters too: a released load gives null and is no longer pulled
          // to the hook at the end of the frame.
          c->winchState = kExtended;
          if (load) {
            DropHooked(c, load);
            load = ItemFromUid(c->carriedUid);
          }
        }
        // A non-zero request keeps the hook down with nothing in reach; the automatic raising
        // applies to request 0 alone.
        if (!load && c->winchRequest == 0 && c->malfunction != 4) RetractIfNothingNear(c);
        break;
      case kExtended:
        if (!load && c->winchRequest == 0) RetractIfNothingNear(c);
        break;
      case kRetracting:
        // The hook has arrived at its resting height. With the copter at 200 and a crate of height
        // 30, the rest is 150: from 148 a step of 5 gives 153, which is cut back to 150.
        if (target >= bottom || target >= self->Altitude) {
          target = std::min(target, load ? bottom : static_cast<int>(self->Altitude));
          c->winchRequest = 0;
          if (load && IsWeapon(load)) {
            // A weapon does not stay on the hook but moves on into the slots. The hook is cleared
            // before the pickup call, so CopterAddToSlots finds an ordinary item. In a network
            // game that call only sends a request, which is why the fallback below is for
            // single-player games.
            load->State &= ~kStateCarried;
            if (DisplayElement* e = ItemElement(load)) e->flags &= ~kDispHanging;
            c->winchState = kRetracted;
            c->carriedUid = 0;
            CopterPickUpItem(c, load);
            // Refused by the slots: back to the ground below rather than
            // left hanging outside the world.
            if (!NetGame() && !(load->Flags & kItemUndeployed) && !(load->State & kStateGone))
              WinchReleaseItem(c, load, PackPoint(self->X, self->Y), GroundHeightAtTile(self->Tile));
            load = nullptr;
          } else {
            c->winchState = load ? kCarrying : kRetracted;
          }
        } else if (!load && manual && c->winchRequest == 0 && target > (floor + bottom) / 2 &&
                   Now() >= c->winchPauseUntil && c->malfunction != 4 && AcceptableItemNear(c, 90) &&
                   GetArmyCopter(LocalArmy) == c) {
          WinchLower(0);
        }
        break;
      default:
        break;
    }
  }
  // The bob is added only while the hook is away from the copter's altitude, so a stowed hook sits
  // exactly at the copter.
  c->hookAltitude = static_cast<int16_t>(target + (target != self->Altitude ? c->bobOffset : 0));
  if (load) {
    // The previous position has to be saved before the new one overwrites it.
    load->PrevX = load->X;
    load->PrevY = load->Y;
    load->X = self->X;
    load->Y = self->Y;
    load->Altitude = c->hookAltitude;
    GridItemChanged(load);
    ItemSetPositionEx(load, PackPoint(self->X, self->Y), 0);
  }
}

// Lowers the winch of the local army's copter. A request of 1 is stored as 0, the automatic mode.
// Any other non-zero value keeps an empty hook down and makes CopterCanPickUp stop looking at the
// item's kind. With a load on the hook the stored request is left alone.
void WinchLower(int request) {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  Item* self = CopterItem(c);
  const MapLayers& L = MapState.Layers;
  // Over a tile with a move value above 14 that is not water, a loaded hook does not even start
  // down. DropRefused repeats the check at the floor and includes the neighbouring tiles, since
  // the copter may have moved by then.
  if (c->carriedUid && self->Tile < L.TileCount && L.Move && L.Move[self->Tile] > 14 && !(L.Trig && (L.Trig[self->Tile] & kTrigWater))) {
    PlaySfx(1, 0, 0, self->X, self->Y);
    return;
  }
  if (!c->carriedUid) c->winchRequest = request == 1 ? 0 : request;
  c->winchState = kExtending;
}

void WinchLowerButton() { WinchLower(0); }

void ScriptWinchLower(Copter* c, int flag) {
  // Request 2 keeps the hook down until it is raised, even with nothing near. Copters other than
  // the local army's are ignored.
  if (flag == 0 && c && GetArmyCopter(LocalArmy) == c) WinchLower(2);
}

// A stowed hook or one already carrying is not moved. The request stored here goes back to 0 when
// the hook finishes retracting.
void WinchRaise(int request) {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  c->winchRequest = request;
  if (c->winchState == kExtending || c->winchState == kExtended) c->winchState = kRetracting;
}

// Hangs an item on the hook and takes its footprint off the map. No checks are made beyond null,
// so callers must have tested the item, the pickup delay and that the hook is free.
void CopterWinchGrab(Copter* c, Item* item) {
  if (!c || !item) return;
  c->carriedUid = item->Uid;
  c->winchState = kRetracting;
  // Speeds and fractional remainders are cleared so that no leftover motion acts on the item while
  // it follows the hook.
  item->Speed = 0;
  item->VerticalSpeed = 0;
  item->XRemainder = item->YRemainder = item->AltitudeRemainder = 0;
  if (DisplayElement* e = ItemElement(item)) e->flags |= kDispHanging;
  RemoveItemFootprint(item);
  DestroyItemObject(item, &MapWorldGrid, 1);
  UpdatePadsForObject(item, 0, 1);
  item->State |= kStateCarried | kStateKind80;
  if (Winchable* log = AsWinchable(item)) WinchableSetLifted(log);
  // A weapon's pickup event waits for CopterAddToSlots, which fires it once the item is stored or
  // used. Firing it here as well would report the same pickup twice.
  if (!IsWeapon(item)) TriggerItemPickedUp(item, CopterItem(c));
}

void CopterWinchHookItem(Copter* c, Item* item) {
  if (!c || !item) return;
  if (IsWeapon(item) && Now() < WeaponPickupTime(item)) return;
  if (NetGame())
    CopterSendAction(c, item, WANT_WINCHON, 0);
  else
    CopterWinchGrab(c, item);
}

// Attaches a load without reeling it in. CopterWinchGrab leaves the state at retracting, so
// kCarrying must be set after it. If the hook is already occupied, nothing changes and the uid of
// the present load is returned.
uint32_t CopterWinchAttach(Copter* c, Item* item) {
  if (!c || !item) return 0;
  if (c->carriedUid) return c->carriedUid;
  CopterWinchGrab(c, item);
  c->winchState = kCarrying;
  return c->carriedUid;
}

// Undoes CopterWinchGrab: the carried marks go, the item is placed and linked into the world, and
// the hook goes up empty.
void WinchReleaseItem(Copter* c, Item* item, uint32_t point, int height) {
  if (!c || !item) return;
  // The surface at the point may be higher than what the caller asked for: 40 asked on a surface
  // of 55 gives 55.
  height = std::max(height, SurfaceHeightAt(point));
  if (Winchable* log = AsWinchable(item)) WinchableSetGrounded(log);
  item->State &= ~(kStateCarried | kStateKind80);
  if (DisplayElement* e = ItemElement(item)) e->flags &= ~kDispHanging;
  ItemSetPosition(item, point);
  ItemSetAltitude(item, height);
  ItemLinkWorld(item);
  c->carriedUid = 0;
  c->winchState = kRetracting;
  // Two seconds without automatic lowering, or the hook would go straight back for the item below
  // it.
  c->winchPauseUntil = Now() + 2000;
  UpdatePadsForObject(item, 0, 0);
  TriggerItemDropped(item, CopterItem(c));
}

// True for an item at or below the altitude of the local army's copter, and for a falling item at
// any height. Without such a copter the answer is 0.
int ArmyCopterCanHit(Item* item) {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c || !item) return 0;
  const Item* self = CopterItem(c);
  return item->Altitude <= self->Altitude || item->VerticalSpeed < 0;
}

// Decides whether an item is worth taking now. Winchable things need only a free hook, while
// weapons are judged by type: whether they would have an effect, or whether cargo has room.
int CopterCanPickUp(Item* copter, Item* item) {
  Copter* c = AsCopter(copter);
  if (!c || !item) return 0;
  // Weapon items of a single-player game have health -1: only 0 is dead.
  if ((item->State & kStateCarried) || item->Health == 0 || (item->Flags & kItemUndeployed)) return 0;
  // A standing winch request lets any item that passed the tests above be taken, provided the hook
  // is empty.
  if (item->Type == kItemTypeWinchable || (item->Flags & kItemWinchableFlag) || c->winchRequest)
    return c->carriedUid == 0;
  if (!IsWeapon(item) || (item->State & kStateGone)) return 0;
  const int type = WeaponItemType(item);
  const int defHealth = FindCopterDef(c->flyer.subtype) ? FindCopterDef(c->flyer.subtype)->health : copter->FullHealth;
  switch (type) {
    // Armour is taken if it can repair damage (word 7) or raise the maximum (word 8) while that is
    // below twice the definition's health. With health and maximum both 100 and a definition of
    // 100, a type whose word 8 is 0 is refused.
    case kArmourFull: case kArmourPartial: case kArmourBoost:
      return (Field(type, 7) > 0 && copter->Health < copter->FullHealth) ||
             (Field(type, 8) > 0 && copter->FullHealth < 2 * defHealth);
    case kWeaponMedkit:
      // A medkit is worth taking only with a wounded trooper aboard.
      for (int s = 1; s < c->slotCount; ++s) {
        const Item* i = SlotItem(c, s);
        if (i && i->Type == kItemTypeTrooper && i->Health < i->FullHealth) return 1;
      }
      return 0;
    case kBeacon:
      return 0;
    case kBlades: case kChaff:
      return 1;
    case kSideGun:
      return c->unit.SlotUids[kSlotLeftGun] == 0 || !SlotItem(c, kSlotLeftGun);
    case kUpgrade1: {
      const Item* main = SlotItem(c, kSlotMainWeapon);
      // Needs a main weapon that is not yet at the last step of the upgrades.
      return main && IsWeapon(main) && WeaponItemType(main) != kUpgrade3;
    }
    default:
      break;
  }
  if (item->FullHealth == -2 || WeaponItemCount(item) == -2) return 0;
  // Slots from the side guns on hold no cargo, however many the copter has.
  for (int s = 1; s < std::min(c->slotCount, kSlotLeftGun); ++s) {
    const Item* held = SlotItem(c, s);
    if (!held) return 1;
    // The first matching stack settles the answer. With a limit of 8 a stack of 8 refuses the
    // item, even if a later slot is empty.
    if (IsWeapon(held) && WeaponItemType(held) == type && WeaponItemCount(held) >= 0)
      return WeaponItemCount(held) < Field(type, 6);
  }
  return 0;
}

// How much of the item's count fits on a matching stack. An item of 10, a limit of 12 and a stack
// of 5 gives 7. Negative counts are passed on unchanged, as is the full count when no stack
// matches.
int CopterPickupCount(Copter* c, Item* item) {
  if (!c || !IsWeapon(item)) return 0;
  const int type = WeaponItemType(item);
  int count = WeaponItemCount(item);
  for (int s = 0; s < kMaxCopterSlots; ++s) {
    const Item* held = SlotItem(c, s);
    if (IsWeapon(held) && WeaponItemType(held) == type && WeaponItemCount(held) >= 0 && count >= 0) {
      count = std::min(count, Field(type, 6) - WeaponItemCount(held));
      break;
    }
  }
  return count;
}

// In a network game the copter's own side only asks for the pickup, with the count worked out
// here, and nothing is stored yet. In a single-player game the item goes to the slots at once.
void CopterPickUpItem(Copter* c, Item* item) {
  if (!c || !item) return;
  if (IsWeapon(item) && Now() < WeaponPickupTime(item)) return;
  int count = 0;
  if (IsWeapon(item)) {
    GoodieResetAnim(item);
    count = CopterPickupCount(c, item);
  }
  if (NetGame()) {
    if (ArmyIsLocal(CopterItem(c)->Army)) CopterSendAction(c, item, WANT_PICKUP, count);
    return;
  }
  // Nothing leaves the map unless a slot holds it.
  if (!CopterAddToSlots(c, item, count)) return;
  // A weapon that was merged or used up is already marked gone; an item that now sits in a slot
  // has to be taken off the map.
  if (!(item->State & kStateGone) || item->Type != kItemTypeWeapon) ItemUndeploy(item);
}

namespace {
// 1 when the item is stored, merged or used up; 0 when the slots refuse it.
int StoreInSlots(Copter* c, Item* item, int count);
}  // namespace

int CopterAddToSlots(Copter* c, Item* item, int count) {
  if (!c || !item) return 0;
  Item* self = CopterItem(c);
  // The item may still be on the hook. It must be let go first, or it would be both cargo and
  // load.
  if (c->carriedUid == item->Uid) {
    c->carriedUid = 0;
    c->winchState = kRetracted;
  }
  // An item already aboard counts as a success but raises no second pickup event.
  for (uint32_t uid : c->unit.SlotUids)
    if (uid == item->Uid) return 1;
  item->State &= ~kStateCarried;
  if (DisplayElement* e = ItemElement(item)) e->flags &= ~kDispHanging;
  // Told only once the slots have taken it (or it was used up on the spot).
  if (!StoreInSlots(c, item, count)) return 0;
  TriggerItemPickedUp(item, self);
  return 1;
}

namespace {

// Tries the outcomes in a fixed order: a main gun upgrade, a merge or a free slot, an effect used
// on the spot, the side guns, and last the chosen cargo slot. Effects return before the slot
// check, so a full copter can still use them.
int StoreInSlots(Copter* c, Item* item, int count) {
  Item* self = CopterItem(c);
  const bool local = ArmyIsLocal(self->Army);
  int chosen = -1;
  bool merged = false;
  if (IsWeapon(item)) {
    const int type = WeaponItemType(item);
    if (type == kUpgrade1 && local) {
      Item* main = SlotItem(c, kSlotMainWeapon);
      const int mainType = main ? WeaponItemType(main) : kForwardGun;
      // Each pickup moves the main gun one step: kForwardGun, kUpgrade1, kUpgrade2, kUpgrade3. An
      // empty main slot counts as kForwardGun. The old gun is replaced by a newly created one, so
      // the slot's uid changes.
      int next = mainType;
      if (mainType == kForwardGun) next = kUpgrade1;
      else if (mainType == kUpgrade1) next = kUpgrade2;
      else if (mainType == kUpgrade2) next = kUpgrade3;
      if (next != kUpgrade1 && mainType != kUpgrade3) c->fwdGunLook = next == kUpgrade2 ? 1 : c->fwdGunLook;
      if (main) ItemUndeploy(main);
      Item* fresh = WeaponCreate(nullptr, self->Army, GetObjectTemplate(45, next, 0), 0, 0, -1, 0);
      c->unit.SlotUids[kSlotMainWeapon] = fresh ? fresh->Uid : 0;
      item->State |= kStateGone;
      if (self->Army == LocalArmy) CompactCopterCargo(c);
      return 1;
    }
    for (int s = 0; s < kMaxCopterSlots; ++s) {
      Item* held = SlotItem(c, s);
      // The search stops at the first empty cargo slot, so a matching stack is found only if it
      // lies below every gap. CompactCopterCargo keeps weapons packed at the low end, which makes
      // this work.
      if (!c->unit.SlotUids[s]) {
        if (s > 0 && s < std::min(c->slotCount, kSlotLeftGun) && chosen < 0) {
          chosen = s;
          break;
        }
        continue;
      }
      if (IsWeapon(held) && WeaponItemType(held) == type) {
        // A negative count overwrites the stack's count instead of being added; otherwise 5 held
        // and 7 taken give 12.
        WeaponSetCount(held, count < 0 ? count : WeaponItemCount(held) + count);
        item->State |= kStateGone;
        merged = true;
        break;
      }
    }
  } else {
    // Passengers take the highest free cargo slot; slot 0 is the gun's.
    for (int s = std::min(c->slotCount, kSlotLeftGun) - 1; s >= 1; --s)
      if (!c->unit.SlotUids[s]) {
        chosen = s;
        break;
      }
  }
  const int type = IsWeapon(item) ? WeaponItemType(item) : -1;
  if (c->isPlayerCopter && IsWeapon(item)) {
    const int defHealth = FindCopterDef(c->flyer.subtype) ? FindCopterDef(c->flyer.subtype)->health : self->FullHealth;
    if (local && (type == kArmourFull || type == kArmourPartial || type == kArmourBoost)) {
      // The maximum must be raised before the health, which is capped by it. Take a definition of
      // 200, a maximum of 200, health 120, word 8 at 25 and word 7 at 50: the maximum becomes 250
      // and the health 220.
      self->FullHealth = std::min(self->FullHealth + defHealth * Field(type, 8) / 100, 2 * defHealth);
      self->Health = std::min(self->Health + defHealth * Field(type, 7) / 100, self->FullHealth);
      c->malfunction = self->Health >= self->FullHealth ? 0 : -1;
      item->State |= kStateGone;
      return 1;
    }
    if (local && type == kWeaponMedkit) {
      for (int s = 1; s < kMaxCopterSlots; ++s)
        if (Item* i = SlotItem(c, s); i && i->Health < i->FullHealth) i->Health = i->FullHealth;
      item->State |= kStateGone;
      return 1;
    }
    if (type == kBlades) {
      // Word 2 is the blades' duration and word 17 their value. For chaff below, word 17 is the
      // duration instead.
      c->bladesUntil = Now() + Field(type, 2);
      c->bladesValue = Field(type, 17);
      if (self->Army == LocalArmy) DashStartBladesTimer(c->bladesUntil);
      if (self->Army == LocalArmy) item->State |= kStateGone;
      return 1;
    }
    if (local && type == kChaff) {
      c->ecmUntil = Now() + Field(type, 17);
      if (self->Army == LocalArmy) DashStartChaffTimer(c->ecmUntil);
      item->State |= kStateGone;
      DecoyIncomingShots(self);
      return 1;
    }
  }
  if (merged) return 1;
  if (type == kSideGun) {
    // Side guns come as a pair. The right gun is looked up as the item with the next uid, so a
    // left gun of 410 expects 411, and the type is checked before it is mounted.
    c->unit.SlotUids[kSlotLeftGun] = item->Uid;
    if (Item* right = ItemFromUid(item->Uid + 1); IsWeapon(right) && WeaponItemType(right) == kRightGun)
      c->unit.SlotUids[kSlotRightGun] = right->Uid;
  } else if (chosen >= 1 && chosen < c->slotCount && chosen < kSlotLeftGun) {
    c->unit.SlotUids[chosen] = item->Uid;
    // The passenger remembers the copter that carries it; CopterEmptySlot clears this again.
    if (item->Type == kItemTypeTrooper) AsUnit(item)->KindWord356 = self->Uid;
  } else {
    DashMessage("Copter slots are full", ColorWhite);
    return 0;
  }
  if (self->Army == LocalArmy) CompactCopterCargo(c);
  return 1;
}

}  // namespace

// Sorts the cargo so that weapons fill the low slots, passengers the high ones, and gaps lie
// between. It works by one swap per pass until nothing is out of place. Passenger, empty, weapon,
// empty, empty becomes weapon, empty, passenger, empty, empty, and then the passenger moves to the
// last slot.
void CompactCopterCargo(Copter* c) {
  if (!c || !c->isPlayerCopter) return;
  const int last = std::min(c->slotCount, kSlotLeftGun);
  auto kind = [&](int s) {  // 0 empty, 1 weapon, 2 passenger
    const Item* i = ItemFromUid(c->unit.SlotUids[s]);
    if (!i) return 0;
    return IsWeapon(i) ? 1 : 2;
  };
  for (int guard = 0; guard < 256; ++guard) {
    int highestWeapon = -1;
    for (int s = 1; s < last; ++s)
      if (kind(s) == 1) highestWeapon = s;
    int swapA = -1, swapB = -1;
    // Passengers below the highest weapon are swapped first, then gaps below it. Passengers move
    // up only when the weapons are already in order.
    for (int s = 1; s < highestWeapon && swapA < 0; ++s)
      if (kind(s) == 2) {
        swapA = s;
        swapB = highestWeapon;
      }
    for (int s = 1; s < highestWeapon && swapA < 0; ++s)
      if (kind(s) == 0) {
        swapA = s;
        swapB = highestWeapon;
      }
    if (swapA < 0) {
      int lowestPassenger = -1, highestEmpty = -1;
      for (int s = 1; s < last; ++s) {
        if (kind(s) == 2 && lowestPassenger < 0) lowestPassenger = s;
        if (kind(s) == 0) highestEmpty = s;
      }
      if (lowestPassenger > 0 && highestEmpty > lowestPassenger) {
        swapA = lowestPassenger;
        swapB = highestEmpty;
      }
    }
    if (swapA < 0) return;
    std::swap(c->unit.SlotUids[swapA], c->unit.SlotUids[swapB]);
  }
}

// Puts a unit aboard a copter of a local army. The slot found here only proves there is room;
// StoreInSlots makes the actual choice by the same search from the top.
int CopterBoardUnit(Item* unit, Copter* c) {
  if (!unit || !c || !AsUnit(unit)) return 0;
  Item* self = CopterItem(c);
  if (!ArmyIsLocal(self->Army)) return 0;
  int free = -1;
  for (int s = std::min(c->slotCount, kSlotLeftGun) - 1; s >= 1; --s)
    if (!c->unit.SlotUids[s]) {
      free = s;
      break;
    }
  if (free < 0) return 0;
  AsUnit(unit)->KindWord356 = self->Uid;
  // A trooper's ride is what the carry-over and the unloading read.
  if (IsTrooper(unit)) TrooperSetVehicleUid(unit, self->Uid);
  // This must run while the unit still has its destination, since that is how it is recognised as
  // answering the beacon.
  BeaconCheckDone(unit);
  AsUnit(unit)->Destination = 0;
  CopterAddToSlots(c, unit, 0);
  // CopterAddToSlots does not take the unit off the map, so it is done here.
  ItemUndeploy(unit);
  PlaySfx(12, 0, 0, self->X, self->Y);
  return 1;
}

// Takes an item out of its slot and hands it back without placing it in the world; that is left to
// CopterReleaseItem. The compaction at the end can move other cargo, so slot numbers known before
// the call may no longer fit.
Item* CopterEmptySlot(Copter* c, int slot) {
  if (slot < 1 || slot >= kMaxCopterSlots) return nullptr;
  Item* item = SlotItem(c, slot);
  if (!item) return nullptr;
  Item* self = CopterItem(c);
  c->unit.SlotUids[slot] = 0;
  c->unit.SelectedSlot = 0;
  if (IsWeapon(item)) {
    // Five seconds before the item can be picked up again, which keeps the copter from catching
    // what it has just dropped.
    WeaponSetPickupTime(item, Now() + 5000);
    PlaySfx(25, 0, 0, self->X, self->Y);
  } else if (Unit* u = AsUnit(item)) {
    u->KindWord356 = 0;
    if (IsTrooper(item)) TrooperSetVehicleUid(item, 0);
    u->AiMode = kAiDefend;
    u->Destination = PackPoint(item->X, item->Y);
    PlaySfx(13, 0, 0, self->X, self->Y);
  }
  CompactCopterCargo(c);
  return item;
}

// Troopers leave only from a landed copter. In a network game a local trooper gets out directly,
// while other cargo is requested from the copter's own side. A result of 1 therefore does not mean
// the item is already on the ground.
int CopterDropItem(Copter* c, int slot) {
  if (!c || slot < 1 || slot >= kMaxCopterSlots) return 0;
  Item* item = SlotItem(c, slot);
  if (!item) return 0;
  if (item->Type == kItemTypeTrooper && c->flightState != kLanded) return 0;
  Item* self = CopterItem(c);
  if (!NetGame() || (item->Type == kItemTypeTrooper && ArmyIsLocal(item->Army))) {
    CopterEmptySlot(c, slot);
    CopterReleaseItem(c, item);
  } else if (ArmyIsLocal(self->Army)) {
    CopterSendAction(c, item, WANT_DROP, slot);
  }
  return 1;
}

void CopterReleaseItem(Copter* c, Item* item) {
  if (!c || !item) return;
  Item* self = CopterItem(c);
  const uint32_t here = PackPoint(self->X, self->Y);
  uint32_t spot = here;
  // A weapon dropped in flight starts at the copter's position and falls. From a landed copter it
  // is placed on a clear spot nearby instead.
  const bool falls = IsWeapon(item) && c->flightState != kLanded;
  if (IsWeapon(item) && !falls) spot = FindClearSpotNear(c);
  if (Unit* u = AsUnit(item)) u->OnGround = 0;
  ItemDeploy(item, spot, 0, 0, self->Altitude, -1);
  if (falls) item->VerticalSpeed = -20;
  // The previous position is set to the new one, so the item does not seem to have travelled from
  // where it was picked up.
  item->PrevX = item->X;
  item->PrevY = item->Y;
  item->PrevTile = item->Tile;
  UpdatePadsForObject(item, 0, 0);
  if (IsWeapon(item)) TriggerItemDropped(item, self);
}

namespace {

// The armies whose units answer the local player's beacon: his own, and in
// a network game every army whose player is on his team.
bool AnswersLocalBeacon(int army) {
  if (army == LocalArmy) return true;
  // The range check on army has to stay ahead of the lookup in the players array.
  if (GameInfo.NetworkMode == 0 || !gpComm || army < 0 || army >= 4) return false;
  const int local = std::clamp(gpComm->localSlot, 0, 3);
  return gpComm->players[army].team == gpComm->players[local].team;
}

}  // namespace

void CopterDropBeacon() {
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  Item* self = CopterItem(c);
  // Raised before the mode checks, so scripts hear of the key even when no beacon follows.
  EventTrigger(kEventBeacon, 0, self->Uid, 0, 0, 0, 0, 0, 0, 0);
  const bool shift = KeyDown(0x2A) || KeyDown(0x36);
  // Bit 2 demands the shift key and bit 1 forbids it, so a mode with both bits set allows no
  // beacon at all.
  if ((c->beaconMode & 2) && !shift) return;
  if ((c->beaconMode & 1) && shift) return;
  const uint32_t here = PackPoint(self->X, self->Y);
  const bool airborne = c->flightState != kLanded;
  bool called = false;
  for (int army = 0; army < 4; ++army) {
    if (!AnswersLocalBeacon(army)) continue;
    ArmyForEachListed(army, [&](Item* item) {
      Unit* u = AsUnit(item);
      if (!u || item == self || item->Health <= 0 || !(item->Flags & kItemMap) || (item->Flags & kItemUndeployed))
        return;
      const bool hero = item->Type == kItemTypeTrooper && TrooperHeroFlag(item);
      // With shift held only heroes are called; in mode 1 heroes are left out. Without shift in
      // mode 0 both kinds come.
      if ((shift && !hero) || (hero && c->beaconMode == 1)) return;
      if (item->Type == kItemTypeCreature || item->Type == kItemTypeVehicle || UnitIsAirborne(item)) return;
      if (item->Type == kItemTypeTrooper) {
        if (AsTrooper(item)->TrooperPose != 0) return;
        u->AiMode = kAiBeacon;
      } else if (airborne) {
        // Units other than troopers are told to defend only if the copter is in the air. Over a
        // landed copter they keep their mode and just receive the destination.
        u->AiMode = kAiDefend;
      }
      UnitSetTarget(item, nullptr);
      u->Destination = here;
      u->PressOn = 0;
      called = true;
    });
  }
  Item* beacon = SlotItem(c, kSlotBeacon);
  // The units have their orders by now; only the marker, the ping and the stored point depend on
  // carrying a beacon.
  if (!beacon) return;
  WeaponFire(beacon, self, static_cast<int16_t>(self->Altitude), self->Facing, here,
             static_cast<int16_t>(self->Altitude), nullptr, 0);
  // If nobody was called the beacon is still fired, but no point is stored and no ping starts.
  if (!called) return;
  CopterGlobals.beaconPoint = here;
  // A ping from an earlier beacon is stopped so that the new one starts at the new place.
  if (ChannelSoundState("BeaconPing.wav", 15)) StopChannelSound(15, "BeaconPing.wav");
  // Read from the script sounds' folder, wherever the game stands now.
  PlaySound("BeaconPing.wav", 1, 0, self->X, self->Y, 15, 0, 0, 0);
}

namespace {

// The rope's two lines in screen units: x, the top below the body, the
// bottom at the hook; false when no rope shows.
bool RopeLine(DisplayElement* rope, int* x, int* top, int* bottom) {
  Copter* c = AsCopter(rope ? rope->owner : nullptr);
  if (!c) return false;
  Item* self = CopterItem(c);
  if (self->Health <= 0 || c->winchState == kRetracted || c->winchState == kCarrying) return false;
  // A uid that no longer finds an item hides the rope until CopterWinchUpdate clears it.
  if (c->carriedUid && !ItemFromUid(c->carriedUid)) return false;
  const int lift = self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody)->lift : 0;
  uint32_t from = PackPoint(self->X, self->Y - lift + 20);
  // Height above the ground is subtracted from y: with y 500, the hook at 60 and ground 10, the
  // end is at 450. A hook above the rope's upper end gives a rope of no length, not one drawn
  // upwards.
  uint32_t to = PackPoint(self->X, self->Y - (c->hookAltitude - GroundHeightAtTile(self->Tile)));
  WorldToScreen(&from);
  WorldToScreen(&to);
  *x = PointX(from);
  *top = PointY(from);
  *bottom = std::max<int>(PointY(to), *top);
  return true;
}

}  // namespace

namespace {

void ShowRopeFrame(DisplayElement* e, int frame) {
  if (!e->sequence || e->sequence->framesPerDir <= 0) return;
  // The frame is held within the sequence. With 8 frames, -1 shows 0 and 8 shows 7, so callers may
  // step past either end.
  e->frameIndex = static_cast<uint8_t>(std::clamp(frame, 0, e->sequence->framesPerDir - 1));
  if (Sprite* sprite = AnimFrameSpriteFor(e, e->facing)) DispSetImage(e, sprite, &MapDisplayGrid);
}

// The first value of a frame's row is how long it is shown. With no usable sequence the answer is
// 0, and the caller steps on every update.
int RopeFrameMs(const DisplayElement* e) {
  const AnimSequence* s = e->sequence;
  if (!s || !s->frames || s->framesPerDir <= 0) return 0;
  return s->frames[std::min<int>(e->frameIndex, s->framesPerDir - 1)][0];
}

}  // namespace

// Shows the hook's rope element and its shadow while the winch is moving or down, and keeps the
// two on the same frame and clock.
void CopterRopeDisplay(Copter* c) {
  if (!c) return;
  Item* self = CopterItem(c);
  DisplayElement* rope = &c->ropeElement;
  DisplayElement* shadow = &c->ropeShadowElement;
  const bool out = self->Health > 0 && (c->winchState == kExtending || c->winchState == kExtended ||
                                        c->winchState == kRetracting);
  if (!out) {
    for (DisplayElement* e : {rope, shadow})
      if (e->command != 0 || DisplayElementIsShown(e)) {
        AnimSetCommand(e, 0, 1, 100);
        DispUpdateElement(e, 1, &MapDisplayGrid);
      }
    return;
  }
  const uint32_t here = PackPoint(self->X, self->Y);
  const Item* load = c->carriedUid ? ItemFromUid(c->carriedUid) : nullptr;
  const int bodyLift = self->Parts.count > 0 ? ItemElementAt(self, kCopterPartBody)->lift : 0;
  rope->position = shadow->position = here;
  // The element is lifted to the hook's height over the map. With no load, the hook at 60, ground
  // and surface 10, the copter at 200 and a body lift of 190, the result is 50. A load adds half
  // its height.
  rope->lift = static_cast<int16_t>((load ? load->Height / 2 : 0) + c->hookAltitude - SurfaceHeightAt(here) +
                                    GroundHeightAtTile(self->Tile) - self->Altitude + bodyLift);
  shadow->lift = 0;
  const uint32_t now = GameInfo.GameClockMs;
  if (rope->command != 500) {
    for (DisplayElement* e : {rope, shadow}) {
      DisplayElementShow(e);
      AnimSetCommand(e, 500, 1, 100);
      // The animation starts on its last frame. Lowering counts down towards 0 and raising counts
      // back up.
      const int last = e->sequence ? e->sequence->framesPerDir - 1 : 0;
      if (e == rope) CopterGlobals.ropeFrameCount = last;
      ShowRopeFrame(e, last);
      e->frameStart = now;
    }
  } else if (now >= rope->frameStart + static_cast<uint32_t>(RopeFrameMs(rope))) {
    const bool down = c->winchState != kRetracting;
    // The reel sounds once per frame step, only for a local copter under manual control, and is
    // silent while the hook rests at the bottom.
    const bool heard = !c->unit.AiControlled && ArmyIsLocal(self->Army) && c->winchState != kExtended;
    if (heard) PlaySfx(down ? 27 : 26, 0, 0, self->X, self->Y);
    for (DisplayElement* e : {rope, shadow}) {
      ShowRopeFrame(e, e->frameIndex + (down ? -1 : 1));
      e->frameStart = now;
    }
  }
  for (DisplayElement* e : {rope, shadow}) DispUpdateElement(e, 0, &MapDisplayGrid);
}

Rect WinchRopeBounds(void*, DisplayElement* rope) {
  int x = 0, top = 0, bottom = 0;
  if (!RopeLine(rope, &x, &top, &bottom)) return Rect{0, 0, 0, 0};
  // Two pixels wide to cover both lines drawn by WinchRopeDraw; a change to the lines there needs
  // the same change here.
  return Rect{x, top, x + 2, bottom + 1};
}

void WinchRopeDraw(DisplayElement* rope, const Rect&) {
  int x = 0, top = 0, bottom = 0;
  Copter* c = AsCopter(rope ? rope->owner : nullptr);
  if (!c || !RopeLine(rope, &x, &top, &bottom)) return;
  DrawVLine(x, top, bottom, c->ropeColour[0]);
  DrawVLine(x + 1, top, bottom, c->ropeColour[1]);
}

// Called when a unit may have finished answering the beacon. It sets the unit to defend where it
// stands and, once no trooper is found still on the way, ends the beacon.
void BeaconCheckDone(Item* unit) {
  Unit* u = AsUnit(unit);
  // The test for a zero point matters: without it, a unit with no destination would match when no
  // beacon is active.
  if (!u || unit->Army != LocalArmy || !CopterGlobals.beaconPoint || u->Destination != CopterGlobals.beaconPoint) return;
  Copter* c = GetArmyCopter(LocalArmy);
  if (!c) return;
  Item* beacon = SlotItem(c, kSlotBeacon);
  if (!beacon) return;
  u->Destination = 0;
  u->ApproachPoint = PackPoint(unit->X, unit->Y);
  u->AiMode = kAiDefend;
  const uint32_t here = PackPoint(CopterItem(c)->X, CopterItem(c)->Y);
  for (int army = 0; army < 4; ++army) {
    UidList* list = ArmyForces[army];
    for (int i = 0; list && i < list->count; ++i) {
      Unit* other = UnitFromUid(list->array[i]);
      if (other && other->item.Type == kItemTypeTrooper && other->item.Health > 0 && other->Destination == here) return;
    }
  }
  // Stops the ping, forgets the point and takes the beacon off the map. The slot keeps the
  // beacon's uid.
  StopChannelSound(15, "BeaconPing.wav");
  CopterGlobals.beaconPoint = 0;
  ItemUndeploy(beacon);
}
