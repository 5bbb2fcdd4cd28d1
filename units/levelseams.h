#pragma once
// What the level load, the running frame and saved games call of the units
// and combat modules. (Seam: the units work replaces these; each records its
// call and does the least its callers rely on.)
struct Item;
struct SaveStream;

// Unit selection and groups.
void SelectionClear();
void GroupLeadersClear();
int SaveSelection(SaveStream* stream);
int LoadSelection(SaveStream* stream);
int SaveGroupLeaders(SaveStream* stream);
int LoadGroupLeaders(SaveStream* stream);

// Target search: the per-frame budget and the direction-distance table.
void TargetSearchBudgetReset();
void BuildDirDistTable();
// The controlled trooper's guard time against double clicks.
void TrooperClearDoubleClickGuard();

// Level sprites and animations.
void LoadMissileAnim();
void LoadExplosionAnims();
void AimingLoadSprites();
void AimingFreeSprites();
void AimingDraw();
void AirLoadSprites();
void AirFreeSprites();
void AirSupportDraw();
int AirSave(SaveStream* stream);
int AirLoad(SaveStream* stream);
// The copter module's per-level set-up.
void CopterFrameHook();
void CopterFreeAnims();
void WinchableTypesFree();
void FreeGoodieAnims();
void BalloonFreeAnims();
void FreePuckAnims();
void AirmineFreeAnims();
// The path movers' state, saved by the balloon module.
int BalloonSaveGlobals(SaveStream* stream);
int BalloonLoadGlobals(SaveStream* stream);

// The army's player copter, or null.
Item* GetArmyCopter(int army);

// Carry-over files.
void CarryoverLoad();
void CarryoverSave();
