#include "world/worldseams.h"

void SetConcealment(int) {}
