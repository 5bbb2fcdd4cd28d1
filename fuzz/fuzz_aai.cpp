// Unit and weapon definition lines through the definition parser with the
// program's own handlers, then the table builders; or, when the first byte
// is 0, a mission's vehicle.fix over a small map.
#include "testkit/maps.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/msgbox.h"
#include "shell/defparse.h"
#include "units/VehParse.h"
#include "units/unitdefs.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] == 0) {
    static const bool made = MapCreateBlank(32, 32) != 0;
    if (made) LoadVehicleFixBytes(data + 1, size - 1);
    plat::MsgBoxReset();
    return 0;
  }
  std::vector<uint8_t> copy(data + 1, data + size);
  FILE* stream = fmemopen(copy.data(), copy.size(), "r");
  if (stream) DefParseStream(stream);
  SortDefinitionTables();
  BuildWeaponInfo();
  BuildTroopStats();
  FreeAaiTables();
  return 0;
}
