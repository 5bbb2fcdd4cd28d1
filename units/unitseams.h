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
// The uid of the item a copter carries on its winch, 0 for none.
uint32_t CopterCarriedUid(const Item* copter);
// Seam only: what CopterCarriedUid answers for a copter (tests), and
// forgetting it.
void SetCopterCarriedUid(const Item* copter, uint32_t uid);
void UnitSeamReset();
