/*
 * Draws the aiming marks of the controlled unit and keeps the moving marker that picks the
 * distance of a lobbed shot. AimingUpdateMode starts that marker when the current weapon is
 * lobbed, AimingDraw moves it to and fro by the game clock, and GetAimPoint reads it out and ends
 * it. They share AimingMarker, while CurrentAim works out the origin and facing afresh for each
 * use. The sprites must be loaded before marks become visible.
 */
#include "units/aiming.h"

#include <algorithm>
#include <cstdlib>

#include "shell/anim.h"
#include "shell/directdraw.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/sprite.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/object.h"
#include "world/weaponslots.h"
#include "world/itemparts.h"
#include "world/mapview.h"
#include "world/position.h"

AimingMarkerState AimingMarker;

namespace {

Sprite* gSprites[kAimSpriteCount];

// Display settings: the dot while aiming, the sniper line while aiming or in
// the secondary aim, the lobbed marker in any control state.
constexpr int kSniperRifle = 30;
constexpr int kMarkStep = 20;

bool IsLobbed(int type) { return type == 5 || type == 50 || type == 52 || type == 57 || type == 59; }
bool Aiming(int state) { return state == 2 || state == 4; }
bool SecondaryAim(int state) { return state == 3 || state == 5; }

struct Aim {
  Unit* unit;
  Item* weapon;
  int type;
  uint32_t origin;
  int muzzle;  // the larger muzzle offset
  uint8_t facing;
};

bool CurrentAim(Aim* aim) {
  Unit* unit = AsUnit(GameInfo.ControlledUnit);
  if (!unit || IsCopter(&unit->item)) return false;
  Item* weapon = UnitCurrentWeapon(unit);
  if (!weapon) return false;
  Item* item = &unit->item;
  aim->unit = unit;
  aim->weapon = weapon;
  aim->type = WeaponItemType(weapon);
  aim->facing = unit->AimFacing;
  const DisplayElement* element = ItemElement(item);
  int x = item->X, y = item->Y;
  // A turret has its own element and position, so the aim starts from there and not from the
  // vehicle's body.
  if (VehicleHasTurret(item) && ItemElement2(item)) {
    element = ItemElement2(item);
    x = PointX(element->position);
    y = PointY(element->position);
  }
  aim->muzzle = 0;
  if (element && element->anim) {
    if (const Sprite* frame = AnimFrameSpriteFor(element, element->facing);
        frame && (frame->attachX || frame->attachY)) {
      // The attach point of the current frame shifts the origin to the muzzle; a frame with 0, 0
      // leaves it at the element's centre.
      x += frame->attachX;
      y += frame->attachY;
      aim->muzzle = std::max(std::abs(frame->attachX), std::abs(frame->attachY));
    }
  }
  aim->origin = PackPoint(x, y);
  return true;
}

uint32_t Along(uint32_t origin, uint8_t facing, int distance) {
  return PackPoint(PointX(origin) + static_cast<int>(DirectionDX(facing) * distance),
                   PointY(origin) + static_cast<int>(DirectionDYScaled(facing) * distance));
}

void Mark(int sprite, const Aim& aim, int distance) {
  // Counted before the checks below, so the number covers marks asked for, even if no sprite is
  // loaded or the surface is not locked.
  ++AimingMarker.marksDrawn;
  Sprite* s = gSprites[sprite];
  if (!s || !SurfaceLocked) return;
  uint32_t p = Along(aim.origin, aim.facing, distance);
  WorldToScreen(&p);
  DrawSprite(s, PointX(p), PointY(p), 0);
}

int MinRange(int type) { return type >= 0 && type < kWeaponTypeCount ? WeaponInfo[type].minRange : 0; }

}  // namespace

void AimingLoadSprites() {
  for (int i = 0; i < kAimSpriteCount; ++i)
    gSprites[i] = GetSpriteByKey(MakeSpriteKey(kAimSpriteFolder, kAimSpriteSet, i), 0, 1);
}

void AimingFreeSprites() {
  for (Sprite*& s : gSprites) {
    if (s) ReleaseSprite(s);
    s = nullptr;
  }
}

void AimingUpdateMode() {
  AimingMarker.lobbedActive = 0;
  Unit* unit = AsUnit(GameInfo.ControlledUnit);
  if (!unit) return;
  Item* weapon = UnitCurrentWeapon(unit);
  const int type = WeaponItemType(weapon);
  if (!weapon || !IsLobbed(type)) return;
  AimingMarker.lobbedActive = 1;
  // The sweep starts at the weapon's minimum range and moves outwards.
  AimingMarker.distance = MinRange(type);
  AimingMarker.direction = 1;
  AimingMarker.lastStep = GameInfo.GameClockMs;
}

void AimingDraw() {
  AimingMarker.marksDrawn = 0;
  Aim aim;
  if (!CurrentAim(&aim)) return;
  const int state = GameInfo.PlayerControlState;
  AimingMarker.dotShown = Aiming(state) ? 1 : 0;
  AimingMarker.lineShown = aim.type == kSniperRifle && (Aiming(state) || SecondaryAim(state)) ? 1 : 0;
  if (!AimingMarker.dotShown && !AimingMarker.lineShown && !AimingMarker.lobbedActive) return;
  const int reach = WeaponRangeFrom(aim.weapon, &aim.unit->item);
  if (reach < kMarkStep) return;

  // Locks only when the caller has not, and the end of the function releases only a lock taken
  // here.
  const bool lockHere = BackBuffer && !SurfaceLocked;
  if (lockHere) {
    SetDrawSurface(BackBuffer);
    LockSurface(BackBuffer);
  }
  if (!AimingMarker.lineShown && !AimingMarker.lobbedActive) {
    // Keeps the dot on the screen: with a height of 480, a reach of 300 and a muzzle offset of 15
    // it lies at 220 - 15 = 205.
    const int cap = std::min(ScreenHeight / 2 - kMarkStep, reach) - aim.muzzle;
    Mark(0, aim, cap);
  } else {
    const int m = std::max(0, MinRange(aim.type));
    // With a reach of 200 and a minimum of 60 there are 7 marks, from 60 to 180, and the end mark
    // at 200. The loop further down adds marks at 20 and 40 for the stretch that is too near.
    const int dots = (reach - m) / kMarkStep;
    for (int i = 0; i < dots; ++i) Mark(i == 0 && m > 0 ? 2 : 1, aim, m + i * kMarkStep);
    Mark(2, aim, reach);
    if (m > 40)
      for (int d = kMarkStep; d <= (m / kMarkStep - 1) * kMarkStep; d += kMarkStep) Mark(3, aim, d);
  }
  if (AimingMarker.lobbedActive) {
    const uint32_t now = GameInfo.GameClockMs;
    const uint32_t elapsed = now - AimingMarker.lastStep;
    // Shorter intervals leave lastStep alone, so their time adds up until a step is due.
    if (elapsed >= 21) {
      AimingMarker.lastStep = now;
      // At most a few sweeps: a long pause must not overflow the distance.
      const int step = static_cast<int>(std::min<uint32_t>(elapsed, 100000) / kMarkStep * kMarkStep);
      const int m = std::max(0, MinRange(aim.type));
      int d = AimingMarker.distance + AimingMarker.direction * step;
      // Reflects the overshoot at either end. With limits 60 and 200, 190 + 40 = 230 turns into
      // 170 heading inwards. The count of 64 ends the loop when the limits lie too close together
      // for the step.
      for (int bounce = 0; bounce < 64 && (d > reach || d < m); ++bounce) {
        if (d > reach) {
          d = 2 * reach - d;
          AimingMarker.direction = -1;
        } else {
          d = 2 * m - d;
          AimingMarker.direction = 1;
        }
      }
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires, when the reach is less than the minimum range.
      AimingMarker.distance = std::clamp(d, m, std::max(m, reach));
    }
    Mark(0, aim, AimingMarker.distance);
  }
  if (lockHere) UnlockSurface();
}

int GetAimPoint(int32_t* x, int32_t* y, int32_t* altitude) {
  if (!AimingMarker.lobbedActive) return 0;
  Aim aim;
  // Without a current aim x and y keep the caller's values, though the result is still 1.
  if (CurrentAim(&aim)) {
    const uint32_t p = Along(aim.origin, aim.facing, AimingMarker.distance);
    if (x) *x = PointX(p);
    if (y) *y = PointY(p);
  }
  if (altitude) *altitude = kGroundAltitude;
  // The point can be taken once; AimingUpdateMode has to start the marker again.
  AimingMarker.lobbedActive = 0;
  return 1;
}

void AimingHide() { AimingMarker.lobbedActive = 0; }

void AimingReset() {
  AimingMarker = AimingMarkerState{};
  // Forgets the pointers without releasing them, so sprites still held must go through
  // AimingFreeSprites first.
  for (Sprite*& s : gSprites) s = nullptr;
}
