#pragma once
// Army tables and per-army helpers. (Seam: the army-table work replaces
// these.)
// The multiplayer option flags (options1).
int GetMpFlags();
// Non-zero in a network game on the session host; 0 in a single-player game
// and on a network client.
int IsNetHost();
// Army slot (0..3) of the player on this machine.
extern int LocalArmy;
