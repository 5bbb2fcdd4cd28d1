#pragma once
// Vehicle definitions. (Seam: the units work builds the vehicle table.)
#include <cstdint>

// Keyword handler of the vehicle keywords; accepts every line for now.
int DefVehicleParse(int32_t id, char* line);
void SortVehicleDefs();
