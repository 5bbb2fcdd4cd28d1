/*
 * Carries out one use of a weapon item: it finds where the shot leaves the shooter, turns an
 * on-the-ground aim into real coordinates, then switches on the weapon type. Many cases fire
 * projectiles from one shared Shot after adjusting it, while others lay mines, call in copters,
 * heal or strike directly. A case that breaks reaches the common tail, which plays the type's
 * sound, asks for a flash and returns 1 for a consumable type. A case that returns 0 skips that
 * tail, so the caller takes nothing from the count.
 */
#include "units/weaponfire.h"

#include <algorithm>

#include "boardgame/go.h"
#include "missions/event.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/anim.h"
#include "shell/armyeffects.h"
#include "shell/audio.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/timer.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/projectile.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/air.h"
#include "units/airmine.h"
#include "units/orders.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "world/wobject.h"
#include "world/grid.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/path.h"
#include "world/position.h"

namespace {

// The colour a unit-made helper wears: the shooter's own, else its army's.
int ShooterColour(const Item* shooter) {
  if (const Unit* u = AsUnit(const_cast<Item*>(shooter))) return u->Remap;
  // Only armies 0 to 3 have a colour of their own; any other number falls back to the neutral one.
  return shooter->Army >= 0 && shooter->Army < 4 ? GetArmyColor(shooter->Army) : kRemapNeutral;
}

// A mine or charge laid 10 units ahead of the shooter, at its altitude.
Item* LayExplosive(ObjectId id, const Item* shooter, uint32_t origin) {
  // The 10 units are counted from the origin passed in, which WeaponFire sets to the muzzle, not
  // from the shooter's centre.
  const uint32_t at = PackPoint(PointX(origin) + static_cast<int>(DirectionDX(shooter->Facing) * 10),
                                PointY(origin) + static_cast<int>(DirectionDYScaled(shooter->Facing) * 10));
  Item* placed = MakeObject("", shooter->Army, id, at, 0, 0, 0);
  if (placed) placed->Altitude = shooter->Altitude;
  GridItemChanged(placed);
  return placed;
}

// A wingman 100 units to one side of the leader, kept inside the map.
void LaunchWingman(const Item* leader, int side, int number) {
  const int sideways = (leader->Facing + (side > 0 ? 64 : -64)) & 0xFF;
  // std::clamp needs its upper bound to be no lower than its lower one, hence the inner max: on a
  // map 150 wide, 150 - 100 = 50 is raised to 100 and the wingman is put at 100.
  const int x = std::clamp(leader->X + side * 100, 100, std::max(100, MapPixelWidth() - 100));
  const int y = std::clamp(leader->Y + static_cast<int>(side * 100 * DirectionDY(sideways)), 100,
                           std::max(100, MapPixelHeight() - 200));
  Copter* c = CopterCreate(0, "wingman1", x, y, leader->Altitude, ShooterColour(leader), leader->Army, 0, 0, 0,
                           leader->Facing);
  if (!c) return;
  Item* item = CopterItem(c);
  UnitSetAutonomous(item, 1);
  c->wingmanIndex = number;
  // The timer is set 30 seconds ahead of the game clock.
  item->Timer = GameInfo.GameClockMs + 30000;
}

constexpr int16_t kOnGround = -10000;

// A full turn is 256 steps, so callers add 128 to a facing to get a point behind the shooter.
uint32_t Ahead(const Item* from, int direction, int distance) {
  return PackPoint(from->X + static_cast<int>(DirectionDX(direction) * distance),
                   from->Y + static_cast<int>(DirectionDYScaled(direction) * distance));
}

int Ground(uint32_t p) { return MapTileGroundHeight(PosToTileIndex(p)); }

// What the projectiles of one use have in common. A case changes the fields it needs and then
// calls Fire, once or several times; the tail of WeaponFire later reads origin again for the sound
// and the flash, so moving it moves those too.
struct Shot {
  Item* weapon;
  Item* shooter;
  Item* target;
  ProjectilePoint origin;
  ProjectilePoint aim;
  uint8_t direction;
  uint8_t aimOnGround;

  // The roll ends up in one byte, so it is capped first: 240 + 32 = 272 is passed as 255 instead
  // of wrapping to 16.
  void Fire(int roll, uint8_t dir) const {
    FireProjectile(weapon, shooter, target, origin, dir, aim, aimOnGround,
                   static_cast<uint8_t>(std::min(roll, 255)));
  }
  void Fire(int roll) const { Fire(roll, direction); }
};

}  // namespace

int WeaponFire(Item* weapon, Item* shooter, int16_t launchAltitude, uint8_t direction, uint32_t aimPoint,
               int16_t aimAltitude, Item* target, uint8_t aimOnGround) {
  Weapon* w = AsWeapon(weapon);
  if (!w || !w->info || !shooter) return 0;
  const int type = w->weaponType;
  // Stamped before the type is examined, so a use that ends up returning 0 still sets the last
  // fire time.
  w->lastFireTime = GameInfo.GameClockMs;

  const int shooterGround = MapTileGroundHeight(shooter->Tile);
  // Height above the ground under the shooter: an airborne unit uses its own altitude, anything
  // else the launch altitude. The ground aim, the explosions and the flash below all build on it.
  const int h = UnitIsAirborne(shooter) ? shooter->Altitude - shooterGround : launchAltitude - shooterGround;
  uint32_t origin = PackPoint(shooter->X, shooter->Y);
  uint32_t second = origin;
  if (IsCopter(shooter)) {
    origin = CopterMuzzlePos(AsCopter(shooter), type);
    // These two types ask for the muzzle twice: the first answer is kept for the second projectile
    // and the later one serves the first.
    if (type == 113 || type == 114) {
      second = origin;
      origin = CopterMuzzlePos(AsCopter(shooter), type);
    }
  } else {
    // The muzzle: a turret's own position, moved by the weapon point its
    // current frame carries; drawn above a standing unit by the launch lift.
    const DisplayElement* element = ItemElement(shooter);
    if (VehicleHasTurret(shooter) && ItemElement2(shooter)) {
      element = ItemElement2(shooter);
      origin = element->position;
    }
    const Sprite* frame = element && element->anim ? AnimFrameSpriteFor(element, element->facing) : nullptr;
    // Attach values that are both 0 mean the frame carries no weapon point, and the origin stays
    // where it was.
    if (frame && (frame->attachX || frame->attachY)) {
      int dy = frame->attachY;
      if (IsTrooper(shooter) || IsVehicle(shooter)) dy += launchAltitude - shooter->Altitude;
      origin = PackPoint(PointX(origin) + frame->attachX, PointY(origin) + dy);
    }
  }
  int roll;
  if (Unit* u = AsUnit(shooter)) {
    // A unit supplies its own stored seed as the roll; for any other shooter a random value from 0
    // to 255 is drawn.
    roll = u->FireSeed;
    u->LastFireTime = GameInfo.GameClockMs;
  } else {
    roll = GameRand() & 0xFF;
  }
  int aimY = PointY(aimPoint);
  if (aimAltitude == kOnGround && type != 39 && type != 40) {
    // The marker is replaced by a real altitude that keeps the shot as high above the ground at
    // the aim point as at the shooter, and Y moves by the same height. With h 20 and ground 30 at
    // the aim point, the altitude becomes 50 and Y grows by 20.
    aimAltitude = static_cast<int16_t>(Ground(aimPoint) + h);
    aimY += h;
  }
  if (type < 1 || type > 116) return 0;

  Shot shot{weapon, shooter, target, {PointX(origin), PointY(origin), launchAltitude},
            {PointX(aimPoint), static_cast<int16_t>(aimY), aimAltitude}, direction, aimOnGround};
  // A flash of -1 asks for none; cases that want one set its row.
  int flash = -1;
  int soundFlag = 0;
  // Points the shot at the shooter's own map position at altitude 1 and forgets the target, for
  // types that do not use the caller's aim.
  auto dropAim = [&]() {
    shot.aim = {shooter->X, shooter->Y, 1};
    shot.target = nullptr;
  };

  switch (type) {
    case 1:
    case 9:
    case 72:
    case 102:
    case 113:
    case 114:
    case 76:
    case 112:
      shot.Fire(roll + 32);
      // Of this group only 72, 102, 113 and 114 can fire a second projectile, and only when value8
      // is above 1. It starts from the first muzzle answer for a copter with 113 or 114, otherwise
      // from the shooter's own position.
      if ((type == 72 || type >= 102) && type != 112 && w->info->value8 > 1) {
        Shot two = shot;
        two.origin.x = PointX(second);
        two.origin.y = PointY(second);
        two.Fire(roll + 32);
      }
      flash = 0;
      break;
    case 2:
    case 58:
      shot.origin.y = static_cast<int16_t>(shot.origin.y - 16);
      shot.Fire(roll);
      break;
    case 3:
      // Aiming at the launch altitude keeps the shot level, whatever height the caller aimed at.
      shot.aim.altitude = launchAltitude;
      shot.Fire(roll);
      soundFlag = 1;
      break;
    case 4:
    case 47:
    case 77:
    case 97:
    case 101:
    case 6:
      shot.Fire(roll);
      flash = 1;
      break;
    case 5:
    case 50:
    case 52:
    case 57:
    case 59:
    case 48:
    case 54:
      shot.Fire(roll);
      break;
    case 7:
    case 8:
      shot.Fire(roll + 10);
      flash = 3;
      break;
    case 10:
      shot.Fire(roll + 16);
      flash = 0;
      break;
    case 29:
      shot.Fire(roll + 10);
      flash = 0;
      break;
    case 30:
      // Only the two lowest bits of the roll count here, giving 252 to 255.
      shot.Fire(255 - (roll & 3));
      flash = 0;
      break;
    case 44:
    case 45:
    case 46:
    case 51:
    case 53:
    case 56:
      shot.Fire(roll + 10);
      break;
    case 11:
      if (Item* mine = LayExplosive(MakeObjId(kCategoryBarrel, kBarrelMine, 0), shooter, origin)) {
        // Sides allied with the layer get the area marked, while the mine is concealed when the
        // local army is not allied, so that step differs between machines.
        for (int side = 0; side < 4; ++side)
          if (GetArmyAlliance(side, shooter->Army) != 0) MarkSideArea(side, PackPoint(mine->X, mine->Y));
        if (GetArmyAlliance(LocalArmy, shooter->Army) == 0) ItemConceal(mine, 1);
      }
      break;
    case 12:
      LayExplosive(MakeObjId(kCategoryBarrel, kBarrelTimedCharge, kTimedChargeVariant), shooter, origin);
      break;
    case 69:
      // The hammer mine is the placed mine, thrown to the aim point.
      if (Item* mine = MakeObject("", shooter->Army, MakeObjId(kCategoryBarrel, kBarrelMine, 0), aimPoint, 0, 0, 0)) {
        mine->Altitude = shooter->Altitude;
        GridItemChanged(mine);
      }
      break;
    case 70: {
      Copter* c = CopterCreate(0, "gustfallcopter", 64, 256, 150, ShooterColour(shooter), shooter->Army, 0, 0, 0, 0);
      if (!c) break;
      // Shifts each coordinate by 200, up below 500 and down from 500 on: 300 becomes 500 and 1200
      // becomes 1000. The copter flies to this shifted point but is given the exact aim point as
      // its target.
      auto towardsCentre = [](int v) { return v < 500 ? v + 200 : v - 200; };
      Item* item = CopterItem(c);
      UnitOrderMoveTo(item, PackPoint(towardsCentre(PointX(aimPoint)), towardsCentre(PointY(aimPoint))));
      CopterSetAutoTarget(c, aimPoint, target);
      UnitSetAiMode(item, kAiDefend);
      break;
    }
    case 94:
      // Wingmen are made only where the shooter's army is the local one; elsewhere the use ends
      // with 0.
      if (!ArmyIsLocal(shooter->Army) || !IsCopter(shooter)) return 0;
      LaunchWingman(shooter, 1, 1);
      LaunchWingman(shooter, -1, 2);
      break;
    case 95:
      for (int i = 0; i < 2; ++i) RaiseItemEvent(kEventPowdered, shooter, nullptr, 0, 0);
      return 0;
    case 110: {
      const uint32_t behind = Ahead(shooter, shooter->Facing + 128, 64);
      AirmineCreate(0, "", PointX(behind), PointY(behind), shooter->Altitude, ShooterColour(shooter), 4, 0, 0, 0,
                    shooter->Facing);
      flash = 1;
      break;
    }
    case 20: {
      // A targeted landmine comes first, otherwise the first one found 24 units ahead. Both
      // outcomes return 0, so clearing a mine takes nothing from the count.
      Item* mine = IsLandmine(target) ? target : nullptr;
      if (!mine) {
        for (Item* it = GridItemsAtPoint(Ahead(shooter, shooter->Facing, 24), &MapWorldGrid); it; it = it->QueryNext)
          if (IsLandmine(it)) {
            mine = it;
            break;
          }
      }
      if (!mine) return 0;
      mine->State |= kStateGone;
      CreateExplosion(mine->X, mine->Y, h, 121, 4, 0, 0, -1, 0, 0);
      return 0;
    }
    case 23:
      // If no trooper was healed the use is refused and the item is kept.
      if (!SideHealTroopers(shooter->Army, 0, 0)) return 0;
      break;
    case 24:
    case 64:
    case 25:
    case 63:
    case 26: {
      const int voice = (type == 24 || type == 64) ? 32 : (type == 26 ? 34 : 33);
      // Types 24, 64, 25, 63 and 26 map to support kinds 0 to 4 in that order, and 24 and 64, like
      // 25 and 63, share a voice.
      const int kind = type == 24 ? 0 : type == 64 ? 1 : type == 25 ? 2 : type == 63 ? 3 : 4;
      PlayVoice(voice, shooter->Army);
      DoAirSupport(kind, aimPoint, shooter->Uid);
      break;
    }
    case 35:
    case 36:
    case 37:
    case 38: {
      Item* subject = target ? target : shooter;
      // Types 35 to 38 stand for colour indexes 0 to 3. A subject that is no trooper or already
      // has that colour gets only a sound, and nothing is used up. On success the origin moves to
      // the subject, so the tail's sound comes from there.
      if (IsTrooper(subject) && TrooperColourIndex(subject) != type - 35) {
        TrooperSetPalette(type - 35, subject->Uid, shooter->Army, PackPoint(shooter->X, shooter->Y));
        shot.origin.x = subject->X;
        shot.origin.y = subject->Y;
      } else {
        PlaySfx(0, 0, 0, shot.origin.x, shot.origin.y);
        return 0;
      }
      break;
    }
    case 41: {
      bool healed = false;
      if (target && target->Health > 0) {
        ItemHeal(target, WeaponInfo[41].damage, shooter);
        healed = true;
      }
      const int repaired = SideRepairVehicles(shooter->Army, 0, 0);
      // Either a living target or at least one repaired vehicle is enough for the use to count.
      if (!healed && !repaired) return 0;
      break;
    }
    case 42:
      if (!IsTrooper(target) || TrooperTypeOf(target) == 7) return 0;
      TrooperSetM80(target, shooter->Army);
      break;
    case 43:
    case 55:
    case 65: {
      uint32_t probe = 0;
      // The strike point comes from the trooper if it has one, otherwise it lies half the range
      // ahead: 20 units for a range of 40.
      if (!IsTrooper(shooter) || !TrooperProbePoint(shooter, &probe))
        probe = Ahead(shooter, direction, WeaponInfo[type].range / 2);
      int n = 0;
      // Everything in the list at that point is hit except the shooter, and the counter ends the
      // walk after 399 items.
      for (Item* it = GridItemsAtPoint(probe, &MapWorldGrid); it && n < 399; it = it->QueryNext, ++n)
        if (it != shooter)
          ItemDamage(it, WeaponInfo[type].damage, 2, type == 43 && GameInfo.NetworkMode ? 0 : shooter->Uid,
                     (direction + 128) & 0xFF, 0);
      shot.origin.x = shooter->X;
      shot.origin.y = shooter->Y;
      break;
    }
    case 49:
    case 71:
      if (target)
        ItemDamage(target, 10, 5, shooter->Uid, (shooter->Facing + 128) & 0xFF, 0);
      break;
    case 78: {
      // A swarm of one flies straight ahead.
      const int n = std::max(1, w->info->value8);
      // Spreads the swarm over 80 steps centred on the facing. Five missiles give a step of 20 and
      // offsets -40, -20, 0, 20 and 40; the test for more than one avoids dividing by zero.
      const int step = n > 1 ? 80 / (n - 1) : 0;
      for (int i = 0; i < n; ++i) {
        // A decoy, once made, replaces the target for this missile and the later ones, and is also
        // what the next call is given.
        if (Item* decoy = LaunchEcmDecoy(shooter, shot.target)) shot.target = decoy;
        const int dir = n > 1 ? shooter->Facing - 40 + i * step : shooter->Facing;
        shot.Fire(0, static_cast<uint8_t>(dir));
      }
      break;
    }
    case 80:
    case 116:
      if (Item* decoy = LaunchEcmDecoy(shooter, target)) shot.target = decoy;
      shot.Fire(roll, shooter->Facing);
      flash = 1;
      break;
    case 81:
    case 86:
    case 87:
    case 88:
    case 89:
    case 92:
    case 100:
      dropAim();
      shot.Fire(0);
      flash = 1;
      break;
    case 82:
      // Six projectiles: two along the given direction and one each towards 0, 128, 64 and 192,
      // all without a target.
      dropAim();
      shot.Fire(0);
      shot.Fire(1, 0);
      shot.Fire(2, 128);
      shot.Fire(3, 64);
      shot.Fire(4, 192);
      shot.Fire(0);
      flash = 1;
      break;
    case 83:
      dropAim();
      for (int r = 0; r < 4; ++r) shot.Fire(r, static_cast<uint8_t>(shooter->Facing + 128));
      flash = 1;
      break;
    case 90:
      CreateExplosion(shooter->X, shooter->Y, h, 128, shooter->Army, shooter->Uid, 90, 0, 0, 0);
      {
        const uint32_t behind = Ahead(shooter, shooter->Facing + 128, 48);
        CreateExplosion(PointX(behind), PointY(behind), h, 128, shooter->Army, shooter->Uid, 90, 0, 0, 0);
      }
      break;
    case 91: {
      // An airborne target is refused before anything is fired.
      if (target && UnitIsAirborne(target)) return 0;
      Unit* u = AsUnit(shooter);
      shot.Fire(roll, u ? u->AimFacing : direction);
      flash = 1;
      break;
    }
    case 93:
      // Starts from the shooter itself instead of the muzzle found above.
      shot.origin = {shooter->X, shooter->Y, shooter->Altitude};
      dropAim();
      shot.Fire(0);
      flash = 1;
      break;
    case 96: {
      const int back = (shooter->Facing + 128) & 0xFF;
      const uint32_t o = Ahead(shooter, back, 60);
      shot.origin.x = PointX(o);
      shot.origin.y = PointY(o);
      shot.aim.altitude = launchAltitude;
      const int spread[5] = {-10, -20, 0, 10, 20};
      // Five level shots fan out behind the shooter from a point 60 units back. With facing 0,
      // back is 128 and the directions are 118, 108, 128, 138 and 148; the cast wraps values
      // outside 0 to 255.
      for (int i = 0; i < 5; ++i) shot.Fire(i + 1, static_cast<uint8_t>(back + spread[i]));
      break;
    }
    case 104:
      shot.Fire(roll + 32);
      break;
    case 106:
      if (Item* decoy = LaunchEcmDecoy(shooter, target)) shot.target = decoy;
      shot.Fire(roll);
      break;
    case 107:
      shot.Fire(roll + 32);
      // Returning here leaves out the sound and the flash and takes nothing from the count.
      return 0;
    case 108:
    case 109:
      GoStoneInFlight = 1;
      shot.Fire(roll);
      flash = 1;
      break;
    case 111:
      ShockwaveStart(shooter, shooter->Uid, shooter->Army);
      break;
    case 73:
      // Heals only a shooter that is alive and below full health, so the item is not spent on an
      // unhurt one.
      if (shooter->Health > 0 && shooter->Health < shooter->FullHealth) {
        PlayVoice(36, shooter->Army);
        ItemHeal(shooter, WeaponInfo[73].damage, shooter);
      } else {
        return 0;
      }
      break;
    default:
      return 0;
  }
  const int row = WeaponTypeSoundRow(type);
  // A negative row means the type has no sound.
  if (row >= 0) PlaySfx(row, soundFlag, 0, shot.origin.x, shot.origin.y);
  if (flash >= 0)
    SpawnMuzzleFlash(shot.origin.x, shot.origin.y, h, direction, flash, shooterGround + h, shooter, 0);
  return WeaponTypeIsConsumable(type) ? 1 : 0;
}
