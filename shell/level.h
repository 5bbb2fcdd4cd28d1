#pragma once
// Level load and teardown. (Seam: the level work replaces these.)
#include <cstdint>

void LoadLevel(int activated);
// Releases the level, then completes the pending mode switch.
void FreeLevel();
// Keyword handler of the game constants; accepts every line for now.
int DefGameParse(int32_t id, char* line);
