#include "shell/army.h"

int GetMpFlags() { return 0; }
