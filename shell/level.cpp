#include "shell/level.h"

#include "shell/gameproc.h"

void LoadLevel(int) {}
void FreeLevel() { CompleteModeSwitch(); }
int DefGameParse(int32_t, char*) { return 0; }
