// A saved vehicle as a saved game holds it. The first byte picks the item
// header (army in bits 0..2, bit 3: saved off the map); the rest is the
// vehicle's section (block, follower and rider uids). A block that loads
// must save back to the same bytes; a vehicle the load hook re-creates
// then runs a few frames of its own update with what it was loaded with.
#include "testkit/maps.h"
#include "testkit/resets.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "shell/army.h"
#include "shell/disp.h"
#include "shell/gameinfo.h"
#include "shell/maths.h"
#include "shell/savestream.h"
#include "testkit/ani.h"
#include "testkit/typeloads.h"
#include "units/VehParse.h"
#include "units/vehicle.h"
#include "world/grid.h"
#include "world/map.h"
#include "testkit/objects.h"
#include "world/occupancy.h"

namespace {

void Setup() {
  plat::Init(plat::Backend::Test);
  InitTrigTables();
  ArmyReset();
  CreateArmyForces();
  MapCreateBlank(64, 64);
  WorldGridInit(&MapWorldGrid, 1024, 1024);
  DisplayGridInit(&MapDisplayGrid, 1024, 1024);
  const std::vector<uint8_t> body = testkit::WriteAni(testkit::VehicleAni(40, 24, 12));
  const std::vector<uint8_t> turret = testkit::WriteAni(testkit::VehicleAni(20, 6, 12));
  for (int type = 0; type < kVehicleTypeCount; ++type) {
    DefRowAppend(VehicleDefs, VehicleDef{type, 4, 80, -40, 100, 50, 100, 30, 2}, 50);
    testkit::LoadVehicleTypeAnims(type, body, turret);
  }
  SortVehicleDefs();
}

// The block alone: what loads saves back to the same bytes.
void BlockRoundTrip(const uint8_t* data, size_t size) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  BlockRoundTrip(data + 1, size - 1);

  ItemIndexReset();
  testkit::ResetObjects();
  Item header{};
  header.Type = kItemTypeVehicle;
  header.Uid = 1000;
  header.Army = static_cast<int8_t>(data[0] & 7);
  header.Flags = (data[0] & 8) ? 0 : kItemMap;
  header.X = header.Y = 400;
  header.Health = header.FullHealth = 100;
  SaveStream in;
  SaveStreamOpenRead(&in, data + 1, size - 1);
  if (Item* v = VehicleLoad(&in, &header)) {
    SaveStream out;
    if (!VehicleSave(&out, v)) std::abort();
    for (int frame = 0; frame < 3; ++frame) {
      GameInfo.GameClockMs += 66;
      GameInfo.FrameStepMs = 66;
      GameInfo.FrameSeconds = 0.066f;
      VehicleUpdate(v);
    }
    // As the item dispatch frees an item: its footprint first.
    RemoveItemFootprint(v);
    VehicleFree(v, 1);
  }
  for (int a = 0; a < 4; ++a) ArmyForces[a]->count = 0;
  return 0;
}
