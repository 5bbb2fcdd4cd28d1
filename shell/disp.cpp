#include "shell/disp.h"

void DispRedrawAll() {}
