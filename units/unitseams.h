#pragma once
#include <cstdint>
// Units and combat. (Seam: the units work replaces these.)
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
// Makes the copter its army's player copter.
void CopterAssignToPlayer(Item* copter);

// Weapons, power-ups and unit kinds as the map, occupancy and path finding
// call them.
struct Item;
int WeaponTypeAvailable(int weaponType);
Item* WeaponCreate(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags, int count,
                   int force);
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
