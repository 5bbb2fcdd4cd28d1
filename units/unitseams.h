#pragma once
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
