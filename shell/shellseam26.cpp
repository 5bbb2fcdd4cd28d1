#include "shell/shellseam26.h"

void ProfileResetCounters() {}
