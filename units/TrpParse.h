#pragma once
// Trooper definitions. (Seam: the units work builds the trooper table.)
#include <cstdint>

// Keyword handler of the 26 trooper keywords; accepts every line for now.
int ParseTroopLine(int32_t id, char* line);
void SortTroopTable();
