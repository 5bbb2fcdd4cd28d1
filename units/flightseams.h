#pragma once
// The flight step's access to the flying records: each kind's FlyerPart.
#include <cstdint>

struct Item;
struct FlyerPart;

// The FlyerPart of a copter, creature, balloon, puck or air mine; null for
// every other kind.
FlyerPart* UnitFlyerPart(Item* unit);

// Kept for the fixtures that reset every module.
void FlightSeamReset();
