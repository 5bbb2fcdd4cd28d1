#include "units/VehParse.h"

int DefVehicleParse(int32_t, char*) { return 0; }
void SortVehicleDefs() {}
