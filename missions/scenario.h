#pragma once
// Scenario armies and the multiplayer map list. (Seam: the missions work
// replaces these.)
#include <cstddef>
#include <cstdint>

#include "missions/missionlist.h"

// Keyword handler of the "rulemap" lines of the multiplayer map list;
// accepts every line for now.
int ParseRuleMapLine(int32_t id, char* line);
// Reads the scenario blocks of a map's "SCEN" chunk (copying what it keeps);
// the number of blocks, 0 for a malformed block.
int ReadScenarioChunk(const uint8_t* data, size_t size);
// Creates the units of the current scenario's armies; 0 when none was read.
int SpawnScenarioArmies();
// Frees the scenario blocks and the mission list (level teardown).
void FreeScenario();
