#pragma once
// The aiming marker of the controlled trooper or vehicle: a dot at the
// weapon's reach, a dotted line for the sniper rifle, and for lobbed weapons
// a marker sweeping between the minimum range and the reach.
#include <cstdint>

constexpr int kAimSpriteCount = 4;
constexpr int kAimSpriteFolder = 19;
constexpr int kAimSpriteSet = 520;

struct AimingMarkerState {
  int32_t lobbedActive;
  int32_t distance;
  int32_t direction;  // +1 out, -1 in
  uint32_t lastStep;
  int32_t dotShown;
  int32_t lineShown;
  int32_t marksDrawn;  // marks placed by the last AimingDraw
};
extern AimingMarkerState AimingMarker;

void AimingLoadSprites();
void AimingFreeSprites();
void AimingDraw();
void AimingUpdateMode();
// The lobbed marker's point (altitude -10000: the ground); 0 when it is not
// active. Ends the marker.
int GetAimPoint(int32_t* x, int32_t* y, int32_t* altitude);
void AimingHide();
// The marker back to its start and the sprites forgotten (level teardown).
void AimingReset();
