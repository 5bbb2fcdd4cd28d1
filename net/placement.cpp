#include "net/placement.h"

int DefPlaceParse(int32_t, char*) { return 0; }
