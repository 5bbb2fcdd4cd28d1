#pragma once
// Unit services of the mission scripts: the unit record's accessors, the
// cell test, the type loads and the vehicle constructor live with the unit
// record, the unit seams and the vehicle modules.
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/unitseams.h"
#include "units/vehicle.h"
