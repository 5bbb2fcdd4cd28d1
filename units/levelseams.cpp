#include "units/levelseams.h"

#include "shell/army.h"
#include "shell/seamcalls.h"
#include "units/unitseams.h"
#include "world/item.h"


void TargetSearchBudgetReset() {}
void TrooperClearDoubleClickGuard() {}

void LoadMissileAnim() { SeamCalled("LoadMissileAnim"); }
void LoadExplosionAnims() { SeamCalled("LoadExplosionAnims"); }
void AirLoadSprites() { SeamCalled("AirLoadSprites"); }
void AirFreeSprites() { SeamCalled("AirFreeSprites"); }
void AirSupportDraw() {}
int AirSave(SaveStream*) { return 1; }
int AirLoad(SaveStream*) { return 1; }
void CopterFrameHook() { SeamCalled("CopterFrameHook"); }
void CopterFreeAnims() { SeamCalled("CopterFreeAnims"); }
void WinchableTypesFree() { SeamCalled("WinchableTypesFree"); }
void FreeGoodieAnims() { SeamCalled("FreeGoodieAnims"); }
void BalloonFreeAnims() { SeamCalled("BalloonFreeAnims"); }
void FreePuckAnims() { SeamCalled("FreePuckAnims"); }
void AirmineFreeAnims() { SeamCalled("AirmineFreeAnims"); }
int BalloonSaveGlobals(SaveStream*) { return 1; }
int BalloonLoadGlobals(SaveStream*) { return 1; }

// The army's first player copter in its unit list.
Item* GetArmyCopter(int army) {
  if (army < 0 || army > 3 || !ArmyForces[army]) return nullptr;
  const UidList* list = ArmyForces[army];
  for (int i = 0; i < list->count; ++i)
    if (Item* item = ItemFromUid(list->array[i]); IsPlayerCopter(item)) return item;
  return nullptr;
}

