#include "units/levelseams.h"

#include "shell/army.h"
#include "shell/seamcalls.h"
#include "units/unitseams.h"
#include "world/item.h"


void TargetSearchBudgetReset() {}
void TrooperClearDoubleClickGuard() {}

void WinchableTypesFree() { SeamCalled("WinchableTypesFree"); }
void BalloonFreeAnims() { SeamCalled("BalloonFreeAnims"); }
void FreePuckAnims() { SeamCalled("FreePuckAnims"); }
void AirmineFreeAnims() { SeamCalled("AirmineFreeAnims"); }
int BalloonSaveGlobals(SaveStream*) { return 1; }
int BalloonLoadGlobals(SaveStream*) { return 1; }


