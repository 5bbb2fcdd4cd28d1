// A fight on the demo island, round and on its bridge, run frame by frame:
// the world it leaves must not change when the frame's work is made faster.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/level.h"
#include "shell/timer.h"
#include "tests/shell/level_env.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/trooper.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/weapon.h"
#include "world/item.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/position.h"
#include "world/wobject.h"

namespace {

class Fight : public LevelEnv {
 protected:
  static void Mix(uint64_t& h, uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  }
  // What every item is and where, and how far the game's random numbers ran.
  static uint64_t WorldPrint() {
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      const Item* it = WorldItemIndex.entries[i].item;
      for (uint64_t v : {uint64_t{it->Uid}, uint64_t{it->Type}, uint64_t(uint16_t(it->X)), uint64_t(uint16_t(it->Y)),
                         uint64_t(uint32_t(it->Altitude)), uint64_t(uint32_t(it->Health)), uint64_t{it->Facing},
                         uint64_t{it->State}, uint64_t{it->Flags}})
        Mix(h, v);
    }
    Mix(h, GameRandState());
    Mix(h, GameRandCallCount);
    return h;
  }
};

TEST_F(Fight, TheWorldRunsAsRecorded) {
  LoadLevel(0);
  ASSERT_TRUE(MapLoaded());
  GameInfo.PauseFlags = 0;
  GameInfo.ModeFirstFrame = 0;
  GameRunFrame();
  const Item* bridge = nullptr;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (WorldObjectCategory(WorldItemIndex.entries[i].item) == kCategoryBridge) bridge = WorldItemIndex.entries[i].item;
  ASSERT_NE(bridge, nullptr);
  const int top = bridge->Altitude + bridge->Height;
  uint32_t seed = 4242;
  auto rand = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const int rifle = TemplateIndexOfId(MakeObjId(45, 9, 0));
  int units = 0;
  for (int i = 0; i < 60; ++i) {
    const int army = 1 + i % 3, x = bridge->X - 160 + rand(320), y = bridge->Y - 160 + rand(320);
    const int facing = rand(256);
    Item* unit = nullptr;
    switch (i / 3 % 4) {
      case 0: {
        // Every other trooper stands on the bridge's top where it is over one.
        const int altitude = i % 2 ? top : kGroundAltitude;
        unit = CreateTrooper("", x, y, GetArmyColor(army), army, 0, 0, 0, 1, facing, 0, 1, 0, altitude);
        if (unit)
          if (Item* gun = WeaponCreate(nullptr, army, rifle, PackPoint(x, y), kItemMap | kItemUndeployed, -1, 1))
            AsUnit(unit)->SlotUids[0] = gun->Uid;
        break;
      }
      case 1:
        unit = VehicleCreate(i % 2 ? 0 : 3, nullptr, x, y, GetArmyColor(army), army, 0, 0, 0, facing, kGroundAltitude);
        break;
      case 2:
        if (Copter* c = CopterCreate(kCopterScout, "", x, y, 120, GetArmyColor(army), army, 0, 0, 0, facing)) {
          unit = CopterItem(c);
          UnitSetAutonomous(unit, 1);
        }
        break;
      default:
        unit = CreatureCreate(i % 2 ? kInsectMutantWasp : kInsectFireAnt, nullptr, x, y, 0, army, kItemMap, 0, 0);
        break;
    }
    if (!unit) continue;
    UnitSetAiMode(unit, kAiAttack);
    ++units;
  }
  ASSERT_GT(units, 40);
  uint64_t print = 0;
  int hurt = 0, overBridge = 0;
  for (int frame = 0; frame < 300; ++frame) {
    plat::TestClockAdvance(66);
    GameInfo.FrameStepMs = 66;
    GameRunFrame();
    print = print * 31 + WorldPrint();
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      const Item* it = WorldItemIndex.entries[i].item;
      overBridge += IsUnit(it) && SurfaceHeightAt(PackPoint(it->X, it->Y)) != GroundHeightAtTile(it->Tile);
    }
  }
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    const Item* it = WorldItemIndex.entries[i].item;
    hurt += IsUnit(it) && it->Health < it->FullHealth;
  }
  EXPECT_GT(hurt, 5);            // they did fight
  EXPECT_GT(overBridge, 300);    // over and under the bridge
  // Recorded with the target search testing every item at a candidate's
  // point for a bridge; the faster lookup must give the same world. Walking
  // troopers move at their pictures' pace (shots at them are led, and theirs
  // carry it). Renewed when the island's script gained its rule that the
  // mission is lost with the player's helicopter, when troopers stopped
  // taking a whole probe step every frame, when a trooper's fire action
  // began showing in the frame that chose it, when the island's convoy and
  // relief moved away from the parked helicopter, when the helicopters
  // began flying at their clearance with their pictures where they are, and
  // when a trooper's walk began keeping to his own pictures' pace and the
  // demo's raised gun began leading into the held aim that troopers fire from,
  // when insects whose pictures show one direction stopped moving only
  // northward, when the path car stopped leaving the map by the rows of
  // its path that lie beyond it, and when shots aimed at a bare point began
  // walking through it and a shot's own burst stopped harming its shooter,
  // and when the radar towers' script stopped asking for turning pictures
  // the towers do not have.
  EXPECT_EQ(print, 18382627812483288423u);
}

}  // namespace
