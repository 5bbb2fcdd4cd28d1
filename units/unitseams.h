#pragma once
// Units and combat. (Seam: the units work replaces these.)
#include <cstdint>

struct UidList;

// The trooper's own fields and hooks live with its record.
#include "units/trooper.h"

void FreeExplosionAnims();
void FreeMissileAnim();
void CreatureFreeAnims();
void GoodieFree();
// Undeploys every unit of an army (a player left a running network game).
void UndeployArmyUnits(int army);
struct Item;
struct DisplayElement;

// Fields of the kinds' records (flying part, kind types) that the world
// model reads and writes. The references stay valid while the item lives.
int16_t& UnitPlatformHeight(Item* unit);
int16_t& UnitClimbLimit(Item* unit);
int32_t& UnitClimbLimitFlag(Item* unit);
int16_t& UnitPendingIsoY(Item* unit);
int16_t& UnitPendingIsoHeight(Item* unit);
int32_t UnitSubtype(const Item* unit);        // vehicle, creature or copter type
int16_t CopterMinGroundHeight(const Item* copter);
int16_t CopterShadowOffset(const Item* copter);

// Seam only: sets the fields kept for an item until the kinds' records
// exist, and forgets them all. The "airborne" value is a creature's flight
// value.
void UnitSeamSetSubtype(const Item* unit, int32_t subtype);
void UnitSeamSetAirborne(const Item* unit, int airborne);
void UnitSeamReset();

// Weapons, power-ups and unit kinds as the map, occupancy and path finding
// call them.
int WeaponTypeAvailable(int weaponType);
Item* WeaponCreate(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags, int count,
                   int force, uint32_t uid = 0, int altitude = -10000);
int IsLandmine(Item* item);
void BuildPowerupTable(uint32_t seed);
void FreePowerupTable();
int CreatureMarkFootprint(Item* creature);
void CreatureClearFootprint(Item* creature);
int WinchableMovementCost(Item* winchable);

// A creature's flight value (non-zero: it flies).
int32_t CreatureFlightValue(const Item* creature);
Item* WeaponFromUid(uint32_t uid);
void TrooperDefaultSlot(Item* trooper);
void WeaponTypePreload(int weaponType);
