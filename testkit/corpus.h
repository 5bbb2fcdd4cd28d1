#pragma once
// Seed inputs of the fuzz targets, made with the fixture writers; the
// names of seeds that readers must refuse begin with "bad-".
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

using Seed = std::pair<std::string, std::vector<uint8_t>>;

// target: "bmp", "archive", "deffile", "ani" or "wav". Seeds include files
// of the sizes real data files have.
std::vector<Seed> FuzzSeeds(std::string_view target);

}  // namespace testkit
