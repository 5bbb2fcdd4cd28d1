#pragma once
// What the level load, the running frame and saved games call of the units
// and combat modules. (Seam: the units work replaces these; each records its
// call and does the least its callers rely on.)
struct Item;
struct SaveStream;

// The selection and groups, the target search, the aiming marker and the
// carry-over files are built; their callers find them here.
#include "units/aiming.h"
#include "units/carryover.h"
#include "units/selection.h"
#include "units/target.h"

// Target search: the per-frame budget.
void TargetSearchBudgetReset();
// The controlled trooper's guard time against double clicks.
void TrooperClearDoubleClickGuard();

// Level sprites and animations.
void LoadMissileAnim();
void LoadExplosionAnims();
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
