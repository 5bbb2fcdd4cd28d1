/*
 * Checks how a vehicle comes into the world and leaves it: creation from a definition row,
 * placement, saving and loading, and freeing. Create needs a row made by DefineType first, and it
 * refuses by returning null, so the tests assert the pointer before they use it. Saving writes the
 * vehicle's block to a SaveStream, and loading builds a new item from that block plus an Item
 * header kept by the caller. The map's movement costs show whether a footprint is stamped.
 */
#include <gtest/gtest.h>

#include "shell/savestream.h"
#include "tests/units/real_vehicle_fixture.h"
#include "world/itemkind.h"
#include "world/occupancy.h"

namespace {

TEST_F(RealVehicleTest, CreationTakesTheDefinitionRowAndStampsTheFootprint) {
  DefineType(0, Jeep());
  Vehicle* v = Create(0, 400, 400, 0, 64);
  ASSERT_NE(v, nullptr);
  Item* item = &v->unit.item;
  EXPECT_EQ(item->Type, kItemTypeVehicle);
  EXPECT_EQ(item->X, 400);
  EXPECT_EQ(item->Facing, 64);
  // The gun starts along the hull, so both facings take the 64 given to Create.
  EXPECT_EQ(v->unit.AimFacing, 64);
  EXPECT_EQ(v->Capacity, 4);
  EXPECT_EQ(v->TopSpeed, 80);
  // The limit for backing up is kept as a negative speed, here -40 against a forward limit of 80.
  EXPECT_EQ(v->ReverseLimit, -40);
  EXPECT_EQ(v->CrushDamage, 30);
  EXPECT_EQ(item->Health, 100);
  EXPECT_EQ(item->FullHealth, 100);
  EXPECT_EQ(item->Armour, 2);
  EXPECT_EQ(item->Height, 24);
  EXPECT_EQ(v->unit.AiControlled, 1u);
  EXPECT_EQ(v->BodyAction, 1);
  EXPECT_TRUE(item->Flags & kItemStratMap);
  EXPECT_TRUE(item->State & kStateFootprint);
  EXPECT_EQ(ItemElementCount(item), 2);  // body and turret
  // A 40 x 24 block lying across (facing west) covers the two cells left and
  // right of its centre.
  EXPECT_GE(MoveAt(388, 396), 15);
  EXPECT_GE(MoveAt(404, 396), 15);
  // 80 below the centre is clear of the 24-deep block, so the cost there is still that of the open
  // map.
  EXPECT_EQ(MoveAt(400, 480), 0);
}

TEST_F(RealVehicleTest, CreationIsRefusedWithoutRowAnimationOrArmy) {
  EXPECT_EQ(Create(0, 400, 400), nullptr);  // no definition row
  // This row gives type 1 a definition, so the refusal that follows comes from the animation and
  // not from a missing row.
  DefRowAppend(VehicleDefs, VehicleDef{1, 1, 50, 0, 50, 0, 200, 10, 5}, 50);
  SortVehicleDefs();
  EXPECT_EQ(Create(1, 400, 400), nullptr);  // no tank.ani
  DefineType(0, Jeep());
  // From here army 0 alone is run on this machine. The same type at the same point is then refused
  // for army 1 and accepted for army 0, which leaves the army as the one difference.
  NetworkAsArmy0();
  EXPECT_EQ(Create(0, 400, 400, 1), nullptr);  // another machine runs army 1
  EXPECT_NE(Create(0, 400, 400, 0), nullptr);
  EXPECT_EQ(Create(17, 400, 400), nullptr);
}

TEST_F(RealVehicleTest, ABlockedPointMovesTheVehicleAlongTheSpiral) {
  DefineType(0, Jeep(), 24, 24, false);
  Vehicle* first = Create(0, 400, 400);
  ASSERT_NE(first, nullptr);
  // The first jeep's footprint already covers this point. The second is not refused but shifted
  // one step, 400 + 32 = 432 on both axes.
  Vehicle* second = Create(0, 400, 400);
  ASSERT_NE(second, nullptr);
  // The first spiral step is (+1, +1) cells of 32.
  EXPECT_EQ(second->unit.item.X, 432);
  EXPECT_EQ(second->unit.item.Y, 432);
}

TEST_F(RealVehicleTest, PlacementResetsTheControlAndShowsTheParts) {
  DefineType(0, Jeep());
  Vehicle* v = Create(0, 400, 400);
  ASSERT_NE(v, nullptr);
  Item* item = &v->unit.item;
  // The vehicle is taken off the map and given stale orders, so that each reset below is a visible
  // change made by VehiclePlace.
  ItemUndeploy(item);
  v->Control.FireRequest = 1;
  v->Control.CommandHeld = 1;
  v->unit.MoveGoal = PackPoint(10, 10);
  VehiclePlace(item, 600, 300, 1, kGroundAltitude, 128);
  EXPECT_EQ(item->X, 600);
  EXPECT_EQ(item->Y, 300);
  EXPECT_EQ(item->Facing, 128);
  EXPECT_EQ(v->Control.FireRequest, 0);
  EXPECT_EQ(v->Control.CommandHeld, 0);
  EXPECT_EQ(v->Control.Action, kVehicleStop);
  EXPECT_EQ(v->unit.MoveGoal, 0u);
  EXPECT_EQ(v->unit.AiMode, kAiStandfire);
  EXPECT_FALSE(item->Flags & kItemUndeployed);
  EXPECT_TRUE(DisplayElementIsShown(ItemElement(item)));
}

TEST_F(RealVehicleTest, SavedVehicleComesBackWithItsRidersAndClampedHealth) {
  DefineType(0, Jeep());
  Vehicle* v = Create(0, 400, 400, 0, 32);
  ASSERT_NE(v, nullptr);
  Item* item = &v->unit.item;
  UidListAppend(&v->Passengers, 777);
  UidListAppend(&v->Passengers, 778);
  v->Control.DesiredFacing = 99;
  item->Health = 500;  // above full: limited on load
  item->Speed = 1 << 30;  // faster than a jeep goes: limited too
  // Saving must not leave the footprint off the map, so the cost under the vehicle is noted here
  // and compared after the save.
  const int before = MoveAt(400, 400);
  SaveStream out;
  ASSERT_EQ(VehicleSave(&out, item), 1);
  EXPECT_EQ(MoveAt(400, 400), before);  // stamped again after the save
  EXPECT_EQ(out.data.size(), kVehicleBlockSize + 4 * 2);  // no followers, two riders (counts in the block)

  // VehicleLoad takes the common item fields from a header, not from the stream. They are copied
  // now because the item is gone after VehicleFree.
  Item header = *item;
  const uint32_t uid = item->Uid;
  VehicleFree(item, 1);
  // The vehicle just freed must not stay listed in made_; the loaded one is entered there below.
  made_.clear();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* loaded = VehicleLoad(&in, &header);
  ASSERT_NE(loaded, nullptr);
  made_.push_back({loaded, loaded->Uid});
  Vehicle* back = AsVehicle(loaded);
  EXPECT_EQ(loaded->Uid, uid);
  EXPECT_EQ(loaded->Facing, 32);
  EXPECT_EQ(back->Control.DesiredFacing, 99);
  ASSERT_EQ(back->Passengers.count, 2);
  EXPECT_EQ(back->Passengers.array[1], 778u);
  EXPECT_EQ(loaded->Health, 100);
  EXPECT_EQ(loaded->Speed, 80);
  EXPECT_FALSE(loaded->State & kStateFootprint);  // taken off; the next frame stamps it

  // A wreck (or an item saved off the map) comes back undeployed with no health.
  header.Health = 0;
  Item* wreck = nullptr;
  {
    Vehicle* w = AsVehicle(loaded);
    w->unit.item.Health = 0;
    SaveStream again;
    ASSERT_EQ(VehicleSave(&again, loaded), 1);
    Item h2 = *loaded;
    // The first loaded vehicle still holds its uid in the world, so the second header brings none
    // and cannot clash with it.
    h2.Uid = 0;
    SaveStreamOpenRead(&in, again.data.data(), again.data.size());
    wreck = VehicleLoad(&in, &h2);
  }
  ASSERT_NE(wreck, nullptr);
  made_.push_back({wreck, wreck->Uid});
  EXPECT_EQ(wreck->Health, 0);
  EXPECT_TRUE(wreck->Flags & kItemUndeployed);
}

TEST_F(RealVehicleTest, ABadBlockFailsTheLoadAndCreatesNothing) {
  DefineType(0, Jeep());
  Vehicle* v = Create(0, 400, 400);
  ASSERT_NE(v, nullptr);
  SaveStream out;
  ASSERT_EQ(VehicleSave(&out, &v->unit.item), 1);
  const Item header = v->unit.item;
  std::vector<uint8_t> bad = out.data;
  // The offset counts from the start of the item in the file, while the stream begins after the
  // item header, hence the subtraction.
  bad[1520 - kItemFileHeaderSize] = 40;  // vehicle type 40
  // The original vehicle stays alive through both failed loads, so an unchanged count means that
  // neither left an item behind.
  const int items = WorldItemIndex.count;
  SaveStream in;
  SaveStreamOpenRead(&in, bad.data(), bad.size());
  EXPECT_EQ(VehicleLoad(&in, &header), nullptr);
  SaveStreamOpenRead(&in, out.data.data(), 100);  // cut short
  EXPECT_EQ(VehicleLoad(&in, &header), nullptr);
  EXPECT_EQ(WorldItemIndex.count, items);
}

TEST_F(RealVehicleTest, FreeingMarksTheWeaponsGone) {
  DefineType(0, Jeep());
  Vehicle* v = Create(0, 400, 400);
  ASSERT_NE(v, nullptr);
  Item* gun = Make(kItemTypeWeapon, 400, 400, {0, 0, 1, 1}, kItemMap | kItemUndeployed);
  v->unit.SlotUids[3] = gun->Uid;
  const uint32_t uid = v->unit.item.Uid;
  VehicleFree(&v->unit.item, 1);
  // The weapon is reached through the uid in slot 3 and marked gone, with its record still
  // readable here, while the vehicle's own uid no longer resolves.
  EXPECT_TRUE(gun->State & kStateGone);
  EXPECT_EQ(ItemFromUid(uid), nullptr);
}

}  // namespace
