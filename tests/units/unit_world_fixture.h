#pragma once
// Units on the flat test map: two hostile armies (0 and 1), each allied with
// itself, stats and weapon tables cleared, and the order, selection,
// target-search and aiming state reset.
#include "testkit/resets.h"
#include "net/comm.h"
#include "shell/army.h"
#include "tests/world/world_fixture.h"
#include "units/aiming.h"
#include "units/orders.h"
#include "units/selection.h"
#include "units/target.h"
#include "units/unitdefs.h"
#include "testkit/weapons.h"

class UnitWorldTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ArmyReset();
    CreateArmyForces();
    for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
    UnitDefsReset();
    TargetSearchReset();
    BuildDirDistTable();
    OrdersReset();
    SelectionFree();
    ClearGroupLeaders();
    AimingReset();
  }
  void TearDown() override {
    SelectionFree();
    for (auto& record : items_)
      if (IsUnit(&record->unit.item)) UidListFree(&record->unit.Followers);
    UnitDefsReset();
    FreeArmyForces();
    ArmyReset();
    WorldTest::TearDown();
  }

  // A unit of 16 x 16 pixels and 20 high with 100 health, in its army's
  // list, using stats row (type 1, difficulty 0, grade 1).
  Unit* MakeUnit(uint32_t type, int army, int x, int y, uint8_t facing = 0) {
    Unit* u = AsUnit(Make(type, x, y, {-8, -8, 8, 8}, kItemMap, army));
    u->item.Height = 20;
    GridItemChanged(&u->item);
    u->item.Health = u->item.FullHealth = 100;
    u->item.Facing = facing;
    u->StatsType = 1;
    u->StatsDifficulty = 0;
    u->StatsGrade = 1;
    UidListAppend(ArmyForces[army & 3], u->item.Uid);
    return u;
  }
  static void SetStats(int range, int tolerance, int sideRange) {
    TroopStatsRow& row = TroopStats[TroopStatsRowIndex(1, 0, 1)];
    row.range = range;
    row.facingTolerance = tolerance;
    row.outsideRange = sideRange;
  }
  // A carried weapon of the type in the unit's slot 0 (selected).
  Item* Arm(Unit* u, int weaponType, int count = 1) {
    Item* w = MakeTestWeapon(weaponType, count, u->item.Army, u->item.X, u->item.Y, kItemMap | kItemUndeployed);
    u->SlotUids[0] = w->Uid;
    u->SelectedSlot = 0;
    return w;
  }
};
