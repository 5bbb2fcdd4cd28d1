// A map's SCEN chunk from untrusted bytes: the blocks read stay within the
// data, and every unit read has a terminated name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "missions/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int blocks = ReadScenarioChunk(data, size);
  for (int slot = 0; slot < blocks; ++slot) {
    const ScenarioBlock* block = ScenarioBlockAt(slot);
    if (!block) continue;
    for (const ScenarioArmyList& army : block->armies)
      for (const ScenarioUnit& unit : army.units)
        if (!std::memchr(unit.name, 0, sizeof unit.name)) std::abort();
  }
  FreeScenario();
  return 0;
}
