#include "shell/anim.h"

void ResetAnimFrames() {}
void FreeAnimFrames() {}
