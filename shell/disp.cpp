#include "shell/disp.h"

DisplayGrid MapDisplayGrid;
int MapRedrawAll = 0;
