#pragma once
// Mission lists. (Seam: the missions work replaces these.)
#include <cstddef>
#include <cstdint>

void FreeMissionLists();
// Keyword handlers of the "map" and "rulemap" lines of the mission lists;
// accept every line for now.
int ParseMapLine(int32_t id, char* line);
int ParseRuleMapLine(int32_t id, char* line);
// Reads the scenario blocks of a map's "SCEN" chunk (copying what it keeps);
// the number of blocks, 0 for a malformed block.
int ReadScenarioChunk(const uint8_t* data, size_t size);
