/*
 * One range test on the type number; VehicleBoard uses it to refuse passengers.
 */
#include "units/unitseam24.h"

int TrooperTypeIsAlien(int type) { return type >= 13 && type <= 19 && type != 15; }
