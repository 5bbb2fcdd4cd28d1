#pragma once
// Vehicles made by the vehicle module itself on the flat test map: the
// type's body animation comes from a scratch data root and its definition
// row from the test.
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/anim.h"
#include "shell/fileio.h"
#include "testkit/ani.h"
#include "testkit/datadir.h"
#include "tests/units/vehicle_fixture.h"
#include "units/VehParse.h"
#include "units/flyerkind.h"

class RealVehicleTest : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    plat::Init(plat::Backend::Test);
    FileioReset();
    VehParseReset();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    for (auto [v, uid] : made_)
      if (ItemFromUid(uid) == v) VehicleFree(v, 1);
    made_.clear();
    FreeKindRecords();
    VehParseReset();
    FreeAnimFrames();
    FileioReset();
    VehicleTest::TearDown();
  }

  // The type's definition row and a body (and turret) of the given size.
  void DefineType(int type, VehicleDef def, int length = 40, int width = 24, bool turret = true) {
    def.type = type;
    DefRowAppend(VehicleDefs, def, 50);
    SortVehicleDefs();
    root.Put(std::string("data/ani/") + VehicleTypes[type].bodyAni,
             testkit::WriteAni(testkit::VehicleAni(length, width, 12)));
    if (turret && VehicleTypes[type].turretAni)
      root.Put(std::string("data/ani/") + VehicleTypes[type].turretAni,
               testkit::WriteAni(testkit::VehicleAni(20, 6, 12)));
  }
  // A jeep row: 4 seats, speed 80 (reverse 40), acceleration 100, turn
  // delay 50, health 100, crush 30, armour 2.
  static VehicleDef Jeep() { return VehicleDef{0, 4, 80, -40, 100, 50, 100, 30, 2}; }

  Vehicle* Create(int type, int x, int y, int army = 0, int facing = 0, uint32_t flags = 0) {
    Item* item = VehicleCreate(type, nullptr, x, y, army, army, flags, 0, 0, facing, kGroundAltitude);
    if (item) made_.push_back({item, item->Uid});
    return AsVehicle(item);
  }
  static int MoveAt(int x, int y) { return MapState.Layers.Move[PosToTileIndex(PackPoint(x, y))]; }

  testkit::ScratchDataDir root;
  std::vector<std::pair<Item*, uint32_t>> made_;
};
