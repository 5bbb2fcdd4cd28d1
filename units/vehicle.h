#pragma once
// The vehicle record (item type 3): boarding and leaving by troopers, damage
// and death, and the saved vehicle section.
//
// Bytes 208..1703 of the file layout are saved and carried over, so the
// vehicle's own fields keep fixed offsets from 1520 on. The passenger list's
// array pointer cannot be saved: the list lives in the run-time tail, and its
// place in the block keeps only its capacity and count for the files.
#include <cstddef>
#include <cstdint>

#include "units/VehParse.h"
#include "units/unit.h"

struct SaveStream;

// What the driver, the player or the AI wants of the vehicle.
struct VehicleControl {
  uint8_t DesiredFacing;
  uint8_t DesiredGunFacing;
  uint8_t spare2[2];
  int32_t Reverse;
  int32_t MoveBlocked;
  int32_t FireRequest;
  int16_t TargetX;
  int16_t TargetY;
  int16_t TargetAltitude;
  int16_t spare22;
  uint32_t TargetUid;
  uint8_t Reserved28[4];  // only cleared and saved
  int32_t CommandHeld;    // the command came from outside the AI
  int32_t Action;         // kVehicleStop ...
  int32_t Turning;        // halves the speed limit
  int32_t Slowing;        // halves it again
};
static_assert(sizeof(VehicleControl) == 48);
static_assert(offsetof(VehicleControl, Reverse) == 4);
static_assert(offsetof(VehicleControl, TargetX) == 16);
static_assert(offsetof(VehicleControl, TargetAltitude) == 20);
static_assert(offsetof(VehicleControl, TargetUid) == 24);
static_assert(offsetof(VehicleControl, CommandHeld) == 32);
static_assert(offsetof(VehicleControl, Slowing) == 44);

// Control actions.
enum : int32_t {
  kVehicleStop = 1,
  kVehicleDriveSlowStart = 2,
  kVehicleDrive = 4,
  kVehicleDying = 5,
  kVehicleTurnLeft = 6,
  kVehicleTurnRight = 7,
};

struct Vehicle {
  Unit unit;
  int32_t VehicleType;
  int32_t PassengersSaved[3];  // capacity, count, 0: written from Passengers
  int32_t BodyAction;          // 0..7
  int32_t GunAimedByHand;
  int32_t Dived;
  int32_t Capacity;
  int32_t TopSpeed;
  int32_t ReverseLimit;
  int32_t Acceleration;
  int32_t TurnDelay;
  int32_t CrushDamage;
  uint32_t AvoidStart;
  int32_t AvoidManoeuvre;  // 0..7, 0 none
  int32_t AvoidAttempts;
  VehicleControl Control;
  uint32_t FrameWaypoint;
  uint32_t LastRepairTime;
  int32_t PrevBodyDirection;
  int32_t QuickTurn;
  uint32_t ReceivedFlags;
  int16_t SentX;
  int16_t SentY;
  uint32_t SentPositionSeq;
  int32_t SentFacing;
  uint32_t SentFacingSeq;
  int32_t SentGunFacing;
  uint32_t SentGunFacingSeq;
  int32_t SentDesiredFacing;
  uint32_t SentDesiredFacingSeq;
  int32_t SentDesiredGunFacing;
  uint32_t SentDesiredGunFacingSeq;
  int32_t SentControl;
  uint32_t SentControlSeq;
  uint32_t LastRecordTick;

  // Run-time tail, never saved as it lies. The first passenger drives.
  UidList Passengers;
  // Footprint cells left unstamped because the tile's cost would have
  // passed the byte's top (bit i: cell i of the footprint).
  uint64_t FootprintHeld;
};

constexpr size_t kVehicleFileSize = 1704;
constexpr size_t kVehicleBlockSize = kVehicleFileSize - kItemFileHeaderSize;
constexpr size_t kVehicleOwnSize = kVehicleFileSize - kUnitFileSize;

#define VEHICLE_OFFSET(field, off) \
  static_assert(UNIT_RECORD_FILE_OFFSET(Vehicle, field) == (off), "Vehicle offset of " #field)
VEHICLE_OFFSET(VehicleType, 1520);
VEHICLE_OFFSET(PassengersSaved, 1524);
VEHICLE_OFFSET(BodyAction, 1536);
VEHICLE_OFFSET(GunAimedByHand, 1540);
VEHICLE_OFFSET(Dived, 1544);
VEHICLE_OFFSET(Capacity, 1548);
VEHICLE_OFFSET(TopSpeed, 1552);
VEHICLE_OFFSET(ReverseLimit, 1556);
VEHICLE_OFFSET(Acceleration, 1560);
VEHICLE_OFFSET(TurnDelay, 1564);
VEHICLE_OFFSET(CrushDamage, 1568);
VEHICLE_OFFSET(AvoidStart, 1572);
VEHICLE_OFFSET(AvoidManoeuvre, 1576);
VEHICLE_OFFSET(AvoidAttempts, 1580);
VEHICLE_OFFSET(Control, 1584);
VEHICLE_OFFSET(FrameWaypoint, 1632);
VEHICLE_OFFSET(LastRepairTime, 1636);
VEHICLE_OFFSET(PrevBodyDirection, 1640);
VEHICLE_OFFSET(QuickTurn, 1644);
VEHICLE_OFFSET(ReceivedFlags, 1648);
VEHICLE_OFFSET(SentX, 1652);
VEHICLE_OFFSET(SentPositionSeq, 1656);
VEHICLE_OFFSET(SentFacing, 1660);
VEHICLE_OFFSET(SentGunFacing, 1668);
VEHICLE_OFFSET(SentDesiredFacing, 1676);
VEHICLE_OFFSET(SentDesiredGunFacing, 1684);
VEHICLE_OFFSET(SentControl, 1692);
VEHICLE_OFFSET(LastRecordTick, 1700);
VEHICLE_OFFSET(Passengers, kVehicleFileSize);
#undef VEHICLE_OFFSET
static_assert(sizeof(Vehicle) % 8 == 0);

// The vehicle's own fields as files hold them (bytes 1520..1703).
inline uint8_t* VehicleOwnBytes(Vehicle* v) { return reinterpret_cast<uint8_t*>(&v->VehicleType); }

// Vehicle types with a meaning of their own here.
enum : int32_t { kVehicleHalfTrack = 2, kVehicleConvoy = 3, kVehicleRoachCoach = 7 };
// More passengers than any vehicle seats mark a saved block as bad.
constexpr int32_t kMaxVehiclePassengers = 64;
constexpr int32_t kMaxVehicleBodyAction = 7;

// The vehicle of an item or uid, or null when it is not one.
inline Vehicle* AsVehicle(Item* item) { return IsVehicle(item) ? reinterpret_cast<Vehicle*>(item) : nullptr; }
Vehicle* VehicleFromUid(uint32_t uid);

int VehiclePassengerCount(const Item* vehicle);
// The hero flag of the first passenger, 0 without passengers.
int VehicleDriverIsHero(const Item* vehicle);
// The passengers (null when the vehicle carries none).
UidList* VehiclePassengers(Item* vehicle);

// Creation, placement (the deploy hook), saving, loading and freeing.
// Null when the army is run elsewhere (unless loading), the type has no
// definition row or its body animation cannot be loaded.
Item* VehicleCreate(int type, const char* name, int x, int y, int colour, int army, uint32_t flags,
                    int loading, uint32_t uid, int facing, int altitude);
void VehiclePlace(Item* vehicle, int x, int y, int reset, int altitude, int facing);
// Saves the block after the item header; 1, or 0 when the stream failed.
int VehicleSave(SaveStream* stream, Item* vehicle);
// The re-created vehicle, or null when the block is bad or short.
Item* VehicleLoad(SaveStream* stream, const Item* header);
void VehicleFree(Item* vehicle, int unlink);

// Switches the body and turret animations to the action (0..7).
void VehicleSetAction(Item* vehicle, int action);

void VehicleDamage(Item* vehicle, int amount, int direction, int kind, uint32_t attackerUid);
void VehicleDie(Item* vehicle, uint32_t killerUid);

void VehicleBoard(Item* trooper, Item* vehicle);
void VehicleBoardRemote(uint32_t trooperUid, Item* vehicle);
// Only on the machine that runs the vehicle; 1 when the passenger got out
// (its point written when out is given).
int VehicleUnloadPassenger(Item* vehicle, int index, uint32_t* out);
void VehicleUnloadRemote(uint32_t trooperUid, Item* vehicle);
void ExitAllFromVehicle(Item* vehicle, uint32_t killerUid);
// The nearest open tile centre within reach of a watercraft; 0 when none.
int FindLandingCell(Item* vehicle, uint32_t* out);

// Ends the current obstacle-avoidance manoeuvre's timing.
void VehicleClearAvoidTimer(Item* vehicle);

// The saved block: bytes 208..1703, then the follower uids (a count and the
// uids) and the passenger uids (as many as the block's passenger count).
int VehicleSaveBlock(SaveStream* stream, Vehicle* vehicle);
// Reads and checks a saved block into the vehicle; 0 (the vehicle
// unchanged) when a field is out of its range or the stream is short.
int VehicleLoadBlock(SaveStream* stream, Vehicle* vehicle);
// The range checks of a block as read.
int VehicleBlockValid(const Vehicle* vehicle);

// Movement, collisions and control (vehiclemove.cpp).
struct Vehicle;
void VehicleUpdate(Item* vehicle);
// One frame of motion; the stand altitude used.
int VehicleMove(Vehicle* vehicle, VehicleControl* control);
// 1 when the step the control asks for is blocked, 0 when free; the turn it
// would take goes to *turn.
int VehicleTryStep(Vehicle* vehicle, VehicleControl* control, int* turn);
void VehicleAvoidObstacle(Vehicle* vehicle, VehicleControl* control);
void VehicleAvoidManoeuvre(int manoeuvre, Vehicle* vehicle, VehicleControl* control);
// 0 when the vehicle may stand at the point with the facing, 15 when not.
int VehicleBlocking(Vehicle* vehicle, int facing, uint32_t point, int runOver);
int CellBlockingForVehicle(Vehicle* vehicle, uint32_t point, Item* items, uint32_t origin);
int WatercraftCellBlocking(Vehicle* vehicle, Item* item, uint32_t point, uint32_t origin);
// The placement test: the cells of the type's footprint summed without a
// vehicle.
int VehicleFootprintBlocking(int type, int facing, uint32_t point);
// The repair pad that heals a vehicle standing at the point: the first one
// the point's items hold, nullptr none.
Item* VehicleRepairPadAt(uint32_t point);
int VehicleCanRunOver(Vehicle* vehicle, Item* item);
// 1 when the vehicle must stop.
int VehicleRunOverCheck(Vehicle* vehicle, Item* items);
void VehicleStunnedUpdate(Vehicle* vehicle);

// The vehicle AI (vehicleai.cpp).
struct AiContext;
void AiAssessVehicle(Unit* unit, AiContext* context);
// The weapon part of the assessment, again after a change of slot.
void AiAssessVehicleWeapon(Unit* unit, AiContext* context);
void VehicleThink(Vehicle* vehicle, VehicleControl* control);
void VehicleDriveToGoal(Vehicle* vehicle, VehicleControl* control);
void VehicleActAttackMode(Vehicle* vehicle, VehicleControl* control, AiContext* context);
void VehicleActOtherModes(Vehicle* vehicle, VehicleControl* control, AiContext* context);
void VehicleActFollow(Vehicle* vehicle, VehicleControl* control, AiContext* context);

// Player control of the controlled vehicle (vehicleplayer.cpp).
void VehiclePlayerControl(Vehicle* vehicle, VehicleControl* control);
int VehicleSteerKeys(Vehicle* vehicle, VehicleControl* control, int* acted);
int VehicleTurretKeys(Vehicle* vehicle, VehicleControl* control, int* acted);
void VehicleSteerToPoint(Vehicle* vehicle, VehicleControl* control);
