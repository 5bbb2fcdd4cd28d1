#pragma once
// Army placement. (Seam: the multiplayer work decides on place files.)
#include <cstdint>

// Keyword handler of the "place" lines of place files; accepts every line.
int DefPlaceParse(int32_t id, char* line);
