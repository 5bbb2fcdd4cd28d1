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
void WinchableTypesFree() { SeamCalled("WinchableTypesFree"); }
void FreeGoodieAnims() { SeamCalled("FreeGoodieAnims"); }
void BalloonFreeAnims() { SeamCalled("BalloonFreeAnims"); }
void FreePuckAnims() { SeamCalled("FreePuckAnims"); }
void AirmineFreeAnims() { SeamCalled("AirmineFreeAnims"); }
int BalloonSaveGlobals(SaveStream*) { return 1; }
int BalloonLoadGlobals(SaveStream*) { return 1; }


