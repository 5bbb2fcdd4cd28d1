#include "shell/level.h"

#include "shell/gameproc.h"

void LoadLevel(int) {}
void FreeLevel() { CompleteModeSwitch(); }
