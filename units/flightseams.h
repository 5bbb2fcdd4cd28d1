#pragma once
// (Seam: the unit records replace these.) What the flight step reads and
// writes of the unit kinds beyond the Item header: each kind's FlyerPart and
// the few kind fields flight needs. Until the records exist the values live
// beside the items.
#include <cstdint>

struct Item;
struct FlyerPart;

// The FlyerPart of a copter, creature, balloon, puck or air mine; null for
// every other kind.
FlyerPart* UnitFlyerPart(Item* unit);

// Copter fields: the winch (0 retracted, 1 extending, 2 extended,
// 3 retracting, 4 carrying), the hook's altitude, the altitude offset added to
// flight heights, and the carried uid's setter (the getter is in unitseams).
int32_t CopterWinchState(const Item* copter);
int16_t CopterHookAltitude(const Item* copter);
int16_t CopterAltitudeOffset(const Item* copter);
void CopterSetCarriedUid(Item* copter, uint32_t uid);

// Balloon fields: the item hanging below it and the clearance its load needs.
uint32_t BalloonCarriedUid(const Item* balloon);
int32_t BalloonCarryClearance(const Item* balloon);

// Creature fields and hooks: the end of the current meal (the creature flies
// low until then), the points of its footprint for its type and facing placed
// at a position (at most capacity; the count is returned), and its answer to
// a feeler probe that found nothing.
uint32_t CreatureFeedingUntil(const Item* creature);
int CreatureContactPoints(const Item* creature, uint32_t position, uint32_t* points, int capacity);
void CreaturePickResponse(Item* creature);

// Seam only: setters for tests, and forgetting everything.
void FlightSeamSetCopter(const Item* copter, int32_t winchState, int16_t hookAltitude,
                         int16_t altitudeOffset);
void FlightSeamSetBalloon(const Item* balloon, uint32_t carriedUid, int32_t carryClearance);
void FlightSeamSetCreature(const Item* creature, uint32_t feedingUntil);
// Creature probe answers made since the last reset.
int FlightSeamPickResponses();
void FlightSeamReset();
