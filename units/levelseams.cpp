/*
 * Both functions are empty, so calling them changes no state.
 */
#include "units/levelseams.h"

#include "shell/army.h"
#include "shell/seamcalls.h"
#include "units/unitseams.h"
#include "world/item.h"


void TargetSearchBudgetReset() {}
void TrooperClearDoubleClickGuard() {}



