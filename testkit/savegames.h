#pragma once
// Saved games made by the game's own writer from a small state built in
// memory: the seeds of the saved-game fuzz target.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// The map every seed is saved on; the fuzz target loads one of this size.
constexpr int kSeedMapWidth = 16;
constexpr int kSeedMapHeight = 12;

// Builds the seed state on a blank map of the seed size and returns the
// saved games made from it; leaves the state as it made it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SaveGameSeeds();

}  // namespace testkit
