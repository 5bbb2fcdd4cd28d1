/*
 * Both calls do nothing and keep no state.
 */
#include "net/scoreseam.h"

void ClearNetLoadReport() {}
void ClearPlayerGameCounters() {}
