#include "units/TrpParse.h"

int ParseTroopLine(int32_t, char*) { return 0; }
void SortTroopTable() {}
