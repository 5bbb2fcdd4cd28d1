#include "units/unitseams.h"

#include "shell/gameinfo.h"
#include "world/mapseams.h"

void SelectionFree() {}
void FreeExplosionAnims() {}
void FreeMissileAnim() {}
void CreatureFreeAnims() {}
void VehicleTypesFree() {}
void FreeTrooperAnimations() {}
void GoodieFree() {}
void UndeployArmyUnits(int) {}
void CopterAssignToPlayer(Item*) {}

int WeaponTypeAvailable(int weaponType) { return weaponType >= 0 && weaponType < 121; }

Item* WeaponCreate(const char* name, int army, int templateIndex, uint32_t position, uint32_t flags, int count,
                   int) {
  Item* item = MakeObject(name, army, 0, position, flags, 1, 0);
  item->Type = 5;
  SeamObjectCall& call = SeamObjectsMade().back();
  call.objectId = 0;
  call.templateIndex = templateIndex;
  call.count = count;
  return item;
}

int IsLandmine(Item*) { return 0; }
void BuildPowerupTable(uint32_t) {}
void FreePowerupTable() {}
int VehicleIsWatercraft(Item*) { return 0; }

int SidesNotHostile(int a, int b) {
  if (a == 4 || b == 4) return 1;
  if (a < 0 || a > 3 || b < 0 || b > 3) return 0;
  return GameInfo.Alliance[a][b];
}

void VehicleMarkFootprint(Item*) {}
void VehicleClearFootprint(Item*) {}
int CopterMarkFootprint(Item*) { return 0; }
void CopterClearFootprint(Item*) {}
int CreatureMarkFootprint(Item*) { return 0; }
void CreatureClearFootprint(Item*) {}
int WinchableMovementCost(Item*) { return 0; }

void CopterCameraLead(Item* copter, uint32_t* point) { *point = PackPoint(copter->X, copter->Y); }
