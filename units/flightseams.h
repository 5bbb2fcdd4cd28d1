#pragma once
// (Seam: the unit records replace these.) What the flight step reads and
// writes of the unit kinds beyond the Item header: each kind's FlyerPart and
// the few kind fields flight needs. Until the records exist the values live
// beside the items.
#include <cstdint>

struct Item;
struct FlyerPart;

// The FlyerPart of a copter, creature, balloon, puck or air mine; null for
// every other kind. (Only the copter's is kept here.)
FlyerPart* UnitFlyerPart(Item* unit);

// Copter fields: the winch (0 retracted, 1 extending, 2 extended,
// 3 retracting, 4 carrying), the hook's altitude, the altitude offset added to
// flight heights, and the carried uid's setter (the getter is in unitseams).
int32_t CopterWinchState(const Item* copter);
int16_t CopterHookAltitude(const Item* copter);
int16_t CopterAltitudeOffset(const Item* copter);
void CopterSetCarriedUid(Item* copter, uint32_t uid);


// Seam only: setters for tests, and forgetting everything.
void FlightSeamSetCopter(const Item* copter, int32_t winchState, int16_t hookAltitude,
                         int16_t altitudeOffset);
void FlightSeamReset();
