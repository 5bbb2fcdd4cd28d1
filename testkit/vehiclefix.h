#pragma once
// Writer for a mission's vehicle.fix: a count, then one word per cell
// (tile in bits 0..15, heading in bits 16..23).
#include <cstdint>
#include <vector>

namespace testkit {

struct FixedCell {
  uint16_t tile;
  uint8_t heading;
};

// countField >= 0 is written instead of the number of cells.
std::vector<uint8_t> WriteVehicleFix(const std::vector<FixedCell>& cells, int64_t countField = -1);

}  // namespace testkit
