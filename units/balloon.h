#pragma once
// Balloons: slow flyers that drift, wander or head for a point and can carry
// an item hanging below them; and the saved state of the two scripted path
// movers, which this module writes as its own section of saved games.
#include <cstddef>
#include <cstdint>

#include "units/unit.h"
#include "world/flight.h"
#include "world/pathmover.h"

struct SaveStream;

struct Balloon {
  Unit unit;
  FlyerPart flyer;
  uint32_t carriedUid;
  uint32_t swayTime;
  uint32_t wanderTime;
  int32_t carryClearance;
};
constexpr size_t kBalloonFileSize = 1696;
constexpr size_t kBalloonSavedBlock = kBalloonFileSize - kItemFileHeaderSize;  // 1488
static_assert(UNIT_RECORD_FILE_OFFSET(Balloon, flyer) == kFlyerPartOffset);
static_assert(UNIT_RECORD_FILE_OFFSET(Balloon, carriedUid) == 1680);
static_assert(UNIT_RECORD_FILE_OFFSET(Balloon, swayTime) == 1684);
static_assert(UNIT_RECORD_FILE_OFFSET(Balloon, wanderTime) == 1688);
static_assert(UNIT_RECORD_FILE_OFFSET(Balloon, carryClearance) == 1692);
static_assert(sizeof(Balloon) - sizeof(Unit) + kUnitFileSize == kBalloonFileSize);

inline Balloon* AsBalloon(Item* item) { return IsBalloon(item) ? reinterpret_cast<Balloon*>(item) : nullptr; }
inline const Balloon* AsBalloon(const Item* item) {
  return IsBalloon(item) ? reinterpret_cast<const Balloon*>(item) : nullptr;
}

// The item hanging below the balloon (0 none) and the clearance its load needs.
uint32_t BalloonCarriedUid(const Item* balloon);
int32_t BalloonCarryClearance(const Item* balloon);

int BalloonLoadAnims(int type);
void BalloonFreeAnims();
Item* BalloonCreate(int type, const char* name, int x, int y, int altitude, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing);
void BalloonDeploy(Item* balloon, int x, int y, int full);
void BalloonDamage(Item* balloon, int amount, int direction, int kind, uint32_t attackerUid);
// The balloon bursts: its load falls (and is hurt where its attacker is run)
// and it leaves the world grid. Also a kill told by the machine that runs it.
void BalloonDie(Item* balloon, int kind, uint32_t attackerUid, int direction);
void BalloonUpdate(Item* balloon);
int BalloonSave(SaveStream* stream, Item* balloon);
Item* BalloonLoad(SaveStream* stream, const Item* header);
void BalloonAttachCargo(Item* balloon, Item* item);
void BalloonMove(Item* balloon, FlightControl* control, uint32_t* out);
void BalloonResetTimers(Item* balloon);

// The path movers' state (world/pathmover) is saved with these globals.
int BalloonSaveGlobals(SaveStream* stream);
int BalloonLoadGlobals(SaveStream* stream);
