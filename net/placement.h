#pragma once
// The plastic value of units: every unit kind a side can field, its cost and
// the option bit that allows it in a network game.
#include <cstdint>

struct Item;

enum PlaceKind : int32_t { kPlaceTrooper = 0, kPlaceVehicle = 1, kPlaceBuilding = 2 };

struct PlaceUnitType {
  int32_t isTrooper;
  int32_t isVehicle;
  int32_t typeCode;     // troopers: the weapon type carried; vehicles: the vehicle type; buildings: a number
  int32_t trooperType;  // troopers only
  char name[20];
  int32_t plastic;
  uint32_t optionBit;  // rows 0..21 in options3, rows 22..32 in options1
};

constexpr int kPlaceUnitTypes = 33;
extern const PlaceUnitType PlaceUnitTypes[kPlaceUnitTypes];

// Whether the multiplayer options allow a row of the table.
bool PlaceRowAllowed(int row, uint32_t options1, uint32_t options3);
// Plastic value of a live unit (trooper on foot by his weapon, the hero 500,
// vehicle by type); 0 for anything else.
int PlacementValue(const Item* item);

// Keyword handler of the "place" lines of per-side place files. Placing
// armies from them is not reachable in network games (the host never holds
// a game frozen for it), so the lines are accepted and ignored.
int DefPlaceParse(int32_t id, char* line);
