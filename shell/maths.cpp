#include "shell/maths.h"

void InitTrigTables() {}
