/*
 * Answers a trooper touch query with 0, leaving the point unwritten.
 */
#include "units/trooperseam22.h"

int TrooperProbePoint(const Item*, uint32_t*) { return 0; }
