// The demo island's troopers as the map draws them: each army's in its own
// colours.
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
#include "units/trooper.h"
#include "world/item.h"
#include "world/itemparts.h"
#include "world/map.h"
#include "world/position.h"

namespace {

class DemoTroopers : public LevelEnv {
 protected:
  // A set an earlier test left loaded would point into frames since freed.
  void SetUp() override {
    LevelEnv::SetUp();
    TrooperReset();
  }

  // The colours the trooper's picture leaves on a cleared back buffer.
  static std::set<uint8_t> DrawnColours(Item* trooper) {
    DisplayElement* e = ItemElement(trooper);
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    const Rect view{e->imageRect.left - 8, e->imageRect.top - 8, e->imageRect.left + 792, e->imageRect.top + 592};
    MapState.ScreenRect = view;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(plat::Lock(BackBuffer, &bits, &pitch), plat::kDisplayOk);
    for (int y = 0; bits && y < 64; ++y) std::memset(bits + y * pitch, 0, 64);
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
        if (bits[y * pitch + x]) out.insert(bits[y * pitch + x]);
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
