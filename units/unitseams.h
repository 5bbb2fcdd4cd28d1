#pragma once
// Units and combat. (Seam: the units work replaces these.)
#include <cstdint>

struct UidList;

void SelectionFree();
void FreeExplosionAnims();
void FreeMissileAnim();
void CreatureFreeAnims();
void FreeTrooperAnimations();
void GoodieFree();
// Undeploys every unit of an army (a player left a running network game).
void UndeployArmyUnits(int army);
struct Item;
struct DisplayElement;
// Makes the copter its army's player copter.
void CopterAssignToPlayer(Item* copter);

int IsPlayerCopter(const Item* item);

// Fields of the kinds' records (flying part, kind types) that the world
// model reads and writes. The references stay valid while the item lives.
int16_t& UnitPlatformHeight(Item* unit);
int16_t& UnitClimbLimit(Item* unit);
int32_t& UnitClimbLimitFlag(Item* unit);
int16_t& UnitPendingIsoY(Item* unit);
int16_t& UnitPendingIsoHeight(Item* unit);
int32_t UnitSubtype(const Item* unit);        // vehicle, creature or copter type
int32_t CopterFlightState(const Item* copter);
uint32_t CopterCarriedUid(const Item* copter);
int16_t CopterMinGroundHeight(const Item* copter);
int16_t CopterShadowOffset(const Item* copter);
// The player copter that carries the item, or null.
Item* PlayerCopterCarrying(const Item* item);
// The depth of the copter's two extra display records.
void CopterSetExtraDepths(Item* copter, int32_t depth);
// Places a copter's display part at its attach point.
void CopterAttachPoint(Item* copter, DisplayElement* part, int index);

// Query filters of the pointer's targets and of the winch.
int CopterTargetFilter(Item* shooter, Item* weapon, Item* candidate, int32_t maxRange,
                       int32_t minRange, int air);
int CopterCanPickUp(Item* copter, Item* item);

// Seam only: sets the fields kept for an item until the kinds' records
// exist, and forgets them all. The "airborne" value is a creature's flight
// value.
void UnitSeamSetSubtype(const Item* unit, int32_t subtype);
void UnitSeamSetCopter(const Item* copter, int32_t flightState, uint32_t carriedUid,
                       int isPlayerCopter);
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
// 1 when a footprint was stamped.
int CopterMarkFootprint(Item* copter);
void CopterClearFootprint(Item* copter);
int CreatureMarkFootprint(Item* creature);
void CreatureClearFootprint(Item* creature);
int WinchableMovementCost(Item* winchable);
// The camera target point for a followed copter.
void CopterCameraLead(Item* copter, uint32_t* point);

// Trooper fields (the trooper record is not built yet).
int32_t TrooperTypeOf(const Item* trooper);
int TrooperHeroFlag(const Item* trooper);
int TrooperSpeedBoost(const Item* trooper);
int32_t& TrooperCurrentAction(Item* trooper);
int32_t& TrooperPendingAction(Item* trooper);
void UnitSeamSetTrooper(const Item* trooper, int32_t type, int hero, int speedBoost);
// A creature's flight value (non-zero: it flies).
int32_t CreatureFlightValue(const Item* creature);
// Blocking sum of a cell for placing a trooper; 15 or more is blocked.
int TrooperCellBlocked(Item* trooper, uint32_t point, uint32_t origin);
Item* WeaponFromUid(uint32_t uid);
void TrooperDefaultSlot(Item* trooper);
void UnitSetTarget(Item* unit, Item* target);
// A vehicle's passengers (null when it carries none) and unloading one;
// 1 when the passenger got out.
UidList* VehiclePassengers(Item* vehicle);
int VehicleUnloadPassenger(Item* vehicle, Item* passenger);
void WeaponTypePreload(int weaponType);
