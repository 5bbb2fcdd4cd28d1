#include "shell/winmain.h"

int SkyvaneMain(int, char**) { return 0; }
