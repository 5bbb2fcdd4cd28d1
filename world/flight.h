#pragma once
// The flight step shared by everything that flies (and by creatures on the
// ground): the altitude a flyer needs over a point, whether it may enter it,
// the move along its heading with evasive retries and ramming, the three
// look-ahead feelers, the platform under a flyer, the approach to a target
// altitude and the rescue of a flyer stuck inside an obstacle.
//
// The functions take the item and its FlyerPart: the part lives inside the
// flying unit records (after the Unit part), which are built by the units.
#include <cstddef>
#include <cstdint>

struct Item;

// The control record that the controls and the AI fill and the flight step
// consumes. Saved raw inside the unit records: a file layout.
struct FlightControl {
  uint8_t desiredFacing;  // the facing the body should turn to
  uint8_t aimFacing;
  uint16_t reverse;  // a walking creature backs up
  int32_t desiredSpeed;
  int32_t fireRequest;  // 0 none, 1 pressed this frame, 2 held
  int16_t aimPoint[3];  // x, y, altitude; 0 when aiming at an item
  uint16_t spare18;
  uint32_t aimTargetUid;
  uint8_t aimOnGround;
  uint8_t spare25[3];
  int32_t deadFlag;
  uint8_t desiredHeading;  // the travel heading wanted
  uint8_t spare33[3];
  int32_t bankMode;  // body animation mode chosen by the steering
  int16_t targetAltitude;
  uint8_t reserved[14];
};

// The block of every flying unit record after its Unit part; saved raw with
// the record. Offsets are relative to the block's start.
struct FlyerPart {
  int16_t topSpeed;
  int16_t brakeRate;
  float climbRate;  // 0 makes a walking creature
  int16_t acceleration;
  int16_t ramDamageCopy;  // kept beside the ram damage; nothing reads it
  int16_t turnRate;
  int16_t ramDamage;
  uint8_t travelHeading;
  uint8_t spare17;
  int16_t platformHeight;  // top of the platform item under the unit, 0 none
  int16_t topAltitude;     // the highest altitude the unit may need; 0 no limit
  uint16_t spare22;
  uint32_t blockingPause;    // game time before which items do not block moves
  uint32_t stuckCheckPoint;  // packed point (creatures)
  // An iso correction waiting for the ground to catch up: the y correction
  // and the altitude it was measured at (0, 0 none).
  int16_t pendingIsoY;
  int16_t pendingIsoHeight;
  uint32_t spare36[2];
  uint32_t stuckCheckTime;  // creatures
  FlightControl control;
  float feelerStop;  // 1.0 after a probe found the way ahead blocked
  int32_t flightHeights;  // follows the map's flight heights
  int32_t clearance;
  int32_t height;
  uint32_t feelerAhead;  // packed points of the last probe
  uint32_t feelerLeft;
  uint32_t feelerRight;
  int32_t feelerSide;   // 0 none, 1 last obstacle left (turning right), 2 right
  int32_t feelerFlags;  // 1 left, 2 right, 4 ahead blocked
  uint32_t spare140[3];
  int32_t subtype;
  int32_t thrust;  // copters: driven by input or autopilot; creatures: animation mode
};

// Where the part lies in a flying unit record (after the 1520-byte Unit part).
constexpr size_t kFlyerPartOffset = 1520;
constexpr size_t kFlyerPartSize = 160;
constexpr size_t kFlightControlOffset = kFlyerPartOffset + 48;

#define FLIGHT_CONTROL_OFFSET(field, off) \
  static_assert(offsetof(FlightControl, field) == (off), "FlightControl offset of " #field)
FLIGHT_CONTROL_OFFSET(desiredFacing, 0);
FLIGHT_CONTROL_OFFSET(aimFacing, 1);
FLIGHT_CONTROL_OFFSET(reverse, 2);
FLIGHT_CONTROL_OFFSET(desiredSpeed, 4);
FLIGHT_CONTROL_OFFSET(fireRequest, 8);
FLIGHT_CONTROL_OFFSET(aimPoint, 12);
FLIGHT_CONTROL_OFFSET(aimTargetUid, 20);
FLIGHT_CONTROL_OFFSET(aimOnGround, 24);
FLIGHT_CONTROL_OFFSET(deadFlag, 28);
FLIGHT_CONTROL_OFFSET(desiredHeading, 32);
FLIGHT_CONTROL_OFFSET(bankMode, 36);
FLIGHT_CONTROL_OFFSET(targetAltitude, 40);
#undef FLIGHT_CONTROL_OFFSET
static_assert(sizeof(FlightControl) == 56);

// Checked as absolute record offsets, as the unit records place them.
#define FLYER_OFFSET(field, off) \
  static_assert(kFlyerPartOffset + offsetof(FlyerPart, field) == (off), "FlyerPart offset of " #field)
FLYER_OFFSET(topSpeed, 1520);
FLYER_OFFSET(brakeRate, 1522);
FLYER_OFFSET(climbRate, 1524);
FLYER_OFFSET(acceleration, 1528);
FLYER_OFFSET(ramDamageCopy, 1530);
FLYER_OFFSET(turnRate, 1532);
FLYER_OFFSET(ramDamage, 1534);
FLYER_OFFSET(travelHeading, 1536);
FLYER_OFFSET(platformHeight, 1538);
FLYER_OFFSET(topAltitude, 1540);
FLYER_OFFSET(blockingPause, 1544);
FLYER_OFFSET(stuckCheckPoint, 1548);
FLYER_OFFSET(pendingIsoY, 1552);
FLYER_OFFSET(pendingIsoHeight, 1554);
FLYER_OFFSET(stuckCheckTime, 1564);
FLYER_OFFSET(control, kFlightControlOffset);
FLYER_OFFSET(control, 1568);
FLYER_OFFSET(feelerStop, 1624);
FLYER_OFFSET(flightHeights, 1628);
FLYER_OFFSET(clearance, 1632);
FLYER_OFFSET(height, 1636);
FLYER_OFFSET(feelerAhead, 1640);
FLYER_OFFSET(feelerLeft, 1644);
FLYER_OFFSET(feelerRight, 1648);
FLYER_OFFSET(feelerSide, 1652);
FLYER_OFFSET(feelerFlags, 1656);
FLYER_OFFSET(subtype, 1672);
FLYER_OFFSET(thrust, 1676);
#undef FLYER_OFFSET
static_assert(sizeof(FlyerPart) == kFlyerPartSize);
static_assert(sizeof(float) == 4);

// Feeler flags.
enum : int32_t { kFeelerLeft = 1, kFeelerRight = 2, kFeelerAhead = 4 };

// A tile whose flight height divided by the map's factor is 255.
bool TileClosedToFlyers(uint16_t tile);

// Sets the vertical speed toward the target altitude; at the target the
// altitude is set and the vertical speed stopped.
void FlyerAltitudeStep(Item* unit, FlyerPart* flyer);
// The altitude the unit needs over the point; 0 when it cannot be there.
int TerrainClearance(Item* unit, FlyerPart* flyer, uint32_t point);
void UpdatePlatformHeight(Item* unit, FlyerPart* flyer);

// The feeler offsets for every direction and distance; built at level load.
void BuildFeelerTable();
void ProbeFeelers(Item* unit, FlyerPart* flyer);
int FeelerBlocked(Item* unit, FlyerPart* flyer, uint32_t point, int sameKind);
// The heading the last probe suggests (and the turn it remembers).
int FeelerSide(Item* unit, FlyerPart* flyer);

// 1 when an item other than the unit's load or a weapon stands in the way.
int ItemsBlockMove(Item* unit, FlyerPart* flyer, uint32_t point, int altitude);
// The altitude to fly at over the point, or 0 when the unit may not be there.
int FlyerCanEnter(Item* unit, FlyerPart* flyer, uint32_t point);
// As FlyerCanEnter, and (with check) the way there is walked in 16-pixel
// steps; the point takes the ground step of moving onto it.
int FlyerCanMoveLine(Item* unit, FlyerPart* flyer, uint32_t* point, int check);
// One step along the desired heading at the desired speed. 0 when the unit
// collided; otherwise 1, or the altitude when the frame step is 0. out gets
// the point to move to.
int FlyerMove(Item* unit, FlyerPart* flyer, uint32_t* out);
// Stops the unit and rams what its hit box meets at the point.
void FlyerCollide(Item* unit, FlyerPart* flyer, uint32_t* out, uint32_t point, int altitude);
// Moves a stuck unit to the nearest free point; the altitude found, or 0.
int FlyerUnstick(Item* unit, FlyerPart* flyer);

// The side of s relative to the line p-q.
int PosCross(uint32_t p, uint32_t q, uint32_t s);
