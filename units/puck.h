#pragma once
// The puck: a ball that units knock around a fixed rink by shooting it. It
// glides at the speed it was given, bounces off the rink's board lines,
// passes through the two goal mouths, and travels unseen beyond a fixed x.
#include <cstddef>
#include <cstdint>

#include "units/unit.h"
#include "world/flight.h"

struct SaveStream;

struct Puck {
  Unit unit;
  FlyerPart flyer;
  int32_t puckType;
  uint32_t hiddenPos;  // 0: not hidden
  int32_t hiddenSpeed;
  float hiddenXRemainder;
  float hiddenYRemainder;
};
constexpr size_t kPuckFileSize = 1700;
constexpr size_t kPuckSavedBlock = kPuckFileSize - kItemFileHeaderSize;  // 1492
static_assert(UNIT_RECORD_FILE_OFFSET(Puck, flyer) == kFlyerPartOffset);
static_assert(UNIT_RECORD_FILE_OFFSET(Puck, puckType) == 1680);
static_assert(UNIT_RECORD_FILE_OFFSET(Puck, hiddenYRemainder) + 4 == kPuckFileSize);

inline Puck* AsPuck(Item* item) { return IsPuck(item) ? reinterpret_cast<Puck*>(item) : nullptr; }

constexpr int kPuckMaxSpeed = 220;
constexpr int kPuckHiddenX = 4075;

int LoadPuckAnim(int type);
void FreePuckAnims();
Item* MakePuck(int type, const char* name, int x, int y, int altitude, int colour, int army, uint32_t flags,
               int force, uint32_t uid, int facing);
void KickPuck(Item* puck, int amount, int direction);
void UpdatePuck(Item* puck);
void MovePuck(Item* puck, FlightControl* steering);
void PlacePuck(Item* puck, int x, int y, int full);
int SavePuck(SaveStream* stream, Item* puck);
Item* LoadPuck(SaveStream* stream, const Item* header);
// Bounces off the rink's lines for the position and the point 48 ahead; the
// sound row played (153 bounce, 154 through a goal mouth), 0 none.
int PuckBounce(Puck* puck, uint32_t position);
// The undeploy hook of troopers, vehicles, balloons, pucks and air mines.
void UnitClearDestination(Item* unit);
