#pragma once
// Where an item is and how it is drawn over the ground: placing, altitude,
// the ground, vertical and iso steps of movement, the heights of the ground
// and of platforms, and concealment.
#include <cstdint>

struct Item;

// Altitude meaning "the ground height here".
constexpr int kGroundAltitude = -10000;
constexpr float kGravity = 440.0f;
// Previous position of an item taken off the map.
constexpr int kOffMapCoordinate = -1;

// Surface codes of ItemSurfaceState.
enum : int { kSurfaceGround = 1, kSurfaceWater = 2, kSurfaceAbove = 4, kSurfaceBelow = 8 };

// Heights.
int GroundHeightAtTile(uint16_t tile);
int ItemTopAltitude(const Item* item);
int SurfaceHeightAt(uint32_t position);
int StandHeightAt(const Item* item, uint32_t position);
int HighestSurfaceUnder(Item* item);
// Query filter: a platform top at or above the reference item (set by
// HighestSurfaceUnder).
int PlatformTopUnder(Item* item);
// The platform off the ground at the point nearest the altitude (one at or
// below it before one above); the skipped item never counts.
Item* PlatformAt(uint32_t position, int altitude, const Item* skipped = nullptr);
int ItemSurfaceState(const Item* item);
int CanStandAt(Item* item, uint32_t position, uint16_t tile);
uint32_t ItemCentre(const Item* item);

// Altitude and pictures.
void ItemSetAltitude(Item* item, int altitude);
void ItemSetElementHeights(Item* item);
void ItemSetElementFacings(Item* item);
void ItemSyncElements(Item* item);
void ItemSetPositionEx(Item* item, uint32_t position, int relink);
void ItemSetPosition(Item* item, uint32_t position);
void ItemPositionChanged(Item* item, int altitude, int force);
void ItemRemoveFromDisplay(Item* item);

// Movement.
int ItemStepTarget(Item* item, int heading, int headingOffset, int speed, int ignored, int extra,
                   uint32_t* out);
void ItemMoveStep(Item* item, int altitude, int ignored, int gravity, int heading);
int ItemVerticalStep(Item* item, int altitude, int gravity);
int ItemGroundStep(Item* item, uint32_t newPosition, int apply);
// The last iso correction of a move step of the player copter (for the
// camera).
extern int LastIsoCorrection;

// Concealment.
extern int ConcealmentOff;
void ItemConceal(Item* item, int force);
void ItemReveal(Item* item);
// With flag: the item and every image of it become visible (no longer
// concealed, shown); without: the item is concealed whatever the options.
void ItemShow(Item* item, int flag);
void SetConcealment(int on);

// Module state back to its start (level teardown).
void PositionReset();
