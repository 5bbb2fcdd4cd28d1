#pragma once
// Creatures: the insects of the battlefield. The record, creation from the
// insect definitions, placement, damage and death, saving and loading, the
// per-frame behaviour (walking, flying, hopping) and the army messages that
// keep their copies in step on the other machines.
#include <cstddef>
#include <cstdint>

#include "units/CopParse.h"
#include "units/unit.h"
#include "world/flight.h"

struct SaveStream;
struct AiContext;
struct Anim;

enum : int32_t {
  kInsectRoach = 0,
  kInsectMutantRoach = 1,
  kInsectSlug = 2,
  kInsectMutantFly = 3,
  kInsectMosquito = 4,
  kInsectMutantWasp = 5,
  kInsectMutantFlea = 6,
  kInsectFireAnt = 7,
};

// Animation modes (current in flyer.thrust, requested in control.bankMode).
enum : int32_t {
  kCreatureModeNone = 0,
  kCreatureModeStand = 1,
  kCreatureModeMove = 2,
  kCreatureModeStartled = 3,
  kCreatureModeBite = 4,
  kCreatureModeBurning = 5,
  kCreatureModeDead = 6,
  kCreatureModeFallStart = 7,
  kCreatureModeFalling = 8,
  kCreatureModeFallen = 9,
  kCreatureModeAntDeath10 = 10,
  kCreatureModeAntDeath11 = 11,
};
constexpr int kCreatureModeCount = 12;
int CreatureModeCommand(int mode);

struct Creature {
  Unit unit;
  FlyerPart flyer;
  uint32_t blockedSince;
  int32_t avoidBase;
  int32_t avoidCount;
  uint32_t netPos;
  uint32_t netPosTime;
  uint32_t netReceivedFlags;
  uint8_t netFacing;
  uint8_t spare1705[3];
  int32_t netAnimMode;
  int16_t netAltitude;
  uint8_t spare1714[2];
  uint32_t netFacingTime;
  uint8_t netHeading;
  uint8_t spare1721[3];
  uint32_t netHeadingTime;
  uint32_t netTargetUid;
  uint8_t spare1732[8];
  uint32_t netWeaponUid;
  uint8_t netFirePending;
  uint8_t spare1745[3];
  uint32_t netLastSendTick;
  uint32_t firedWeaponUid;
  uint32_t holdUntil;
  int32_t cruiseSpeed;
  int32_t hopSpeed;
  uint8_t wanderFacing;
  uint8_t soundVariant;
  uint8_t fleaHitDone;
  uint8_t spare1771;
  int32_t wanderInterval;
  int32_t hoverAltitude;
  uint8_t wanderTurn;
  uint8_t spare1781[3];
  uint32_t nextSprayDamage;
  uint32_t feedCooldown;
  uint32_t feedingUntil;
};

constexpr size_t kCreatureFileSize = 1796;
constexpr size_t kCreatureSavedBlock = kCreatureFileSize - kItemFileHeaderSize;  // 1588

#define CREATURE_OFFSET(field, off) \
  static_assert(UNIT_RECORD_FILE_OFFSET(Creature, field) == (off), "Creature offset of " #field)
CREATURE_OFFSET(flyer, kFlyerPartOffset);
CREATURE_OFFSET(blockedSince, 1680);
CREATURE_OFFSET(avoidBase, 1684);
CREATURE_OFFSET(avoidCount, 1688);
CREATURE_OFFSET(netPos, 1692);
CREATURE_OFFSET(netPosTime, 1696);
CREATURE_OFFSET(netReceivedFlags, 1700);
CREATURE_OFFSET(netFacing, 1704);
CREATURE_OFFSET(netAnimMode, 1708);
CREATURE_OFFSET(netAltitude, 1712);
CREATURE_OFFSET(netFacingTime, 1716);
CREATURE_OFFSET(netHeading, 1720);
CREATURE_OFFSET(netHeadingTime, 1724);
CREATURE_OFFSET(netTargetUid, 1728);
CREATURE_OFFSET(netWeaponUid, 1740);
CREATURE_OFFSET(netFirePending, 1744);
CREATURE_OFFSET(netLastSendTick, 1748);
CREATURE_OFFSET(firedWeaponUid, 1752);
CREATURE_OFFSET(holdUntil, 1756);
CREATURE_OFFSET(cruiseSpeed, 1760);
CREATURE_OFFSET(hopSpeed, 1764);
CREATURE_OFFSET(wanderFacing, 1768);
CREATURE_OFFSET(soundVariant, 1769);
CREATURE_OFFSET(fleaHitDone, 1770);
CREATURE_OFFSET(wanderInterval, 1772);
CREATURE_OFFSET(hoverAltitude, 1776);
CREATURE_OFFSET(wanderTurn, 1780);
CREATURE_OFFSET(nextSprayDamage, 1784);
CREATURE_OFFSET(feedCooldown, 1788);
CREATURE_OFFSET(feedingUntil, 1792);
#undef CREATURE_OFFSET
static_assert(UNIT_RECORD_FILE_OFFSET(Creature, feedingUntil) + 4 == kCreatureFileSize);

inline Creature* AsCreature(Item* item) {
  return IsCreature(item) ? reinterpret_cast<Creature*>(item) : nullptr;
}
inline const Creature* AsCreature(const Item* item) {
  return IsCreature(item) ? reinterpret_cast<const Creature*>(item) : nullptr;
}

// The FlyerPart of a creature, balloon, puck or air mine record (all place
// it straight after the Unit part); null for other kinds.
FlyerPart* KindFlyerPart(Item* item);

// The end of the creature's current meal (0 none).
uint32_t CreatureFeedingUntil(const Item* creature);

// Sound rows of a type for a variant (0..2).
enum CreatureSound { kSoundIdle, kSoundAttack, kSoundHit, kSoundDeath };
int CreatureSoundRow(int type, int variant, CreatureSound which);

// Type tables.
int CreatureLoadAnims(int type);
void CreatureFreeAnims();
const Rect* CreatureTypeBox(int type);

Item* CreatureCreate(int type, const char* name, int x, int y, int altitude, int army, uint32_t flags,
                     int loading, uint32_t uid);
void CreatureFree(Item* creature, int unlink);
int CreatureSave(SaveStream* stream, Item* creature);
Item* CreatureLoad(SaveStream* stream, const Item* header);
// Checks a saved block as read (the bytes after the item header); 1 when
// every field is inside its range.
int CreatureBlockValid(const Item* header, const uint8_t* block);
void CreatureResurrect(Item* creature, int x, int y, int full);
void CreatureClearTarget(Item* creature);
void CreatureResetState(Item* creature);
void CreatureDamage(Item* creature, int amount, int direction, int kind, uint32_t attackerUid);
// The death of a creature: its death animation by type and damage kind, the
// death sound, and it leaves the world grid. Also a kill told by the machine
// that runs it.
void CreatureDie(Item* creature, int kind);
void CreatureUpdate(Item* creature);
int CreatureMarkFootprint(Item* creature);
void CreatureClearFootprint(Item* creature);
void CreaturePickResponse(Item* creature);

// The creature's footprint cells at a position (at most capacity; the count
// is returned).
int CreatureContactPoints(const Item* creature, uint32_t position, uint32_t* points, int capacity);

// Internal steps, open for tests.
void CreatureApplyControl(Creature* c, FlightControl* control);
// Moves the point to a free spot; 0 (point unchanged) when none lies on the
// map within the search bound.
int CreatureFindFreeSpot(Creature* c, int facing, uint32_t* point);
int CreatureStepScore(Creature* c, int facing, uint32_t point);
void CreatureFleaHop(Creature* c, const AiContext* context = nullptr);
void CreatureFleaFlight(Creature* c);
void CreatureMove(Creature* c);
void CreatureWalkThink(Creature* c, AiContext* context);
void CreatureFlyThink(Creature* c);
void CreatureRouteStep(Creature* c);
void CreatureAvoid(Creature* c);
// 1 when the step the control asks for would be blocked; the trial turn
// (-1, 0, +1) goes to turnOut.
int CreatureTrialStepBlocked(Creature* c, int* turnOut);
int CreatureWanderSpeed(Creature* c);
uint8_t CreatureChooseHeading(Creature* c, const AiContext* context);
// 0 not feeding, 1 approaching food, 2 eating.
// Without a context the creature's own attack target is taken.
int CreatureFeed(Creature* c, const AiContext* context);
void CreatureFeedOrFire(Creature* c, AiContext* context);
// The think's fire decision into the control record; a roach bites.
void CreatureAimAndFire(Creature* c, AiContext* context);
// An object item of the food type.
int IsFoodObject(const Item* item);

// Frame step length: halved under load.
float CreatureStepSeconds();

// ---------------------------------------------------------------------------
// Army messages of kind 40.
constexpr uint16_t kCreatureMsgKind = 40;
constexpr int kCreatureMsgHeader = 8;
constexpr int kCreatureMsgSplit = 276;
constexpr int kCreatureMsgMaxEntry = 24;
constexpr int kCreatureMsgCapacity = kCreatureMsgSplit + kCreatureMsgMaxEntry;

enum : uint8_t {
  kCreatureNetPos = 0x80,
  kCreatureNetFacing = 0x40,
  kCreatureNetHeading = 0x20,
  kCreatureNetMode = 0x10,
  kCreatureNetAltitude = 0x08,
  kCreatureNetShortRef = 0x04,
  kCreatureNetFire = 0x02,
  kCreatureNetNewTarget = 0x01,
};

void CreatureSendStates();
void CreatureSendSideStates(int army);
// Appends an entry to the message (its length field grows); 1 when written.
int CreatureEncodeState(uint8_t* message, Creature* c);
// Applies the message's entries; 0 when its kind, length or army is refused.
int CreatureMessageReceive(const uint8_t* message, size_t size, int army);
// Applies one entry from entry to end; the position after it, or null when
// the entry runs past the end.
const uint8_t* CreatureDecodeState(const uint8_t* entry, const uint8_t* end, int army);
