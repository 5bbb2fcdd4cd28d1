#pragma once
// Air support: strikes, napalm strikes, paratroop and space-trooper drops
// and reconnaissance passes asked for a map point, flown one at a time;
// an enemy anti-aircraft gun near the point intercepts the request.
#include <cstddef>
#include <cstdint>

struct SaveStream;
struct Item;

enum AirKind : int32_t {
  kAirStrike = 0,
  kAirNapalm = 1,
  kAirParatroopers = 2,
  kAirSpaceTroopers = 3,
  kAirRecon = 4,
  kAirIntercepted = 5,
};

constexpr int kAirMaxRequests = 30;
constexpr int kAirMaxDrops = 8;
constexpr uint32_t kAirSaveTag = 0x06660010;

// The state as the save section holds it.
struct AirSupportState {
  int32_t bomberProgress;  // ms, 0 no pass
  int32_t released;
  int32_t count;
  uint32_t targets[kAirMaxRequests];
  int32_t kinds[kAirMaxRequests];
  uint32_t requesters[kAirMaxRequests];
  uint32_t guns[kAirMaxRequests];
  int32_t paraCount;
  int32_t paraTimers[kAirMaxDrops];
  uint32_t paraPoints[kAirMaxDrops];
  int16_t paraArmies[kAirMaxDrops];
  int32_t spaceCount;
  int32_t spaceFlags[kAirMaxDrops];
  uint32_t spacePoints[kAirMaxDrops];
  int16_t spaceArmies[kAirMaxDrops];
  int32_t scratch[3];
  uint8_t unused[84];
  int32_t attackProgress;
  int32_t gunTimer;
};
static_assert(sizeof(AirSupportState) == 764);
static_assert(offsetof(AirSupportState, kinds) == 132 && offsetof(AirSupportState, guns) == 372);
static_assert(offsetof(AirSupportState, paraCount) == 492 && offsetof(AirSupportState, paraArmies) == 560);
static_assert(offsetof(AirSupportState, spaceCount) == 576 && offsetof(AirSupportState, spaceArmies) == 644);
static_assert(offsetof(AirSupportState, scratch) == 660 && offsetof(AirSupportState, attackProgress) == 756);
extern AirSupportState AirSupport;

int DoAirSupport(int kind, uint32_t point, uint32_t requesterUid);
void AirSupportUpdate();
void AirBombRun();
void AirDropParatrooper(uint32_t point, int army);
// A trooper of the army's colour set down on the ground at (x, y), facing
// both ways along the facing, armed in its first slot with a new unlimited
// weapon of the type (its trooper type made to fit it) and announced.
Item* SpawnArmedTrooper(int x, int y, int army, uint32_t flags, int trooperType, int facing, int weaponType);
void AirDropLoad();
void AirSupportEndMission();
void RevealArea(uint32_t point, int radius, uint32_t durationMs);
void AirLoadSprites();
void AirFreeSprites();
int AirSave(SaveStream* stream);
int AirLoad(SaveStream* stream);
