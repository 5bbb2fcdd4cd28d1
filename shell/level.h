#pragma once
// Level load and teardown. (Seam: the level work replaces these.)
void LoadLevel(int activated);
// Releases the level, then completes the pending mode switch.
void FreeLevel();
