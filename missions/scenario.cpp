#include "missions/scenario.h"

void FreeMissionLists() {}
int ParseMapLine(int32_t, char*) { return 0; }
int ParseRuleMapLine(int32_t, char*) { return 0; }
int ReadScenarioChunk(const uint8_t*, size_t) { return 0; }
