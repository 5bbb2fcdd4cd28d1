#include "units/unitseams.h"

void SelectionFree() {}
void FreeExplosionAnims() {}
void FreeMissileAnim() {}
void CreatureFreeAnims() {}
void VehicleTypesFree() {}
void FreeTrooperAnimations() {}
void GoodieFree() {}
void UndeployArmyUnits(int) {}
void CopterAssignToPlayer(Item*) {}
