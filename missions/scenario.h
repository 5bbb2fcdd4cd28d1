#pragma once
// Mission lists. (Seam: the missions work replaces these.)
#include <cstdint>

void FreeMissionLists();
// Keyword handlers of the "map" and "rulemap" lines of the mission lists;
// accept every line for now.
int ParseMapLine(int32_t id, char* line);
int ParseRuleMapLine(int32_t id, char* line);
