#pragma once
// Unit services of the mission scripts. (Seam: the unit work replaces
// these; no unit is ever created here.)
#include <cstdint>
#include <vector>

// The unit record's accessors, the cell test and the type loads live with
// the unit record, the unit seams and the vehicle types.
#include "units/VehParse.h"
#include "units/unit.h"
#include "units/unitseams.h"

struct Item;

// CreateTrooper and VehicleCreate stand in with the other kinds' routines.
#include "units/kindseams.h"

void TrooperSetZombie(Item* trooper);

// Seam only: the vehicles asked of VehicleCreate, as type and army.
struct VehicleRequest {
  int type;
  int army;
  int x;
  int y;
};

std::vector<VehicleRequest>& UnitSeam26Vehicles();
