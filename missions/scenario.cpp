#include "missions/scenario.h"

void FreeMissionLists() {}
