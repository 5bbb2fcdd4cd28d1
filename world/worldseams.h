#pragma once
#include <cstdint>

// World model. (Seam: the world-model work replaces these.)
void SetConcealment(int on);

// The map state's camera centre as a packed point. (Seam: (16, 16), as
// after a map load, until the map module holds it.)
uint32_t CameraCentrePoint();
// Position of the live item with this uid as a packed point; false when no
// item has it. (Seam over the item index: the items tests place.)
bool ItemPositionFromUid(uint32_t uid, uint32_t* point);

// Test hooks until the map and the item index exist.
void SeamSetCameraCentre(int x, int y);
void SeamPlaceItem(uint32_t uid, int x, int y);
void SeamRemoveItem(uint32_t uid);
void ResetWorldSeams();
