#pragma once
// What the level load, the running frame and saved games call of the units
// and combat modules. (Seam: the units work replaces these; each records its
// call and does the least its callers rely on.)
struct Item;
struct SaveStream;

// The selection and groups, the target search, the aiming marker, the
// carry-over files and the weapon modules are built; their callers find
// them here.
#include "units/aiming.h"
#include "units/air.h"
#include "units/carryover.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/selection.h"
#include "units/target.h"

// Target search: the per-frame budget.
void TargetSearchBudgetReset();
// The controlled trooper's guard time against double clicks.
void TrooperClearDoubleClickGuard();


