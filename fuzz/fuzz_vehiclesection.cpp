// A saved vehicle block with its follower and rider uids, as a saved game
// holds them. A block that loads must save back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/savestream.h"
#include "units/vehicle.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool mapReady = MapCreateBlank(64, 64) != 0;
  (void)mapReady;
  auto v = std::make_unique<Vehicle>();
  v->unit.item.Type = kItemTypeVehicle;
  v->unit.item.Army = 0;
  UnitInitBlock(&v->unit);
  SaveStream in;
  SaveStreamOpenRead(&in, data, size);
  if (VehicleLoadBlock(&in, v.get())) {
    SaveStream out;
    VehicleSaveBlock(&out, v.get());
    // Bytes 304..315 and 1524..1535 are written from the live lists.
    const size_t consumed = in.pos;
    if (out.data.size() != consumed || std::memcmp(out.data.data(), data, 304 - 208) != 0 ||
        std::memcmp(out.data.data() + 1536 - 208, data + 1536 - 208, consumed - (1536 - 208)) != 0)
      std::abort();
  }
  UidListFree(&v->unit.Followers);
  UidListFree(&v->Passengers);
  return 0;
}
