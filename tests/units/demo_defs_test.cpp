// The demo's definition files as mkdemo writes them: every file reads
// whole, and every type the game looks up has its row.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/harness.h"
#include "tests/units/units_fixture.h"
#include "units/CopParse.h"
#include "units/TrpParse.h"
#include "units/WeapParse.h"

namespace {

class DemoDefs : public DefsTest {
 protected:
  void SetUp() override {
    DefsTest::SetUp();
    demo = testkit::MakeTempDir("demodefs");
    ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + demo).c_str()), 0);
    plat::SetCurrentDir(demo);
    InitBasePath();
  }
  void TearDown() override {
    DefsTest::TearDown();
    std::filesystem::remove_all(demo);
  }
  std::string demo;
};

TEST_F(DemoDefs, EveryFileReadsWholeAndFillsItsTable) {
  ASSERT_EQ(ChangeToDataDir("aai"), 1);
  for (const char* name : {"Troop.aai", "Weapon.aai", "vehicle.aai", "copter.aai", "insect.aai"})
    EXPECT_EQ(DefParseInfoFile(name), 1) << name;
  LoadAaiFiles();

  for (int row = 1; row < kTroopStatsRows; ++row) {
    EXPECT_GT(TroopStats[row].health, 0) << row;
    EXPECT_GT(TroopStats[row].animSpeed, 0) << row;
    EXPECT_GE(TroopStats[row].reloadFactor, 1.0f) << row;
  }
  for (int type = 0; type < kVehicleTypeCount; ++type) {
    const VehicleDef* v = FindVehicleDef(type);
    ASSERT_NE(v, nullptr) << type;
    EXPECT_GT(v->health, 0) << type;
    EXPECT_NE(FindWeaponDef(VehicleTypes[type].weaponType), nullptr) << type;
  }
  for (int type = 0; type < kCopterTypeCount; ++type) {
    const CopterDef* c = FindCopterDef(type);
    ASSERT_NE(c, nullptr) << type;
    EXPECT_NE(FindWeaponDef(c->weaponType), nullptr) << type;
    EXPECT_GT(c->clearance, 0) << type;
    EXPECT_LE(c->slotCount, kMaxCopterSlots) << type;
  }
  for (int type = 0; type < kInsectTypeCount; ++type) {
    const InsectDef* i = FindInsectDef(type);
    ASSERT_NE(i, nullptr) << type;
    EXPECT_NE(FindWeaponDef(i->weaponType), nullptr) << type;
  }
  // Every weapon type that has a keyword has a row, once.
  for (int type = 0; type < kWeaponTypeCount; ++type) {
    if (type == 98 || type == 105) continue;
    EXPECT_EQ(WeaponInfo[type].type, type) << type;
  }
  EXPECT_EQ(WeaponDefs.count, kWeaponTypeCount - 2);
  EXPECT_GT(WeaponInfo[kWeaponMedkit].damage, 0);
}

}  // namespace
