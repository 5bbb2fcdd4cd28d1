#include "shell/army.h"

int LocalArmy = 0;

int GetMpFlags() { return 0; }
