#pragma once
// Helicopters: the copter record, its creation, damage, crash, saving and
// loading; the flight step; the player's controls, aiming and guns; the
// winch, cargo slots and beacon; the autopilot and wingmen; and the copter
// army messages.
//
// Bytes 208..1927 of the record (unit block, flyer part and copter fields
// through wingmanIndex) are written raw into saved games: a file layout.
#include <cstddef>
#include <cstdint>

#include "shell/anim.h"
#include "units/CopParse.h"
#include "units/unit.h"
#include "world/flight.h"

struct SaveStream;

enum FlightState : int32_t { kInFlight = 0, kLanding = 1, kLanded = 2, kTakeOff = 3, kCrashing = 4 };
constexpr int kFlightStateCount = 5;
enum WinchState : int32_t { kRetracted = 0, kExtending = 1, kExtended = 2, kRetracting = 3, kCarrying = 4 };
constexpr int kWinchStateCount = 5;
enum PickupRequest : int32_t {
  WANT_PICKUP = 0,
  WANT_DROP = 1,
  DO_PICKUP = 2,
  DO_DROP = 3,
  WANT_WINCHON = 4,
  WANT_WINCHOFF = 5,
  DO_WINCHON = 6,
  DO_WINCHOFF = 7,
};
constexpr int kPickupRequestCount = 8;
// -1 blocks a new malfunction; 1..10 the malfunctions.
constexpr int kCopterMalfunctionMax = 10;
constexpr int kAnimModeCount = 12;

// CopterType values.
enum : int32_t { kCopterScout = 0, kCopterUtility = 1, kCopterAttack = 2, kCopterBigbertha = 3 };

struct CopterFireRecord {
  uint32_t targetUid;
  int16_t aim[3];
  uint8_t spare[2];
  uint32_t weaponUid;
};
static_assert(sizeof(CopterFireRecord) == 16);

struct Copter {
  Unit unit;
  FlyerPart flyer;
  uint32_t spare[2];
  int32_t slotCount;
  int32_t coastTurnRate;
  int32_t flightState;
  int32_t isPlayerCopter;
  int32_t autoCombat;
  int32_t winchState;
  uint32_t carriedUid;
  int16_t hookAltitude;
  uint16_t spare1718;
  int32_t winchRequest;
  int32_t animMode;
  uint32_t winchPauseUntil;
  int16_t netPos[2];
  int16_t netAltitude;
  uint8_t netFacing;
  uint8_t netStateByte;
  uint8_t netHeading;
  uint8_t pendingAction;
  uint16_t spare1742;
  int32_t pendingKind;
  int32_t pendingSlot;
  uint32_t pendingUid;
  int16_t netAltOffset;
  uint8_t netFlightHeightsFlag;
  uint8_t spare1759;
  uint32_t receivedBits;
  uint8_t fireBits;
  uint8_t netSmokeLevel;
  uint16_t spare1766;
  CopterFireRecord fireRecords[3];
  uint32_t pendingPoint;
  int32_t pendingHeight;
  uint32_t lastSendTick;
  int16_t altitudeOffset;
  uint16_t spare1830;
  int32_t bladesValue;
  uint32_t bladesUntil;
  uint32_t ecmUntil;
  uint32_t bobTime;
  int16_t bobPhase;
  uint16_t spare1850;
  int32_t bobOffset;
  int16_t thrustTurnRate;
  uint16_t spare1858;
  int32_t forcedTurnMode;
  uint8_t forcedHeading;
  uint8_t smokeLevel;
  uint16_t spare1866;
  int32_t forcedSpeed;
  uint32_t animChangeTime;
  int32_t beaconMode;
  uint32_t smokeTime;
  int32_t smokeWobble;
  uint8_t aiSlot;
  uint8_t spare1889;
  int16_t damageThisFrame;
  int32_t malfunction;
  uint32_t burnTime;
  uint32_t blinkTime;
  int32_t blinkOn;
  int32_t fwdGunLook;
  int16_t autoCombatPoint[3];
  uint16_t spare1918;
  uint32_t autoCombatUid;
  int32_t wingmanIndex;

  // Run-time tail, rebuilt at load.
  DisplayElement ropeElement;
  DisplayElement ropeShadowElement;
  Anim ropeAnim;
  Anim ropeShadowAnim;
  uint8_t ropeColour[2];
  uint32_t requestTime;  // when the pending request was sent
};

#define COPTER_OFFSET(field, off) \
  static_assert(UNIT_RECORD_FILE_OFFSET(Copter, field) == (off), "Copter offset of " #field)
COPTER_OFFSET(flyer, kFlyerPartOffset);
COPTER_OFFSET(spare, 1680);
COPTER_OFFSET(slotCount, 1688);
COPTER_OFFSET(coastTurnRate, 1692);
COPTER_OFFSET(flightState, 1696);
COPTER_OFFSET(isPlayerCopter, 1700);
COPTER_OFFSET(autoCombat, 1704);
COPTER_OFFSET(winchState, 1708);
COPTER_OFFSET(carriedUid, 1712);
COPTER_OFFSET(hookAltitude, 1716);
COPTER_OFFSET(winchRequest, 1720);
COPTER_OFFSET(animMode, 1724);
COPTER_OFFSET(winchPauseUntil, 1728);
COPTER_OFFSET(netPos, 1732);
COPTER_OFFSET(netAltitude, 1736);
COPTER_OFFSET(netFacing, 1738);
COPTER_OFFSET(netStateByte, 1739);
COPTER_OFFSET(netHeading, 1740);
COPTER_OFFSET(pendingAction, 1741);
COPTER_OFFSET(pendingKind, 1744);
COPTER_OFFSET(pendingSlot, 1748);
COPTER_OFFSET(pendingUid, 1752);
COPTER_OFFSET(netAltOffset, 1756);
COPTER_OFFSET(netFlightHeightsFlag, 1758);
COPTER_OFFSET(receivedBits, 1760);
COPTER_OFFSET(fireBits, 1764);
COPTER_OFFSET(netSmokeLevel, 1765);
COPTER_OFFSET(fireRecords[0], 1768);
COPTER_OFFSET(fireRecords[1], 1784);
COPTER_OFFSET(fireRecords[2], 1800);
COPTER_OFFSET(pendingPoint, 1816);
COPTER_OFFSET(pendingHeight, 1820);
COPTER_OFFSET(lastSendTick, 1824);
COPTER_OFFSET(altitudeOffset, 1828);
COPTER_OFFSET(bladesValue, 1832);
COPTER_OFFSET(bladesUntil, 1836);
COPTER_OFFSET(ecmUntil, 1840);
COPTER_OFFSET(bobTime, 1844);
COPTER_OFFSET(bobPhase, 1848);
COPTER_OFFSET(bobOffset, 1852);
COPTER_OFFSET(thrustTurnRate, 1856);
COPTER_OFFSET(forcedTurnMode, 1860);
COPTER_OFFSET(forcedHeading, 1864);
COPTER_OFFSET(smokeLevel, 1865);
COPTER_OFFSET(forcedSpeed, 1868);
COPTER_OFFSET(animChangeTime, 1872);
COPTER_OFFSET(beaconMode, 1876);
COPTER_OFFSET(smokeTime, 1880);
COPTER_OFFSET(smokeWobble, 1884);
COPTER_OFFSET(aiSlot, 1888);
COPTER_OFFSET(damageThisFrame, 1890);
COPTER_OFFSET(malfunction, 1892);
COPTER_OFFSET(burnTime, 1896);
COPTER_OFFSET(blinkTime, 1900);
COPTER_OFFSET(blinkOn, 1904);
COPTER_OFFSET(fwdGunLook, 1908);
COPTER_OFFSET(autoCombatPoint, 1912);
COPTER_OFFSET(autoCombatUid, 1920);
COPTER_OFFSET(wingmanIndex, 1924);
COPTER_OFFSET(ropeElement, 1928);
#undef COPTER_OFFSET

// The saved section after the 152-byte header: record bytes 208..1927.
constexpr size_t kCopterSavedBlockSize = 1720;
constexpr size_t kCopterOwnSavedSize = 1928 - kFlyerPartOffset;  // flyer part and copter fields

// Display parts.
enum : int {
  kCopterPartBody = 0,
  kCopterPartBodyShadow = 1,
  kCopterPartSecond = 2,
  kCopterPartSecondShadow = 3,
  kCopterPartGun = 4,
  kCopterPartLight0 = 5,
  kCopterPartCount = 9,
};

// Slots.
constexpr int kSlotMainWeapon = 0;
constexpr int kSlotLeftGun = 12;
constexpr int kSlotBeacon = 13;
constexpr int kSlotChaff = 14;
constexpr int kSlotRightGun = 15;

inline Copter* AsCopter(Item* item) { return item && item->Type == kItemTypeCopter ? reinterpret_cast<Copter*>(item) : nullptr; }
inline const Copter* AsCopter(const Item* item) {
  return item && item->Type == kItemTypeCopter ? reinterpret_cast<const Copter*>(item) : nullptr;
}
inline Item* CopterItem(Copter* c) { return &c->unit.item; }
inline Item* CopterItemOrNull(Copter* c) { return c ? &c->unit.item : nullptr; }

// ---------------------------------------------------------------------------
// Fields the world model reads (0 for anything that is not a copter).

int IsPlayerCopter(const Item* item);
int32_t CopterFlightState(const Item* copter);
uint32_t CopterCarriedUid(const Item* copter);
// The ground a copter may not be moved onto starts at this height: just above
// its altitude, or at the bottom of the load on its winch, so a correction of
// its position never sets the load into the ground.
int CopterMinGroundHeight(const Item* copter);
void CopterSetCarriedUid(Item* copter, uint32_t uid);
int32_t CopterWinchState(const Item* copter);
int16_t CopterHookAltitude(const Item* copter);
int16_t CopterAltitudeOffset(const Item* copter);
// The player copter that carries the item on its winch, or null.
Item* PlayerCopterCarrying(const Item* item);
// The depth of the rope and its shadow.
void CopterSetExtraDepths(Item* copter, int32_t depth);
// The whisper blades: their end time and the distance within which the
// copter is still seen.
uint32_t CopterStealthEnd(const Item* copter);
int32_t CopterStealthRadius(const Item* copter);
// A copter carried over to the next mission stands still.
void CopterClearForCarryover(Item* copter);

// ---------------------------------------------------------------------------
// Record, creation and lifecycle

Copter* GetArmyCopter(int army);
Copter* CopterCreate(int type, const char* name, int x, int y, int altitude, int colour, int army,
                     uint32_t itemFlags, int loading, uint32_t uid, int facing);
int CopterLoadType(int type);
void CopterFree(Copter* copter, int unlink);
void CopterDeploy(Copter* copter, int x, int y, int full);
void CopterClearTarget(Copter* copter);
int CopterSave(SaveStream* file, const Copter* copter);
// The header as the section holds it; null when the section is refused.
Copter* CopterLoad(SaveStream* file, const Item* header, int newUid);
// Checks the ranges of a saved block as read; 0 refuses it.
int CopterSavedBlockValid(const Copter* copter);
void CopterDamage(Copter* copter, int amount, int direction, int kind, uint32_t attackerUid);
// The copter's death: it crashes, out of the world grid, letting go of what
// it carried. Also a kill told by the machine that runs it.
void CopterDie(Copter* copter);
void CopterAssignToPlayer(Item* copter);
void CameraFollowPlayerCopter();
void CopterCameraLead(Item* copter, uint32_t* point);
void CopterReleaseCamera();
void CopterSetAutoTarget(Copter* copter, uint32_t point, Item* item);
void CopterSetSelectedSlot(Copter* copter, int slot);
int CopterMarkFootprint(Item* copter);
void CopterClearFootprint(Item* copter);
uint32_t FindClearSpotNear(Copter* copter);
void CopterClearOrders(Copter* copter);
void CopterResetGlobals();
void CopterStaticInit();
void CopterFreeAnims();
void CopterFrameHook();
const char* CopterMalfunctionName(int malfunction);
// True while the copter's chaff time lies ahead and its chaff weapon exists.
int CopterChaffActive(Item* copter);
// Runs the crash of a copter at zero health; 1 when its animation has ended.
int CopterCrashStep(Copter* copter);

// ---------------------------------------------------------------------------
// Update and flight model

void CopterUpdate(Copter* copter);
void CopterMotionStep(Copter* copter, FlightControl* control, uint32_t* out);
void CopterSteerStep(Copter* copter, FlightControl* control);
void CopterApplyMotion(Copter* copter, FlightControl* control, uint32_t point);
void CopterAltitudeUpdate(Copter* copter, FlightControl* control);
void CopterTerrainLookAhead(Copter* copter);
void CopterSetAnimMode(Copter* copter, int mode);
int CopterBeginLanding(Copter* copter);
void CopterAttachPoint(Item* copter, DisplayElement* part, int index);
// Take-off from Landed (player input or autopilot).
void CopterTakeOff(Copter* copter);
// The bank mode for a difference between facing and desired heading.
int CopterBankMode(int difference);

// ---------------------------------------------------------------------------
// Player controls, aiming and guns

void CopterPlayerSteer(Copter* copter, FlightControl* control);
void CopterPlayerFire(Copter* copter, FlightControl* control);
int CopterAimPoint(Copter* copter, Item* weapon, Item* underPointer, int16_t* aimPoint, uint32_t* targetUid);
void CopterAim(Copter* copter);
uint32_t CopterTargetAlong(Copter* copter, Item* weapon, int direction);
uint32_t FirstTargetOnRay(Copter* copter, uint32_t point, int range, int minRange, int start, int direction);
// Fires the weapon with the control record's aim through the unit firing
// rules; 1 when a shot left.
int CopterFireWith(Copter* copter, Item* weapon, FlightControl* control);
int CopterFireWeapon(Copter* copter, uint32_t weaponUid);
void CopterAlternateGun(Copter* copter, int weaponType);
uint32_t CopterMuzzlePos(Copter* copter, int weaponType);
int CopterTargetFilter(Item* shooter, Item* weapon, Item* candidate, int32_t maxRange, int32_t minRange, int air);
uint32_t FindBestTarget(Item* shooter, const uint32_t* items, int count, int maxRange, int minRange, int air);
// Of the hittable items in the rectangle, the uid of the one nearest the
// pointer's map point, or 0.
uint32_t NearestObjectToView(Item* shooter, Item* weapon, int air, const Rect& rect);

// ---------------------------------------------------------------------------
// Winch, cargo and beacon

void CopterWinchUpdate(Copter* copter);
void WinchLower(int request);
void WinchLowerButton();
void ScriptWinchLower(Copter* copter, int flag);
void WinchRaise(int request);
void CopterWinchGrab(Copter* copter, Item* item);
void CopterWinchHookItem(Copter* copter, Item* item);
uint32_t CopterWinchAttach(Copter* copter, Item* item);
void WinchReleaseItem(Copter* copter, Item* item, uint32_t point, int height);
int CopterCanPickUp(Item* copter, Item* item);
int ArmyCopterCanHit(Item* item);
void CopterPickUpItem(Copter* copter, Item* item);
// What a pick-up of the weapon item adds: its count, limited to the room left
// in the first slot of its type (-1 unlimited).
int CopterPickupCount(Copter* copter, Item* item);
// 1 when a slot took the item (or it was used up at once); 0 when no slot had room.
int CopterAddToSlots(Copter* copter, Item* item, int count);
int CopterBoardUnit(Item* unit, Copter* copter);
int CopterDropItem(Copter* copter, int slot);
void CopterReleaseItem(Copter* copter, Item* item);
void CompactCopterCargo(Copter* copter);
void CopterDropBeacon();
// Draw callbacks of the rope element: the rectangle its two lines cover and
// the lines themselves, from below the body down to the hook.
Rect WinchRopeBounds(void* buffer, DisplayElement* rope);
// Shows, steps or hides the rope and its shadow by the winch's state.
void CopterRopeDisplay(Copter* copter);
void WinchRopeDraw(DisplayElement* rope, const Rect& visible);
void BeaconCheckDone(Item* unit);
// The beacon point (0 none).
uint32_t CopterBeaconPoint();
// The beacon point as a saved game gives it back.
void CopterSetBeaconPoint(uint32_t point);
// Empties a cargo slot as a drop does (weapon pause and sound, or the
// trooper's release); 0 for slot 0 or an empty slot.
Item* CopterEmptySlot(Copter* copter, int slot);

// ---------------------------------------------------------------------------
// Autopilot

void CopterAiFly(Copter* copter, FlightControl* control);

// ---------------------------------------------------------------------------
// Network messages

constexpr uint16_t kCopterStateMsg = 38;
constexpr uint16_t eCOPTER_PICKUP_MESSAGE = 39;
constexpr size_t kCopterActionMsgSize = 28;
constexpr size_t kCopterBatchSplit = 264;
// The longest entry: every part and all three fire records.
constexpr size_t kCopterMaxEntrySize = 42;

enum : uint32_t {
  kNetPosition = 0x80000000u,
  kNetFacing = 0x40000000u,
  kNetHeading = 0x20000000u,
  kNetState = 0x10000000u,
  kNetAltitude = 0x08000000u,
  kNetFire = 0x02000000u,
  kNetFlagMask = 0xFE000000u,
};

void CopterSendStates();
void CopterSendSideStates(int army);
// Appends the copter's entry to a message buffer of at least
// kCopterBatchSplit + kCopterMaxEntrySize bytes; the new length.
size_t CopterEncodeState(uint8_t* message, size_t length, Copter* copter);
// Decodes one entry of at most size bytes; the bytes used, or 0 when the
// entry is cut short.
size_t CopterDecodeState(const uint8_t* entry, size_t size, int senderArmy);
void CopterRecordFire(Copter* copter, Item* weapon);
// 1 when the message was taken, 0 when refused.
int copterMessageReceive(const uint8_t* message, size_t size, int senderArmy);
void CopterSendAction(Copter* copter, Item* item, int kind, int slot);
int CopterReceiveAction(const uint8_t* message, size_t size);
void CopterRunPendingAction(Copter* copter);
void CopterApplyRemoteMotion(Copter* copter);
// The packed state byte of a copter as the state entry sends it.
uint8_t CopterNetStateByte(const Copter* copter);

// Everything of the module back to its start: animations freed, beacon,
// rope and gun state cleared (each level tear-down).
void CopterReset();
