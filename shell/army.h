#pragma once
// Army tables and per-army helpers. (Seam: the army-table work replaces
// these.)
// The multiplayer option flags (options1).
int GetMpFlags();
// Army slot (0..3) of the player on this machine.
extern int LocalArmy;
