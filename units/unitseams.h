#pragma once
// Units and combat. (Seam: the units work replaces these.)
#include <cstdint>

struct UidList;

// The trooper's own fields and hooks live with its record.
#include "units/trooper.h"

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


int WinchableMovementCost(Item* winchable);

// Weapon items, power-ups, projectiles and explosions.
#include "units/weapon.h"
#include "units/goodies.h"
