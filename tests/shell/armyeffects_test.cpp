// Army effects: the heat-ray shockwave's damage and lifetime by who owns
// the army, its end with its carrier, and the sideways shifts of the
// shockwave and the heat wave kept inside their rows and area.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "testkit/maps.h"
#include "testkit/damage.h"
#include "testkit/objects.h"
#include "testkit/items.h"
#include "net/comm.h"
#include "platform/files.h"
#include "shell/fileio.h"
#include "shell/armyeffects.h"
#include "shell/gameinfo.h"
#include "testkit/bitmaps.h"
#include "testkit/bytes.h"
#include "testkit/datadir.h"
#include "testkit/harness.h"
#include "tests/shell/display_env.h"
#include "units/unit.h"
#include "units/unitdefs.h"
#include "world/grid.h"
#include "world/item.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"

namespace {

class ArmyEffects : public DisplayEnv {
 protected:
  void SetUp() override {
    DisplayEnv::SetUp();
    testkit::ResetGame();
    StartDisplay(800, 600);
    testkit::ResetObjects();
    testkit::RecordDamage(true);
    ArmyEffectsReset();
    ASSERT_EQ(MapCreateBlank(100, 100), 1);
    FinishMapLayers();
    MapState.ViewRect = Rect{0, 0, 800, 600};
    MapState.ScreenRect = Rect{0, 0, 800, 600};
    for (WeaponInfoRow& row : WeaponInfo) row = WeaponInfoRow{};
    WeaponInfo[kHeatRayWeapon].reload = 3000;
    WeaponInfo[kHeatRayWeapon].damage = 40;
    LocalArmy = 0;
    GameInfo.GameClockMs = 10000;
  }
  void TearDown() override {
    ArmyEffectsReset();
    for (Unit& unit : items_) {
      DestroyItemObject(&unit.item, &MapWorldGrid, 1);
      ItemIndexRemove(&unit.item);
    }
    MapReset();
    testkit::RecordDamage(false);
    testkit::ResetObjects();
    DisplayEnv::TearDown();
  }
  Item* Make(uint32_t type, int army, int x, int y) {
    // Room for a unit's block whatever the kind.
    Item& item = items_.emplace_back().item;
    item.Army = static_cast<int8_t>(army);
    item.Health = 100;
    item.Flags = kItemMap;
    EXPECT_EQ(ItemInit(&item, nullptr, type, PackPoint(x, y), Rect{-8, -8, 8, 8}, 0, 0), 1);
    return &item;
  }
  // The damage dealt to the item (recorded, not dealt).
  static int DamageTo(const Item* item) {
    int total = 0;
    for (const testkit::DamageCall& d : testkit::DamageDealt())
      if (d.item == item) total += d.amount;
    return total;
  }
  // A pattern in the back buffer: every pixel its own value of x and y.
  static void Pattern() {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) bits[y * pitch + x] = static_cast<uint8_t>(x * 7 + y * 3);
    plat::Unlock(BackBuffer);
  }
  // Pixels that differ from the pattern, and whether any lies outside r.
  static int Changed(const Rect& r, bool* outside) {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
    int n = 0;
    *outside = false;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        if (bits[y * pitch + x] != static_cast<uint8_t>(x * 7 + y * 3)) {
          ++n;
          if (!PointInRect(r, PackPoint(x, y))) *outside = true;
        }
    plat::Unlock(BackBuffer);
    return n;
  }
  std::deque<Unit> items_;
};

TEST_F(ArmyEffects, AnotherPlayersHeatRayOnlyDistortsForASecond) {
  Item* craft = Make(kItemTypeCopter, 1, 400, 300);
  Item* near = Make(kItemTypeTrooper, 0, 420, 310);
  GameInfo.NetworkMode = 1;  // army 1 is another machine's
  ShockwaveStart(craft, craft->Uid, 1);
  EXPECT_EQ(Shockwaves[1].active, 1);
  EXPECT_EQ(Shockwaves[1].expiry, 11000u);
  EXPECT_EQ(DamageTo(near), 0);
  GameInfo.GameClockMs = 10999;
  ArmyEffectsExpire();
  EXPECT_EQ(Shockwaves[1].active, 1);
  GameInfo.GameClockMs = 11000;
  ArmyEffectsExpire();
  EXPECT_EQ(Shockwaves[1].active, 0);
}

TEST_F(ArmyEffects, OwnHeatRayDamagesTheSquareAndSparesOwnCoptersByTheShare) {
  Item* craft = Make(kItemTypeCopter, 0, 400, 300);
  Item* enemy = Make(kItemTypeTrooper, 2, 510, 300);
  Item* far = Make(kItemTypeTrooper, 2, 700, 300);
  Item* wingman = Make(kItemTypeCopter, 0, 380, 260);
  WeaponInfo[kHeatRayWeapon].value8 = 4;  // word 17: the copters' share
  ShockwaveStart(craft, 777, 0);
  EXPECT_EQ(Shockwaves[0].expiry, 13000u) << "the heat ray's reload time";
  EXPECT_EQ(DamageTo(enemy), 40);
  EXPECT_EQ(DamageTo(far), 0);
  EXPECT_EQ(DamageTo(wingman), 10);
  for (const testkit::DamageCall& d : testkit::DamageDealt()) {
    EXPECT_EQ(d.attackerUid, 777u);
    EXPECT_EQ(d.kind, 1);  // fire
  }

  // A share of 0 never divides: the copter takes the whole damage.
  testkit::DamageDealt().clear();
  WeaponInfo[kHeatRayWeapon].value8 = 0;
  ShockwaveStart(craft, 777, 0);
  EXPECT_EQ(DamageTo(wingman), 40);
}

TEST_F(ArmyEffects, ShockwaveOfADeadCarrierStopsButKeepsItsSlot) {
  Item* craft = Make(kItemTypeCopter, 0, 400, 300);
  Item* enemy = Make(kItemTypeTrooper, 2, 450, 300);
  ShockwaveStart(craft, craft->Uid, 0);
  testkit::DamageDealt().clear();
  GameInfo.GameClockMs += 1500;
  Pattern();
  ArmyEffectsDraw();
  UnlockSurface();
  bool outside = false;
  EXPECT_GT(Changed(Rect{0, 0, 800, 600}, &outside), 0) << "a live carrier distorts";
  EXPECT_EQ(DamageTo(enemy), 40) << "and deals its damage every second";

  craft->Health = 0;
  testkit::DamageDealt().clear();
  GameInfo.GameClockMs += 1500;
  Pattern();
  ArmyEffectsDraw();
  UnlockSurface();
  EXPECT_EQ(Changed(Rect{0, 0, 800, 600}, &outside), 0);
  EXPECT_EQ(DamageTo(enemy), 0);
  EXPECT_EQ(Shockwaves[0].active, 1) << "the slot stays until it expires";
}

TEST_F(ArmyEffects, ShiftsStayInsideTheirAreaAtEveryEdge) {
  // Carriers at the view's corners and edges: the disc is cut by the view,
  // and the run's start can fall before the row.
  const int points[][2] = {{0, 0}, {4, 300}, {799, 599}, {400, 0}, {796, 300}, {400, 598}, {200, 200}};
  for (const auto& p : points) {
    for (Unit& unit : items_) DestroyItemObject(&unit.item, &MapWorldGrid, 1);
    items_.clear();
    ItemIndexReset();
    ArmyEffectsReset();
    Item* craft = Make(kItemTypeCopter, 1, p[0], p[1]);
    ShockwaveStart(craft, craft->Uid, 1);
    int changed = 0;
    for (int frame = 0; frame < 12; ++frame) {
      Pattern();
      ArmyEffectsDraw();
      UnlockSurface();
      const Rect area{Distortion.screen.left + 4, Distortion.screen.top, Distortion.screen.right - 4,
                      Distortion.screen.bottom};
      bool outside = false;
      changed += Changed(area, &outside);
      EXPECT_FALSE(outside) << p[0] << "," << p[1] << " frame " << frame;
    }
    EXPECT_GT(changed, 0) << p[0] << "," << p[1];
  }
}

TEST_F(ArmyEffects, HeatWaveDrawsOnlyWhereItLiesInTheView) {
  const std::vector<uint8_t> bits(4 * 40, 0xFF);
  SetHeatWaveMask(bits.data(), 4, 40, PackPoint(900, 100));  // right of the view
  Pattern();
  ArmyEffectsDraw();
  UnlockSurface();
  bool outside = false;
  EXPECT_EQ(Changed(Rect{0, 0, 800, 600}, &outside), 0);

  for (int x : {0, 300, 780}) {
    SetHeatWaveMask(bits.data(), 4, 40, PackPoint(x, 100));
    Pattern();
    ArmyEffectsDraw();
    UnlockSurface();
    const Rect area{std::max(0, x) + 4, 100, std::min(800, x + 32) - 4, 140};
    EXPECT_GT(Changed(area, &outside), 0) << x;
    EXPECT_FALSE(outside) << x;
  }
  StopHeatWave();
  EXPECT_EQ(HeatWaveMask(nullptr, nullptr), nullptr);
}

TEST_F(ArmyEffects, HeatWaveMaskComesFromAOneBitPicture) {
  testkit::ScratchDataDir root;
  std::vector<uint8_t> covered(40 * 10, 0);
  for (int x = 8; x < 24; ++x) covered[3 * 40 + x] = 1;
  root.Put("heat.bmp", testkit::WriteMaskBmp(covered, 40, 10));
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  StartHeatWave("heat.bmp", PackPoint(10, 20));
  int width = 0, height = 0;
  const uint8_t* mask = HeatWaveMask(&width, &height);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(width, 8) << "40 pixels, rows padded to whole words";
  EXPECT_EQ(height, 10);
  EXPECT_NE(mask[3 * width + 1] | mask[3 * width + 2], 0) << "row 3 read top row first";
  EXPECT_EQ(mask[0], 0);
  StartHeatWave("missing.bmp", 0);
  EXPECT_NE(HeatWaveMask(nullptr, nullptr), nullptr) << "a missing picture changes nothing";
}

}  // namespace
