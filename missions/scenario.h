#pragma once
// Mission lists. (Seam: the missions work replaces these.)
void FreeMissionLists();
#include <cstddef>
#include <cstdint>
// Reads the scenario blocks of a map's "SCEN" chunk (copying what it keeps);
// the number of blocks, 0 for a malformed block.
int ReadScenarioChunk(const uint8_t* data, size_t size);
