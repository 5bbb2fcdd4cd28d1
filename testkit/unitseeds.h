#pragma once
// Seed inputs of the unit fuzz targets: "aai" (a selector byte, then
// definition text, or vehicle.fix bytes when the byte is 0) and
// "unitsection" (the item's army and type bytes, then a saved unit block
// and its followers), "creaturesection" (the army byte, then a saved
// creature block), "creaturemsg" (the army byte, then a kind-40 army
// message), "selection" (the saved selection section, then the group
// leaders) and "carryover" (a carry-over file). Names of seeds that readers
// must refuse begin with
// "bad-".
#include <string_view>
#include <vector>

#include "testkit/corpus.h"

namespace testkit {

std::vector<Seed> UnitFuzzSeeds(std::string_view target);

// A saved unit block (1312 bytes) that loads: no disguise, no formation
// slot, everything else zero.
std::vector<uint8_t> CleanUnitBlock();

// A saved creature block (1588 bytes, offsets 208..1795) of the type that
// loads: a clean unit block, the type, standing.
std::vector<uint8_t> CleanCreatureBlock(int type);

}  // namespace testkit
