#pragma once
#include <cstdint>
// Units and combat. (Seam: the units work replaces these.)
#include <cstdint>

void SelectionFree();
void FreeExplosionAnims();
void FreeMissileAnim();
void CreatureFreeAnims();
void VehicleTypesFree();
void FreeTrooperAnimations();
void GoodieFree();
// Undeploys every unit of an army (a player left a running network game).
void UndeployArmyUnits(int army);
struct Item;
struct DisplayElement;
// Makes the copter its army's player copter.
void CopterAssignToPlayer(Item* copter);

// Kind predicates of the unit record.
int IsUnit(const Item* item);
// Copters, balloons, pucks, air mines and flying creatures.
int UnitIsAirborne(const Item* item);
int IsPlayerCopter(const Item* item);

// Fields of the unit records that the world model reads and writes. The
// references stay valid while the item lives.
uint32_t* UnitSlotUids(Item* unit);  // the 16 slot uids, null for other kinds
int16_t& UnitPlatformHeight(Item* unit);
int16_t& UnitClimbLimit(Item* unit);
int32_t& UnitClimbLimitFlag(Item* unit);
int16_t& UnitPendingIsoY(Item* unit);
int16_t& UnitPendingIsoHeight(Item* unit);
uint8_t UnitAimFacing(const Item* unit);      // a vehicle's turret facing
int32_t UnitDisguiseColor(const Item* unit);  // 5 none
int32_t UnitSubtype(const Item* unit);        // vehicle, creature or copter type
int32_t CopterFlightState(const Item* copter);
uint32_t CopterCarriedUid(const Item* copter);
int16_t CopterMinGroundHeight(const Item* copter);
int16_t CopterShadowOffset(const Item* copter);
// The player copter that carries the item, or null.
Item* PlayerCopterCarrying(const Item* item);
// Animation speed percent of a trooper: its TroopStats column, raised half
// again while it runs fast.
int32_t TrooperAnimSpeed(const Item* trooper);
// The depth of the copter's two extra display records.
void CopterSetExtraDepths(Item* copter, int32_t depth);
// Places a copter's display part at its attach point.
void CopterAttachPoint(Item* copter, DisplayElement* part, int index);

// Query filters of the pointer's targets and of the winch.
int CopterTargetFilter(Item* shooter, Item* weapon, Item* candidate, int32_t maxRange,
                       int32_t minRange, int air);
int CopterCanPickUp(Item* copter, Item* item);

// Seam only: sets the fields kept for an item until the unit records exist,
// and forgets them all.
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
int VehicleIsWatercraft(Item* vehicle);
// 1 when either army is 4 (none) or the two are allied.
int SidesNotHostile(int a, int b);
void VehicleMarkFootprint(Item* vehicle);
void VehicleClearFootprint(Item* vehicle);
// 1 when a footprint was stamped.
int CopterMarkFootprint(Item* copter);
void CopterClearFootprint(Item* copter);
int CreatureMarkFootprint(Item* creature);
void CreatureClearFootprint(Item* creature);
int WinchableMovementCost(Item* winchable);
// The camera target point for a followed copter.
void CopterCameraLead(Item* copter, uint32_t* point);
