#include "missions/scenario.h"

void FreeMissionLists() {}

int ReadScenarioChunk(const uint8_t*, size_t) { return 0; }
