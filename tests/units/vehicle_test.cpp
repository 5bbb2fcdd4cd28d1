/*
 * Checks damage to vehicles, boarding and leaving, the saved block, and the animation commands
 * behind each action. Riders are tied to a vehicle from both sides: the vehicle lists their uids
 * in Passengers, with the driver first, and each trooper holds the vehicle's uid. VehicleBoard and
 * the unloading calls keep the two in step, while some tests append to the list directly to set up
 * a state without the side effects of boarding. Damage that takes the last health sets the dying
 * action and empties the vehicle. A load must accept the whole block or leave both the vehicle and
 * the stream as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/anim.h"
#include "shell/savestream.h"
#include "testkit/ani.h"
#include "tests/units/vehicle_fixture.h"
#include "shell/endian.h"
#include "units/selection.h"
#include "world/itemkind.h"
#include "world/itemmsg.h"

namespace {

// --- Damage ---------------------------------------------------------------

TEST_F(VehicleTest, ArmourStopsOrTakesTheHit) {
  // Armour is subtracted first and the rest is limited to the health: 25 - 10 = 15 leaves 85, and
  // 40 - 3 = 37 against a health of 20 leaves 0.
  const struct {
    int armour, damage, health, left;
  } cases[] = {
      {10, 25, 100, 85},  // damage beyond the armour
      {0, 30, 100, 70},
      {0, 500, 100, 0},   // limited to the health
      {3, 40, 20, 0},
  };
  for (const auto& c : cases) {
    Vehicle* v = MakeVehicle(0, 0, 400, 400, 4, c.health, c.armour);
    VehicleDamage(&v->unit.item, c.damage, 0, 2, 0);
    EXPECT_EQ(v->unit.item.Health, c.left) << c.armour << " " << c.damage;
    EXPECT_EQ(v->unit.HitDirection, 1);  // 0 counts as 1
    // Only a hit that takes the last health changes the action; the others leave the vehicle
    // stopped as it was made.
    EXPECT_EQ(v->Control.Action, c.left ? kVehicleStop : kVehicleDying);
  }
}

TEST_F(VehicleTest, AHitAtTheArmourSometimesGetsOneThrough) {
  // Armour 10, damage 8: one point with a chance of 64 in 256, else nothing.
  int through = 0, stopped = 0;
  for (uint32_t seed = 1; seed < 60; ++seed) {
    GameRandSeed(seed);
    const bool lucky = (GameRand() & 0xFF) < 64;
    // Seeding again makes VehicleDamage draw the very number just looked at. Nothing between here
    // and the damage call may use GameRand, or the forecast would be for a different draw.
    GameRandSeed(seed);
    Vehicle* v = MakeVehicle(0, 0, 400, 400, 4, 100, 10);
    VehicleDamage(&v->unit.item, 8, 3, 2, 0);
    EXPECT_EQ(v->unit.item.Health, lucky ? 99 : 100) << seed;
    (lucky ? through : stopped)++;
  }
  // Both outcomes must have come up among the seeds, otherwise the loop would have tested only one
  // of them.
  EXPECT_GT(through, 0);
  EXPECT_GT(stopped, 0);
}

TEST_F(VehicleTest, OnlyTheArmysMachineAndNoInvulnerableArmyLoseHealth) {
  // Army 1 is now run by the other machine, so a hit on its vehicle must not change the health
  // here.
  NetworkAsArmy0();
  Vehicle* remote = MakeVehicle(0, 1);
  VehicleDamage(&remote->unit.item, 50, 0, 2, 0);
  EXPECT_EQ(remote->unit.item.Health, 100);
  // Network play is switched off again so that the enemy's vehicle can take damage here, and its
  // loss of 50 shows that the flag protects only the player's army.
  GameInfo.NetworkMode = 0;
  PlayerInvulnerable = 1;
  Vehicle* mine = MakeVehicle(0, 0);
  VehicleDamage(&mine->unit.item, 50, 0, 2, 0);
  EXPECT_EQ(mine->unit.item.Health, 100);
  Vehicle* enemy = MakeVehicle(0, 1);
  VehicleDamage(&enemy->unit.item, 50, 0, 2, 0);
  EXPECT_EQ(enemy->unit.item.Health, 50);
}

TEST_F(VehicleTest, FreezingLeavesTheSelection) {
  Vehicle* v = MakeVehicle(0);
  SelectionAdd(&v->unit.item, 0);
  GameInfo.GameClockMs = 777;
  // The blow of 1 is far from deadly; it is kind 6 that freezes the vehicle and takes it out of
  // the selection.
  VehicleDamage(&v->unit.item, 1, 0, 6, 0);
  EXPECT_EQ(v->unit.Frozen, 1);
  EXPECT_EQ(v->unit.FrozenSince, 777u);
  EXPECT_EQ(UnitSelection.count, 0);
}

TEST_F(VehicleTest, DestructionKillsRidersExceptInOpenVehicles) {
  // A jeep kills its three riders; a half-track drops them alive beside it.
  for (const int type : {0, int{kVehicleHalfTrack}}) {
    Vehicle* v = MakeVehicle(type, 0, 400, 400, 4, 10);
    // A health of 10 makes the blow of 50 fatal, so the riders are put out within the damage call
    // itself.
    std::vector<Unit*> riders;
    for (int i = 0; i < 3; ++i) {
      riders.push_back(MakeTrooper());
      VehicleBoard(&riders.back()->item, &v->unit.item);
    }
    ASSERT_EQ(VehiclePassengerCount(&v->unit.item), 3);
    const uint32_t killer = MakeTrooper(1)->item.Uid;
    VehicleDamage(&v->unit.item, 50, 0, 3, killer);
    EXPECT_EQ(VehiclePassengerCount(&v->unit.item), 0);
    EXPECT_EQ(v->Control.Action, kVehicleDying);
    EXPECT_EQ(v->Control.CommandHeld, 1);
    for (Unit* r : riders) {
      // Dead or alive, each rider is released from the vehicle and put back on the map 48 to its
      // side, so no trooper is left pointing at a wreck.
      EXPECT_EQ(TrooperVehicleUid(&r->item), 0u);
      EXPECT_FALSE(r->item.Flags & kItemUndeployed);
      EXPECT_EQ(r->item.X, 400 - 48);
    }
    for (Unit* r : riders) EXPECT_EQ(r->item.Health, type == kVehicleHalfTrack ? 100 : 0);
  }
}

TEST_F(VehicleTest, RidersDieWhenAnotherMachinesUnitDestroysTheJeep) {
  // The jeep is run here; its killer on the other machine, whose hit
  // arrives as a message.
  NetworkAsArmy0();
  Vehicle* jeep = MakeVehicle(0, 0, 400, 400, 4, 10);
  Unit* rider = MakeTrooper();
  rider->item.Health = rider->item.FullHealth = 50;
  VehicleBoard(&rider->item, &jeep->unit.item);
  const uint32_t killer = MakeTrooper(1)->item.Uid;
  // Earlier messages, such as those from boarding, are dropped so that the search below sees only
  // what the blow sent.
  ArmyMessagesSent().clear();
  ItemDamage(&jeep->unit.item, 50, 3, killer, 0, 1);
  EXPECT_EQ(jeep->unit.item.Health, 0);
  EXPECT_EQ(rider->item.Health, 0);
  // The others hear of the rider's death blow with the killer named.
  bool told = false;
  // The message is 20 bytes long, with its kind at byte 2, the victim's uid at 4, the killer's uid
  // at 8, the damage at 16 and the damage kind at 18. The amount of 10000 is far above the rider's
  // health of 50.
  for (const auto& m : ArmyMessagesSent())
    told = told || (m.size() == 20 && m[2] == kMsgItemDamage && ReadLe32(&m[4]) == UidToNet(rider->item.Uid) &&
                    ReadLe32(&m[8]) == UidToNet(killer) && ReadLe16(&m[16]) == 10000 && m[18] == 4);
  EXPECT_TRUE(told);
}

// --- Boarding and leaving -------------------------------------------------

TEST_F(VehicleTest, BoardingRules) {
  // Two seats only, so that the driver and the hero fill the jeep and the third trooper meets a
  // full one.
  Vehicle* jeep = MakeVehicle(0, 0, 400, 400, 2);
  Unit* driver = MakeTrooper();
  driver->Group = 3;
  driver->AiMode = kAiWander;
  // Any value but 0 will do; it shows that boarding clears the destination.
  driver->Destination = 1234;
  VehicleBoard(&driver->item, &jeep->unit.item);
  EXPECT_EQ(TrooperVehicleUid(&driver->item), jeep->unit.item.Uid);
  EXPECT_TRUE(driver->item.Flags & kItemUndeployed);
  EXPECT_EQ(driver->Destination, 0u);
  EXPECT_EQ(jeep->unit.Group, 3);  // the driver brings its group and mode
  EXPECT_EQ(jeep->unit.AiMode, kAiWander);

  // The hero takes the wheel; a passenger takes the vehicle's group.
  Unit* hero = MakeTrooper(0, 0, 1);
  VehicleBoard(&hero->item, &jeep->unit.item);
  // The hero boards second yet ends up at index 0, because the first entry in the list is the
  // driver.
  EXPECT_EQ(jeep->Passengers.array[0], hero->item.Uid);
  EXPECT_EQ(VehicleDriverIsHero(&jeep->unit.item), 1);

  // Full, alien and dead are refused.
  Unit* third = MakeTrooper();
  VehicleBoard(&third->item, &jeep->unit.item);
  EXPECT_EQ(VehiclePassengerCount(&jeep->unit.item), 2);
  EXPECT_EQ(TrooperVehicleUid(&third->item), 0u);
  Vehicle* truck = MakeVehicle(3);
  // The truck is empty, so a trooper of type 14 is turned away for its type and not for lack of
  // seats.
  Unit* alien = MakeTrooper(0, 14);
  VehicleBoard(&alien->item, &truck->unit.item);
  EXPECT_EQ(VehiclePassengerCount(&truck->unit.item), 0);
  truck->unit.item.Health = 0;
  // Refusal by a wreck still clears the destination, so the trooper does not go on heading for it.
  third->Destination = 99;
  VehicleBoard(&third->item, &truck->unit.item);
  EXPECT_EQ(VehiclePassengerCount(&truck->unit.item), 0);
  EXPECT_EQ(third->Destination, 0u);
}

TEST_F(VehicleTest, BoardingHandsOverTheSelectionAndLeavingGivesItBack) {
  Vehicle* jeep = MakeVehicle(0);
  Unit* t = MakeTrooper();
  // The other rider is put straight into the list, which makes the selected trooper the second
  // one, a passenger.
  UidListAppend(&jeep->Passengers, MakeTrooper()->item.Uid);  // already a driver
  SelectionAdd(&t->item, 0);
  VehicleBoard(&t->item, &jeep->unit.item);
  ASSERT_EQ(UnitSelection.count, 1);
  EXPECT_EQ(UnitSelection.array[0], jeep->unit.item.Uid);
  // Index 1 is the passenger. The jeep stays selected because its driver is still aboard.
  EXPECT_EQ(VehicleUnloadPassenger(&jeep->unit.item, 1, nullptr), 1);
  EXPECT_EQ(UnitSelection.array[0], jeep->unit.item.Uid);  // the driver stays
  uint32_t out = 0;
  // With the last rider out the jeep is empty, so the selection passes from the jeep to that
  // trooper. The point reported is 48 left of and above the jeep.
  EXPECT_EQ(VehicleUnloadPassenger(&jeep->unit.item, 0, &out), 1);
  EXPECT_EQ(out, PackPoint(400 - 48, 400 - 48));
  ASSERT_EQ(UnitSelection.count, 1);
  EXPECT_NE(UnitSelection.array[0], jeep->unit.item.Uid);
  EXPECT_EQ(VehicleUnloadPassenger(&jeep->unit.item, 0, nullptr), 0);  // empty
}

TEST_F(VehicleTest, FirstRiderLeavingHandsItsModeOn) {
  Vehicle* jeep = MakeVehicle(0);
  Unit* a = MakeTrooper();
  a->AiMode = kAiDefend;
  Unit* b = MakeTrooper();
  // Appending directly keeps the jeep from taking over the driver's mode on boarding, so the two
  // modes differ until the driver leaves.
  UidListAppend(&jeep->Passengers, a->item.Uid);
  UidListAppend(&jeep->Passengers, b->item.Uid);
  jeep->unit.AiMode = kAiAttack;
  ASSERT_EQ(VehicleUnloadPassenger(&jeep->unit.item, 0, nullptr), 1);
  // The jeep takes the mode of the rider who left, and the next in the list moves up to driver.
  EXPECT_EQ(jeep->unit.AiMode, kAiDefend);
  EXPECT_EQ(jeep->Passengers.array[0], b->item.Uid);
}

TEST_F(VehicleTest, BoatsNeedALandingCell) {
  // Water everywhere except one shore tile.
  const int tiles = MapState.Header.Width * MapState.Header.Height;
  // 15 is the cost that blocks ground units, so no tile is left for a trooper to stand on.
  for (int t = 0; t < tiles; ++t) MapState.Layers.Move[t] = 15;
  Vehicle* boat = MakeVehicle(8, 0, 408, 408);
  Unit* t = MakeTrooper();
  UidListAppend(&boat->Passengers, t->item.Uid);
  EXPECT_EQ(FindLandingCell(&boat->unit.item, nullptr), 0);
  // Unlike ExitAllFromVehicle, unloading a single rider fails when there is no landing place, and
  // the rider stays aboard.
  EXPECT_EQ(VehicleUnloadPassenger(&boat->unit.item, 0, nullptr), 0);
  EXPECT_EQ(VehiclePassengerCount(&boat->unit.item), 1);

  // An open tile 80 away (octagonal) is beyond reach of the 72 search box
  // once clipped; one 64 away is taken, and the nearest of two wins.
  MapState.Layers.Move[(25 + 4) * MapState.Header.Width + 25] = 0;  // 64 below
  MapState.Layers.Move[(25 + 2) * MapState.Header.Width + 25] = 0;  // 32 below
  uint32_t out = 0;
  ASSERT_EQ(VehicleUnloadPassenger(&boat->unit.item, 0, &out), 1);
  // The nearer tile wins, and the rider lands at its middle: 408 + 32 = 440.
  EXPECT_EQ(out, PackPoint(408, 408 + 32));
  EXPECT_EQ(t->item.Y, 408 + 32);
}

TEST_F(VehicleTest, ExitAllTakesStrandedRidersOffTheList) {
  const int tiles = MapState.Header.Width * MapState.Header.Height;
  for (int t = 0; t < tiles; ++t) MapState.Layers.Move[t] = 15;
  Vehicle* boat = MakeVehicle(8);
  Unit* t = MakeTrooper();
  UidListAppend(&boat->Passengers, t->item.Uid);
  // The append fills only the vehicle's side, so the trooper's side is set by hand to check that
  // both are cleared.
  TrooperSetVehicleUid(&t->item, boat->unit.item.Uid);
  ExitAllFromVehicle(&boat->unit.item, 0);
  // This call cannot leave anyone aboard, so a rider with nowhere to land is still taken off the
  // list.
  EXPECT_EQ(VehiclePassengerCount(&boat->unit.item), 0);
  EXPECT_EQ(TrooperVehicleUid(&t->item), 0u);
  EXPECT_EQ(t->item.Health, 0);  // no room to land: killed
}

// --- Saved block ----------------------------------------------------------

Vehicle* Filled(Vehicle* v, Unit* rider) {
  // The values lie within the ranges a load accepts, and many differ from each other so that
  // mixed-up fields show. Each of the two lists gets one uid, which makes their order in the
  // stream checkable.
  v->BodyAction = 2;
  v->TopSpeed = 120;
  v->ReverseLimit = -40;
  v->Acceleration = 60;
  v->TurnDelay = 90;
  v->CrushDamage = 7;
  v->Control.DesiredFacing = 33;
  v->Control.Action = kVehicleDrive;
  v->Control.TargetUid = 4242;
  v->FrameWaypoint = PackPoint(100, 200);
  v->SentX = 77;
  v->LastRecordTick = 999;
  UidListAppend(&v->Passengers, rider->item.Uid);
  UidListAppend(&v->unit.Followers, 5555);
  return v;
}

TEST_F(VehicleTest, SavedBlockRoundTrips) {
  Vehicle* v = Filled(MakeVehicle(1, 0, 400, 400, 3), MakeTrooper());
  SaveStream out;
  ASSERT_EQ(VehicleSaveBlock(&out, v), 1);
  // The block (both counts inside it), the follower uid, the passenger uid.
  ASSERT_EQ(out.data.size(), kVehicleBlockSize + 4 + 4);
  // Words are copied out because the offset into the byte buffer need not be aligned for a 32-bit
  // read.
  auto word = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, out.data.data() + at, 4);
    return v;
  };
  // Field offsets count from the start of the item in the file, so the header size is taken off.
  // The word at 308 is the follower count and the one at 1528 the passenger count.
  EXPECT_EQ(word(308 - kItemFileHeaderSize), 1u);
  EXPECT_EQ(word(1528 - kItemFileHeaderSize), 1u);
  EXPECT_EQ(word(kVehicleBlockSize), 5555u);
  EXPECT_EQ(word(kVehicleBlockSize + 4), v->Passengers.array[0]);

  // The target has type 0 and 4 seats, so the type 1 and 3 seats found afterwards can only have
  // come from the stream.
  Vehicle* copy = MakeVehicle(0);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(VehicleLoadBlock(&in, copy), 1);
  // Nothing is left over, so the load has read both uid lists as well as the block.
  EXPECT_EQ(SaveStreamRemaining(&in), 0u);
  EXPECT_EQ(copy->VehicleType, 1);
  EXPECT_EQ(copy->Capacity, 3);
  EXPECT_EQ(copy->ReverseLimit, -40);
  EXPECT_EQ(copy->Control.DesiredFacing, 33);
  EXPECT_EQ(copy->Control.TargetUid, 4242u);
  EXPECT_EQ(copy->FrameWaypoint, PackPoint(100, 200));
  EXPECT_EQ(copy->LastRecordTick, 999u);
  ASSERT_EQ(copy->Passengers.count, 1);
  EXPECT_EQ(copy->Passengers.array[0], v->Passengers.array[0]);
  ASSERT_EQ(copy->unit.Followers.count, 1);
  EXPECT_EQ(copy->unit.Followers.array[0], 5555u);
}

TEST_F(VehicleTest, BadSavedBlocksFailAndLeaveTheVehicleAlone) {
  Vehicle* v = Filled(MakeVehicle(1, 0, 400, 400, 3), MakeTrooper());
  SaveStream good;
  ASSERT_EQ(VehicleSaveBlock(&good, v), 1);
  auto at = [](int fileOffset) { return static_cast<size_t>(fileOffset) - kItemFileHeaderSize; };
  // Each case breaks a single field of a block that is otherwise good. Some values are out of
  // range by themselves, such as a positive reverse limit; others clash with another field, such
  // as 4 passengers in a vehicle with 3 seats.
  const struct {
    const char* name;
    int offset;
    int32_t value;
  } cases[] = {
      {"type", 1520, 17},          {"negative type", 1520, -1},   {"passengers over seats", 1528, 4},
      {"seats", 1548, 65},         {"body action", 1536, 8},      {"gun flag", 1540, 2},
      {"dived flag", 1544, -1},    {"speed", 1552, -1},           {"reverse limit", 1556, 5},
      {"manoeuvre", 1576, 8},      {"control action", 1620, 9},   {"reverse flag", 1588, 3},
      {"held flag", 1616, 7},      {"waypoint off map", 1632, static_cast<int32_t>(PackPoint(2000, 5))},
      {"received flags", 1648, 1}, {"quick turn", 1644, 2},       {"unit block: slot", 276, 16},
      {"speed beyond any vehicle", 1552, 2000000000},             {"reverse beyond any", 1556, INT32_MIN},
      {"acceleration beyond any", 1560, 100001},                  {"crush beyond any", 1568, 1 << 30},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good.data;
    std::memcpy(bytes.data() + at(c.offset), &c.value, 4);
    // Type 5 differs from the saved type 1, so a load that wrote to the vehicle before finishing
    // its checks would be noticed.
    Vehicle* target = MakeVehicle(5);
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    EXPECT_EQ(VehicleLoadBlock(&in, target), 0) << c.name;
    EXPECT_EQ(target->VehicleType, 5) << c.name;
    // A failed load puts the stream back where it started.
    EXPECT_EQ(in.pos, 0u) << c.name;
  }
  // Short streams: inside the block, the followers and the passengers.
  for (size_t cut : {size_t{10}, kVehicleBlockSize + 2, good.data.size() - 1}) {
    Vehicle* target = MakeVehicle(5);
    SaveStream in;
    // The cuts leave 10 bytes of the block, half of the follower's uid, and all but the last byte
    // of the passenger's uid.
    SaveStreamOpenRead(&in, good.data.data(), cut);
    EXPECT_EQ(VehicleLoadBlock(&in, target), 0) << cut;
    EXPECT_EQ(target->VehicleType, 5);
  }
}

}  // namespace

namespace {

TEST_F(VehicleTest, ActionsPlayTheirCommands) {
  // One single-frame sequence per command the vehicles use.
  testkit::AniFile file;
  // One frame serves every sequence, since the test looks at command numbers and not at pictures.
  file.frames.push_back(testkit::AniBlock(8, 8, 20));
  for (int command : {81, 80, 82, 83, 85, 4, 5, 541, 543})
    file.commands.push_back(testkit::AniSequence(command, 0, 1, 1, 100, 0, false));
  const std::vector<uint8_t> bytes = testkit::WriteAni(file);
  Anim anim{};
  ASSERT_EQ(AnimLoadBytes(bytes.data(), bytes.size(), "v.ani", &anim, nullptr, 10, 0), 1);
  Vehicle* v = MakeVehicle(0);
  const Rect rects[2] = {{0, 0, 16, 16}, {0, 0, 16, 16}};
  // Two rectangles give the item two elements, the body and the turret, which both play from the
  // same animation.
  InitItemParts(&v->unit.item.Parts, 2, rects, 400, 400, {-8, -8, 8, 8}, nullptr, &v->unit.item);
  ItemElement(&v->unit.item)->anim = ItemElement2(&v->unit.item)->anim = &anim;
  v->unit.item.Speed = 10;  // on the move: no waiting for a last frame
  v->BodyAction = 1;
  // The body has its own command for each action, while an ordinary vehicle's turret stays on 80.
  // Action 0 comes last so that going back to it is a real change.
  const struct {
    int action, body;
  } cases[] = {{2, 80}, {3, 82}, {4, 83}, {5, 85}, {6, 4}, {7, 5}, {0, 81}};
  for (const auto& c : cases) {
    VehicleSetAction(&v->unit.item, c.action);
    EXPECT_EQ(v->BodyAction, c.action);
    EXPECT_EQ(ItemElement(&v->unit.item)->command, c.body) << c.action;
    EXPECT_EQ(ItemElement2(&v->unit.item)->command, 80) << c.action;
  }
  // The anti-aircraft base's turret has its own commands.
  v->VehicleType = 10;
  VehicleSetAction(&v->unit.item, 5);
  EXPECT_EQ(ItemElement2(&v->unit.item)->command, 543);
  VehicleSetAction(&v->unit.item, 1);
  EXPECT_EQ(ItemElement2(&v->unit.item)->command, 541);
  VehicleSetAction(&v->unit.item, 9);  // no such action
  // An unknown action is ignored, so the body keeps action 1 from the call before.
  EXPECT_EQ(v->BodyAction, 1);
  // The parts go first because their elements still point to the animation.
  FreeItemParts(&v->unit.item.Parts);
  AnimFree(&anim);
  FreeAnimFrames();
}

}  // namespace
