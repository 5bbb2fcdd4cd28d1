#include "units/levelseams.h"

#include "shell/seamcalls.h"

void SelectionClear() { SeamCalled("SelectionClear"); }
void GroupLeadersClear() { SeamCalled("GroupLeadersClear"); }
int SaveSelection(SaveStream*) { return 1; }
int LoadSelection(SaveStream*) { return 1; }
int SaveGroupLeaders(SaveStream*) { return 1; }
int LoadGroupLeaders(SaveStream*) { return 1; }

void TargetSearchBudgetReset() {}
void BuildDirDistTable() { SeamCalled("BuildDirDistTable"); }
void TrooperClearDoubleClickGuard() {}

void LoadMissileAnim() { SeamCalled("LoadMissileAnim"); }
void LoadExplosionAnims() { SeamCalled("LoadExplosionAnims"); }
void AimingLoadSprites() { SeamCalled("AimingLoadSprites"); }
void AimingFreeSprites() { SeamCalled("AimingFreeSprites"); }
void AimingDraw() {}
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

Item* GetArmyCopter(int) { return nullptr; }

void CarryoverLoad() { SeamCalled("CarryoverLoad"); }
void CarryoverSave() { SeamCalled("CarryoverSave"); }
