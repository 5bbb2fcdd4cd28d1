#pragma once
// Explosion items: a one-shot blast that sounds, makes a noise for the AI,
// deals its area damage once and, for the heavier classes, leaves a mark.
#include <cstddef>
#include <cstdint>

#include "world/item.h"

struct SaveStream;

struct Explosion {
  Item item;
  int32_t explosionType;
  int32_t cause;   // weapon type, 90 smoke, 101 air blast, 0 none
  int32_t damage;  // used without a cause; -1 none (and after the damage pass)
  int32_t blastBox[4];
  uint32_t startTime;  // hidden until then; 0 started
  uint32_t timer;
  int32_t blastClass;
  uint32_t ownerUid;
  uint8_t sounded;
  uint8_t spare[3];
  // Run-time only.
  int16_t drawnHeight;
  uint32_t endTime;
  uint32_t sparedUid;  // the shooter whose shot's impact made it: never harmed by it
};
constexpr size_t kExplosionSavedSize = 48;
static_assert(offsetof(Explosion, sounded) - offsetof(Explosion, explosionType) == 44);

Explosion* AsExplosion(Item* item);
int ExplosionHalfSize(int explosionType);
int ExplosionClass(int explosionType);
int ExplosionSoundId(int explosionType);
// The sound row of a cause (its weapon type), -1 none.
int ExplosionCauseSound(int cause);
void PreloadExplosionSound(int explosionType);
void PreloadWeaponImpactSound(int weaponType);
void PreloadExplosionSounds();

Item* CreateExplosion(int x, int y, int height, int explosionType, int army, uint32_t ownerUid, int cause,
                      int damage, int delayMs, uint32_t uid);
// The burst of a shot's impact: as CreateExplosion (no delay, the cause's
// damage), except that it never harms the shooter whose shot made it.
Item* CreateImpactExplosion(int x, int y, int height, int explosionType, int army, uint32_t shooterUid, int cause);
void ExplosionItemUpdate(Item* item);
void UpdateExplosion(Explosion* explosion);
void FreeExplosion(Item* item, int unlink);
int SaveExplosion(SaveStream* stream, Item* item);
Item* LoadExplosion(SaveStream* stream, const Item* header);
void LoadExplosionAnims();
void FreeExplosionAnims();
