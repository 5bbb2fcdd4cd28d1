#pragma once
// Gameplay options the weapon code reads. (Seam: the options work
// replaces this.)

// The fast-reload gameplay toggle.
int FastReloadOption();
void SetFastReloadOption(int on);
