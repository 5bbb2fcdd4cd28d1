#pragma once
// Projectile items: every shot, shell, missile, bomb, flame, thrown object
// and drop a weapon releases, its flight, hits and impact.
#include <cstddef>
#include <cstdint>

#include "units/unitdefs.h"
#include "world/item.h"
#include "world/position.h"

struct GridAreaWalk;

struct SaveStream;

struct ProjectilePoint {
  int16_t x, y, altitude;
};

struct Projectile {
  Item item;
  const WeaponInfoRow* info;
  uint32_t shooterUid, targetUid;
  int16_t startX, startY, startAlt;
  uint32_t launchTime;
  int16_t endX, endY, endAlt;
  uint8_t aimOnGround;
  int32_t ballistic;
  uint8_t shotRoll;
  uint8_t heading;
  int16_t range;
  float flightTime;
  int32_t ownSpeed;
  int32_t rangeScaled;
  float rangeFraction;
  float heightRate;
  float heightFraction;
  int16_t launchHeight;
  int32_t launchHeight32;
  int32_t travelled;
  float timeAlive;
  int32_t homingActive;
  // Run-time: the weapon type and the drawn height above ground.
  int32_t weaponType;
  int32_t drawnHeight;
  int32_t hitUid;
  int32_t landed;  // food lying in its landing image
  int32_t steered;  // homing has turned it off its launch line
};
constexpr size_t kProjectileSavedSize = 20;

Projectile* AsProjectile(Item* item);
Item* FireProjectile(Item* weapon, Item* shooter, Item* target, const ProjectilePoint& start, uint8_t direction,
                     const ProjectilePoint& end, uint8_t aimOnGround, uint8_t shotRoll);
void UpdateProjectile(Item* item);
int ProjectileCheckState(Projectile* projectile);
int TravelDistance(uint32_t a, uint32_t b);
void AimBallistic(Projectile* projectile, Item* target);
void DestroyProjectile(Item* item, int unlink);
int SaveProjectile(SaveStream* stream, Item* item);
Item* LoadProjectile(SaveStream* stream, const Item* header);
void LoadMissileAnim();
void FreeMissileAnim();

// Hits and impacts.
// With a walk, the point's items are gathered through it (a shot's steps
// along its flight, most of them in the same grid cell as the one before).
int ProjectileHitTest(Projectile* projectile, uint32_t point, Item** hit, GridAreaWalk* walk = nullptr);
int ProjectileCanHit(Item* item, int weaponType, int army, int altitude, Projectile* projectile);
// The heights an item must reach into for ProjectileCanHit to take it from a
// shot of the type flying anywhere between the two altitudes.
void ProjectileReachBand(int weaponType, int fromAltitude, int toAltitude, int32_t* low, int32_t* high);
void ProjectileDamage(Item* item, Projectile* projectile, uint32_t point);
void ProjectileImpact(Projectile* projectile, int result, Item* hit);
// The target the copter's chooser picks among the items at the point the
// distance ahead along the direction; null near the map edge or none.
Item* FindTargetAhead(Projectile* projectile, uint32_t point, int distance, int direction);

// The marks layer's spray and gum bits.
enum : uint8_t { kMarkSprayed = 1, kMarkGummed = 2 };
// Whether one of the tile's 8 neighbours carries one of the bits.
int TileFlagNear(uint16_t tile, uint8_t bits);
