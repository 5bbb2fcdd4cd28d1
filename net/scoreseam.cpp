#include "net/scoreseam.h"

#include <string>

#include "shell/seamcalls.h"

void ClearNetLoadReport() {}
void ClearPlayerGameCounters() {}
