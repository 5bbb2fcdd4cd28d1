/*
 * Writes the count, then packs each cell into one word: tile 500 with heading 64 becomes
 * 0x004001F4.
 */
#include "testkit/vehiclefix.h"

#include "testkit/bytes.h"

namespace testkit {

std::vector<uint8_t> WriteVehicleFix(const std::vector<FixedCell>& cells, int64_t countField) {
  Bytes b;
  b.U32(countField >= 0 ? static_cast<uint32_t>(countField) : static_cast<uint32_t>(cells.size()));
  for (const FixedCell& c : cells) b.U32(c.tile | static_cast<uint32_t>(c.heading) << 16);
  return b.data;
}

}  // namespace testkit
