#pragma once
// Unit type animations loaded through the game's own type loaders: the
// bytes are written as the file the type reads, under "data/ani" of a
// scratch folder that is the data root while the loader runs (the working
// folder and base path are put back after).
#include <cstdint>
#include <vector>

namespace testkit {

// The insect type's definition must be in place (its file name comes from
// it) and its animations not loaded yet. 1 when the body loaded.
int LoadCreatureTypeAnims(int type, const std::vector<uint8_t>& body);
// The vehicle type's animations must not be loaded yet; an empty turret
// leaves the turret file out.
int LoadVehicleTypeAnims(int type, const std::vector<uint8_t>& body, const std::vector<uint8_t>& turret);
// Frees the winchable types first, then loads the type's body.
int LoadWinchableTypeAnims(int type, const std::vector<uint8_t>& body);

}  // namespace testkit
