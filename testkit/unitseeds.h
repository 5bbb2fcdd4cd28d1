#pragma once
// Seed inputs of the unit fuzz targets: "aai" (a selector byte, then
// definition text, or vehicle.fix bytes when the byte is 0) and
// "unitsection" (the item's army and type bytes, then a saved unit block
// and its followers). Names of seeds that readers must refuse begin with
// "bad-".
#include <string_view>
#include <vector>

#include "testkit/corpus.h"

namespace testkit {

std::vector<Seed> UnitFuzzSeeds(std::string_view target);

// A saved unit block (1312 bytes) that loads: no disguise, no formation
// slot, everything else zero.
std::vector<uint8_t> CleanUnitBlock();

}  // namespace testkit
