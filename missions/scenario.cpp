#include "missions/scenario.h"

#include "shell/seamcalls.h"

int ParseRuleMapLine(int32_t, char*) { return 0; }
int ReadScenarioChunk(const uint8_t*, size_t) { return 0; }
int SpawnScenarioArmies() {
  SeamCalled("SpawnScenarioArmies");
  return 0;
}
void FreeScenario() {
  SeamCalled("FreeScenario");
  FreeMissionLists();
}
