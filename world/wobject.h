#pragma once
// Short-lived things drawn on the battlefield that are not items: flying
// debris, muzzle flashes, smoke puffs and columns, flames and burning fires
// that hurt what stands in them, and the permanent marks on the ground
// (scorch marks, wrecks). Each kind lives in a fixed table filled densely
// and chained oldest to newest; removal moves the last entry into the gap,
// and when a table runs short the oldest entries off the screen go first.
// Every entry owns one display element for the table's whole life.
#include <cstdint>

#include "shell/anim.h"

struct Item;

enum EffectKind : int32_t {
  kEffectDebris = 0,
  kEffectAttached = 1,
  kEffectSmokePuff = 2,
  kEffectSmokeColumn = 3,
  kEffectFlame = 4,
  kEffectBurningFire = 5,
};

struct EffectEntry {
  int32_t kind;
  uint8_t variant;     // debris and flame variant; a puff's stage
  uint32_t stepTimer;  // ms since the last step of columns, flames, fires
  int32_t xStep, yStep, zStep;
  int32_t interval;  // a duration or a step interval, ms; 0 skips the entry
  int32_t value;
  int32_t count;
  uint32_t ownerUid;
  int32_t age;  // ms
  int32_t height;
  int32_t altitude;
  int32_t baseAltitude;
  int32_t unitDamage;
  int32_t otherDamage;
  DisplayElement* element;
  int32_t index;
  int32_t prev;
  int32_t next;
};

// Entry 0 is the sentinel: its next is the oldest entry; entries 1..used
// are in use.
struct EffectPool {
  int32_t used;
  int32_t newest;
  int32_t capacity;
  int32_t reserve;
  EffectEntry* entries;
  DisplayElement* elements;  // capacity elements, handed round by the entries
  int32_t updating;          // set while EffectPoolUpdate walks the pool
};

struct DecalEntry {
  DisplayElement* element;
  int32_t index;
  int32_t prev;
  int32_t next;
};

struct DecalList {
  int32_t count;
  int32_t newest;
  int32_t capacity;
  DecalEntry* entries;
  DisplayElement* elements;
};

constexpr int kSmallPoolSize = 200, kSmallPoolReserve = 40, kSmallElementSize = 32;
constexpr int kLargePoolSize = 100, kLargePoolReserve = 25, kLargeElementSize = 64;
constexpr int kScorchListSize = 500, kScorchTrimAbove = 450, kScorchTrimQuota = 50, kScorchElementSize = 96;
constexpr int kWreckListSize = 100, kWreckTrimAbove = 90, kWreckTrimQuota = 10, kWreckElementSize = 512;
constexpr int kEffectSpriteFolder = 19;

extern EffectPool SmallEffects;
extern EffectPool LargeEffects;
extern DecalList ScorchMarks;
extern DecalList Wrecks;

void EffectsInit();
// 1, or 0 when the tables could not be made.
int EffectPoolInit(EffectPool* pool, int capacity, int reserve, int elementWidth, int elementHeight);
void EffectPoolFree(EffectPool* pool);
void EffectsShutdown();

void EffectsLoadSprites();
void LoadDebrisSprites();
void LoadFlashSprites();
void LoadScorchSprites();
void EffectsFreeSprites();

void EffectsUpdate();
void EffectPoolUpdate(EffectPool* pool);

void SpawnDebris(uint32_t point, const uint8_t* remap, int variant, int spread, int altitude, int direction);
void SpawnDeathDebris(Item* unit);
void SpawnHitDebris(uint32_t point, const uint8_t* remap, int ignored, int altitude);
void SpawnDirectionalDebris(uint32_t point, int angle, const uint8_t* remap, int altitude);
void SpawnMuzzleFlash(int x, int y, int height, int direction, int row, int altitude, Item* owner,
                      uint32_t elementFlags);
void SpawnSmokePuff(uint32_t point, int height);
void SpawnSmokeEmitter(uint32_t point, int value, int duration);
void SpawnFlame(uint32_t point, int variant, int altitude);
void SpawnBurningFire(uint32_t point, uint32_t ownerUid, int ignored, int altitude, int duration, int unitDamage,
                      int otherDamage);
void AddScorchMark(int x, int y, int frame);
void LeaveWreckDecal(DisplayElement* element);
// 1 until the last frame of the trail is shown.
int EffectFrameByAge(DisplayElement* element, int facing);

// The index to visit next.
int EffectPoolRemove(EffectPool* pool, int index);
void EffectPoolMakeRoom(EffectPool* pool);
int ScorchListRemove(int index);
void ScorchListTrim();
int WreckListRemove(int index);
void WreckListTrim();
