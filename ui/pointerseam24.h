#pragma once
// The pointer's command mode and the item under it, which the dashboard
// keeps. (Seam: the HUD work replaces these.)
#include <cstdint>

// Set by the dashboard's command buttons (0 none); the direct controls read
// modes 2, 3 and 6.
extern int32_t PointerMode;
// The uid of the item under the pointer, 0 none.
extern uint32_t PointerItemUid;
