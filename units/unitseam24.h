#pragma once
// (Seam: the trooper types replace this.) What the vehicles ask of trooper
// types not built yet.

// Types 13 to 19 except 15.
int TrooperTypeIsAlien(int type);
