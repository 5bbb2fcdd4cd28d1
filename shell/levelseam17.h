#pragma once
// Level constants the object definitions read. (Seam: the level work owns
// the game constants and replaces this.)
#include <cstdint>

// Set while the level's elevation factor is 0: object heights and
// elevations are halved.
extern int32_t FlatMap;
