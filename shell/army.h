#pragma once
// Army tables and per-army helpers. (Seam: the army-table work replaces
// these.)
// The multiplayer option flags (options1).
int GetMpFlags();
