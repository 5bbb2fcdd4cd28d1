#include "shell/sprite.h"

void FreeAllSprites() {}
