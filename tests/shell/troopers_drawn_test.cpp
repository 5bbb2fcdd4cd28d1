// The demo island's units as the map draws them: each army's in its own
// colours, and shadows only darken the ground.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/surface.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/directdraw.h"
#include "shell/level.h"
#include "testkit/resets.h"
#include "tests/shell/level_env.h"
#include "units/copter.h"
#include "units/VehParse.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/position.h"

namespace {

class DemoTroopers : public LevelEnv {
 protected:
  // Sets an earlier test left loaded would point into frames since freed.
  void SetUp() override {
    LevelEnv::SetUp();
    TrooperReset();
    VehicleTypesFree();
    CopterFreeAnims();
  }

  // The colours the trooper's picture leaves on a cleared back buffer.
  static std::set<uint8_t> DrawnColours(Item* trooper) { return DrawnOver(ItemElement(trooper), 0); }

  // The colours an element leaves on a back buffer filled with ground
  // (ground itself not counted).
  static std::set<uint8_t> DrawnOver(DisplayElement* e, uint8_t ground) {
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    const Rect view{e->imageRect.left - 8, e->imageRect.top - 8, e->imageRect.left + 792, e->imageRect.top + 592};
    MapState.ScreenRect = view;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
    for (int y = 0; bits && y < 64; ++y) std::memset(bits + y * pitch, ground, 64);
    plat::Unlock(BackBuffer);
    plat::Surface* was = SetDrawSurface(BackBuffer);
    LockSurface(BackBuffer);
    DisplayElementDraw(e, view);
    UnlockSurface();
    SetDrawSurface(was);
    std::set<uint8_t> out;
    EXPECT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
    for (int y = 0; bits && y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (bits[y * pitch + x] != ground) out.insert(bits[y * pitch + x]);
    plat::Unlock(BackBuffer);
    return out;
  }
};

// The soldier is drawn in the army colour slots, which each army's table
// turns into its own colours: the two armies' troopers differ, and a
// trooper's picture follows its table.
TEST_F(DemoTroopers, EachArmysTroopersWearItsColours) {
  LoadLevel(0);
  ASSERT_TRUE(MapLoaded());
  Item* troopers[2] = {};
  std::set<uint8_t> colours[2];
  for (int army = 0; army < 2; ++army) {
    troopers[army] = CreateTrooper("", 480, 400 + 40 * army, GetArmyColor(army), army, 0, 0, 0, 1, 0, kTrooperRifleman,
                                   1, 0, kGroundAltitude);
    ASSERT_NE(troopers[army], nullptr) << army;
    colours[army] = DrawnColours(troopers[army]);
  }
  EXPECT_GE(colours[0].size(), 3u);
  EXPECT_NE(colours[0], colours[1]);
  // Green's body colour given to tan's table: tan's body now looks green.
  uint8_t* tan = ArmyRemap[GetArmyColor(1)];
  const uint8_t kept = tan[6];
  tan[6] = ArmyRemap[GetArmyColor(0)][6];
  const std::set<uint8_t> repainted = DrawnColours(troopers[1]);
  tan[6] = kept;
  EXPECT_NE(repainted, colours[1]);
}

// Vehicles, their turrets and helicopters are drawn in the army colour
// slots too: the tan convoy is not drawn in green's colours.
TEST_F(DemoTroopers, EachArmysVehiclesAndHelicoptersWearItsColours) {
  LoadLevel(0);
  ASSERT_TRUE(MapLoaded());
  struct Kind {
    const char* name;
    int vehicleType;  // -1: a scout helicopter
  };
  for (const Kind& k : {Kind{"jeep", 0}, Kind{"convoy truck", 3}, Kind{"patrol boat", 4}, Kind{"helicopter", -1}}) {
    SCOPED_TRACE(k.name);
    std::set<uint8_t> colours[2], turrets[2];
    ASSERT_TRUE(k.vehicleType >= 0 ? VehicleTypeLoad(k.vehicleType) : CopterLoadType(kCopterScout));
    for (int army = 0; army < 2; ++army) {
      const int x = 300 + 120 * army, y = 640;
      Item* unit = k.vehicleType >= 0
                       ? VehicleCreate(k.vehicleType, "", x, y, GetArmyColor(army), army, 0, 0, 0, 0, 0)
                       : CopterItemOrNull(CopterCreate(kCopterScout, "", x, y, 40, GetArmyColor(army), army, 0, 0, 0, 0));
      ASSERT_NE(unit, nullptr) << army;
      colours[army] = DrawnColours(unit);
      if (k.vehicleType >= 0 && ItemElementCount(unit) > 1) turrets[army] = DrawnOver(ItemElement2(unit), 0);
    }
    EXPECT_GE(colours[0].size(), 1u);
    EXPECT_NE(colours[0], colours[1]);
    if (!turrets[0].empty()) EXPECT_NE(turrets[0], turrets[1]) << "the turret";
  }
}

// A helicopter's shadow on the ground below it is a darker patch of the
// ground, not a second helicopter.
TEST_F(DemoTroopers, AHelicoptersShadowOnlyDarkensTheGround) {
  LoadLevel(0);
  ASSERT_TRUE(MapLoaded());
  ASSERT_TRUE(CopterLoadType(kCopterScout));
  Item* copter = CopterItemOrNull(CopterCreate(kCopterScout, "", 400, 640, 40, GetArmyColor(0), 0, 0, 0, 0, 0));
  ASSERT_NE(copter, nullptr);
  DisplayElement* shadow = ItemElementAt(copter, 1);
  ASSERT_TRUE(DisplayElementIsShown(shadow));
  const uint8_t ground = 200;
  ASSERT_NE(ShadeTable[ground], ground);
  EXPECT_EQ(DrawnOver(shadow, ground), std::set<uint8_t>{ShadeTable[ground]});
}

// The island's palette holds the ramps the army tables are built from, so
// green's soldiers are green and tan's tan.
TEST_F(DemoTroopers, TheIslandsArmyTablesGiveGreenAndTan) {
  LoadLevel(0);
  ASSERT_TRUE(MapLoaded());
  ASSERT_NE(CurrentPalette, nullptr);
  auto colour = [](int army, int slot) { return CurrentPalette->entries[ArmyRemap[GetArmyColor(army)][slot]]; };
  for (int slot : {1, 2, 3, 6}) {
    const PaletteEntry green = colour(0, slot), tan = colour(1, slot);
    EXPECT_GT(green.green, green.red + 24) << slot;
    EXPECT_GT(green.green, green.blue + 24) << slot;
    EXPECT_GT(tan.red, tan.blue + 24) << slot;
    EXPECT_GT(tan.green, tan.blue + 16) << slot;
    EXPECT_GE(tan.red, tan.green) << slot;
  }
}

}  // namespace
