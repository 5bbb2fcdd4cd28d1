/*
 * Exercises the rules a unit lives by: how it is written to a save block and read back, whom it
 * counts as a friend, how its army's list is walked, and what the resets clear or keep. The
 * fixture builds the army lists on top of the test world, and MakeUnit enters a unit in both, so
 * that walks over an army find it. Much of the state is global (GameInfo, ArmyForces, MapState,
 * WeaponDefs); tests write to it directly and rely on set-up and tear-down to start afresh.
 * Loading goes block first and followers second, because the follower count travels in the block.
 */
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/comm.h"
#include "shell/army.h"
#include "shell/savestream.h"
#include "tests/world/world_fixture.h"
#include "units/WeapParse.h"
#include "units/unit.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"

namespace {

class UnitTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ArmyReset();
    CreateArmyForces();
    // Each army is allied with itself only; a test that needs two armies hostile or friendly to
    // each other sets that pair itself.
    for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
  }
  void TearDown() override {
    // Tear-down mirrors set-up: the army lists go before the world whose items they name by uid.
    FreeArmyForces();
    ArmyReset();
    WorldTest::TearDown();
  }
  // The mask keeps the list index within 0 to 3, while the item keeps the army number as given.
  // Army 4 would therefore land in list 0, so a test wanting such a unit makes it in army 0 and
  // changes the field afterwards.
  Unit* MakeUnit(uint32_t type, int army = 0, int x = 160, int y = 160) {
    Unit* u = AsUnit(Make(type, x, y, {-8, -8, 8, 8}, kItemMap, army));
    UidListAppend(ArmyForces[army & 3], u->item.Uid);
    return u;
  }
  static std::vector<uint8_t> Saved(const Unit* u) {
    SaveStream s;
    EXPECT_EQ(UnitSaveBlock(&s, u), 1);
    return s.data;
  }
};

// Takes an offset as counted in the save file, where the item header comes first, and turns it
// into an index into the block alone. Bytes are little-endian. The top byte is cast to unsigned
// before the shift, as a value of 0x80 or more would not fit a signed int.
uint32_t Read32(const std::vector<uint8_t>& b, size_t fileOffset) {
  const size_t at = fileOffset - kItemFileHeaderSize;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(UnitTest, SavedBlockKeepsItsOffsetsAndRoundTrips) {
  Unit* u = MakeUnit(kItemTypeTrooper, 2);
  u->SlotUids[5] = 0x4003E9;
  u->SelectedSlot = 5;
  u->StatsType = 25;
  u->StatsDifficulty = 3;
  u->StatsGrade = 3;
  u->AiMode = kAiIgnore;
  u->Route.WaypointCount = 3;
  u->Route.WaypointIndex = 1;
  u->Route.Waypoints[2] = PackPoint(40, 50);
  u->Remap = kRemapGreyRamp;
  u->Group = 12;
  u->spare1516 = 0xABCD;
  UidListAppend(&u->Followers, 1001);
  UidListAppend(&u->Followers, 1002);
  const std::vector<uint8_t> bytes = Saved(u);
  // The last word checked below starts at 1516 and ends at 1520; less the 208 bytes in front of
  // the block, that leaves 1312.
  ASSERT_EQ(bytes.size(), 1312u);
  // Slot uids start at 212 with four bytes each, so slot 5 is at 212 + 5 * 4 = 232. Sixteen of
  // them end at 276, where the selected slot is stored.
  EXPECT_EQ(Read32(bytes, 232), 0x4003E9u);
  EXPECT_EQ(Read32(bytes, 280), 25u);
  EXPECT_EQ(bytes[288 - 208], 3);
  EXPECT_EQ(Read32(bytes, 304), 20u);  // the followers' capacity and count, no pointer
  EXPECT_EQ(Read32(bytes, 308), 2u);
  EXPECT_EQ(Read32(bytes, 312), 0u);
  EXPECT_EQ(Read32(bytes, 372), 4u);
  // Waypoints start at 440, which puts number 2 at 448; 256 of them end at 1464, the word that
  // holds index and count.
  EXPECT_EQ(Read32(bytes, 448), static_cast<uint32_t>(PackPoint(40, 50)));
  // The waypoint count (3) is the high half of this word and the index (1) the low half.
  EXPECT_EQ(Read32(bytes, 1464), 0x00030001u);
  EXPECT_EQ(Read32(bytes, 1500), 5u);
  EXPECT_EQ(Read32(bytes, 1508), 5u);  // no disguise
  EXPECT_EQ(Read32(bytes, 1516), 0xABCDu);

  SaveStream followers;
  ASSERT_EQ(UnitSaveFollowers(&followers, u), 1);
  // 1001 is 0x3E9 and 1002 is 0x3EA, low byte first.
  EXPECT_EQ(followers.data, (std::vector<uint8_t>{0xE9, 0x03, 0, 0, 0xEA, 0x03, 0, 0}));  // no count word
  Unit* back = MakeUnit(kItemTypeTrooper, 2);
  SaveStream in;
  SaveStreamOpenRead(&in, bytes.data(), bytes.size());
  // The block has to be loaded before the followers: it brings the count that tells
  // UnitLoadFollowers how many uids to read.
  ASSERT_EQ(UnitLoadBlock(&in, back), 1);
  SaveStreamOpenRead(&in, followers.data.data(), followers.data.size());
  ASSERT_EQ(UnitLoadFollowers(&in, back), 1);
  // Saving the loaded unit again compares the whole block at once, including fields not checked by
  // offset above.
  EXPECT_EQ(Saved(back), bytes);
  ASSERT_EQ(back->Followers.count, 2);
  EXPECT_EQ(back->Followers.array[1], 1002u);
  UidListFree(&u->Followers);
  UidListFree(&back->Followers);

  // A unit that walked its route to the end (index 1, count 0) is saved so
  // and loads back.
  u->Route.WaypointCount = 0;
  const std::vector<uint8_t> done = Saved(u);
  SaveStreamOpenRead(&in, done.data(), done.size());
  ASSERT_EQ(UnitLoadBlock(&in, back), 1);
  EXPECT_EQ(back->Route.WaypointIndex, 1);
}

// Every refusal must come before anything is written to the unit, so a damaged save cannot leave
// it half loaded. Most values in the table lie just past a limit: the round trip above loads stats
// type 25, difficulty 3 and group 12, and here 26, 4 and 13 are refused. 0xFFFFFFFF stands for -1
// in a signed field. In the waypoint index row the count is a valid 2, so only the index of 257
// can cause the refusal.
TEST_F(UnitTest, BadSavedBlocksAreRefusedAndChangeNothing) {
  Unit* good = MakeUnit(kItemTypeVehicle, 1);
  const std::vector<uint8_t> clean = Saved(good);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"remap table", 1500, 6},      {"base remap", 1504, 0xFFFFFFFF}, {"selected slot", 276, 16},
      {"negative slot", 276, 0xFFFFFFFF}, {"stats type", 280, 26},  {"difficulty", 284, 4},
      {"formation slot", 300, 64},    {"ai mode", 372, 7},             {"saved ai mode", 376, 0xFFFFFFFF},
      {"group", 1476, 13},            {"disguise", 1508, 4},           {"waypoint count", 1464, 257u << 16},
      {"waypoint index", 1464, 257u | 2u << 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = clean;
    std::memcpy(&bad[c.offset - 208], &c.value, 4);
    Unit* target = MakeUnit(kItemTypeVehicle, 1);
    // A marker value: if the refused load had already copied the block's group, the 7 would be
    // gone.
    target->Group = 7;
    SaveStream in;
    SaveStreamOpenRead(&in, bad.data(), bad.size());
    EXPECT_EQ(UnitLoadBlock(&in, target), 0) << c.what;
    EXPECT_EQ(target->Group, 7) << c.what;
  }
  std::vector<uint8_t> grade = clean;
  // The grade is a single byte, so it is patched alone; a four-byte write would also change the
  // bytes after it.
  grade[288 - 208] = 4;
  SaveStream in;
  SaveStreamOpenRead(&in, grade.data(), grade.size());
  EXPECT_EQ(UnitLoadBlock(&in, good), 0);
  // One byte short of a full block.
  SaveStreamOpenRead(&in, clean.data(), clean.size() - 1);
  EXPECT_EQ(UnitLoadBlock(&in, good), 0);
  // A unit of no valid army.
  good->item.Army = 5;
  SaveStreamOpenRead(&in, clean.data(), clean.size());
  EXPECT_EQ(UnitLoadBlock(&in, good), 0);
  // Follower counts (in the block) beyond the bytes or the cap.
  const uint32_t counts[] = {3, kMaxFollowers + 1};
  for (uint32_t n : counts) {
    // Sets the count directly where a loaded block would have left it. The stream holds one uid,
    // so a count of 3 asks for 12 bytes when only 4 are there.
    good->FollowersSaved[1] = static_cast<int32_t>(n);
    SaveStream f;
    WriteU32(&f, 1000);
    SaveStreamOpenRead(&in, f.data.data(), f.data.size());
    EXPECT_EQ(UnitLoadFollowers(&in, good), 0) << n;
  }
}

TEST_F(UnitTest, AlliancesDisguisesAndZombies) {
  // Hostility is set once in each direction, as the table is filled per ordered pair.
  SetArmyAlliance(0, 1, 0);
  SetArmyAlliance(1, 0, 0);
  Unit* green = MakeUnit(kItemTypeTrooper, 0);
  Unit* tan = MakeUnit(kItemTypeTrooper, 1);
  Unit* tanMate = MakeUnit(kItemTypeVehicle, 1);
  EXPECT_EQ(UnitIsFriendlyTo(&green->item, &tan->item), 0);
  EXPECT_EQ(UnitIsFriendlyTo(&tanMate->item, &tan->item), 1);

  // A tan trooper disguised as green.
  tan->DisguiseColor = 0;
  // A nonzero Disguised makes the disguise count, and DisguiseColor then replaces the army in the
  // comparison: green takes the trooper for its own and its real mate does not. Clearing Disguised
  // alone ends the effect, though the colour stays 0.
  tan->Disguised = 5000;
  EXPECT_EQ(UnitIsFriendlyTo(&green->item, &tan->item), 1);
  EXPECT_EQ(UnitIsFriendlyTo(&tanMate->item, &tan->item), 0);
  tan->Disguised = 0;
  EXPECT_EQ(UnitIsFriendlyTo(&tanMate->item, &tan->item), 1);

  Item* rock = Make(kItemTypeObject, 10, 10, {0, 0, 4, 4}, kItemMap, 4);
  Unit* stray = MakeUnit(kItemTypeVehicle, 0);
  // Army 4 is judged by what carries it: the rock is no enemy to green, but a unit of the same
  // army is not a friend.
  stray->item.Army = 4;
  EXPECT_EQ(UnitIsFriendlyTo(&green->item, rock), 1);
  EXPECT_EQ(UnitIsFriendlyTo(&green->item, &stray->item), 0);
  EXPECT_EQ(SidesNotHostile(4, 2), 1);
  EXPECT_EQ(SidesNotHostile(0, 1), 0);
  EXPECT_EQ(SidesNotHostile(1, 1), 1);

  Unit* zombie = MakeUnit(kItemTypeTrooper, 0);
  Unit* otherZombie = MakeUnit(kItemTypeTrooper, 1);
  // Kind 7 is the zombie. In a network game zombies side with each other across hostile armies and
  // with nobody else, so the one in army 0 stops being a friend of green, its own army's trooper.
  SetTrooperFields(&zombie->item, 7, 0, 0);
  SetTrooperFields(&otherZombie->item, 7, 0, 0);
  EXPECT_EQ(UnitIsFriendlyTo(&zombie->item, &green->item), 1);  // single player: the table decides
  GameInfo.NetworkMode = 1;
  EXPECT_EQ(UnitIsFriendlyTo(&zombie->item, &otherZombie->item), 1);
  EXPECT_EQ(UnitIsFriendlyTo(&zombie->item, &green->item), 0);
  EXPECT_EQ(UnitIsFriendlyTo(&green->item, &zombie->item), 0);
  EXPECT_EQ(IsFriendlyToLocalSide(&zombie->item), 0);
  EXPECT_EQ(IsFriendlyToLocalSide(&green->item), 1);
  EXPECT_EQ(IsFriendlyToLocalSide(&tanMate->item), 0);
}

// Numbers are handed out per army in rising order, even when the same unit asks again, and are not
// reused. After 255 the unit gets 0, which means it has none.
TEST_F(UnitTest, NetworkSlotsRunOutAfter255) {
  Unit* u = MakeUnit(kItemTypeTrooper, 1);
  UnitAssignNetSlot(u);
  EXPECT_EQ(u->NetSlot, 0);  // single player: none
  GameInfo.NetworkMode = 1;
  for (int i = 1; i <= 255; ++i) {
    UnitAssignNetSlot(u);
    ASSERT_EQ(u->NetSlot, i);
  }
  EXPECT_EQ(GameInfo.NetSlotUnits[1][255], u->item.Uid);
  UnitAssignNetSlot(u);
  EXPECT_EQ(u->NetSlot, 0);
}

std::vector<uint32_t> gVisited;
void Visit(Unit* u) { gVisited.push_back(u->item.Uid); }

// The list starts with four uids. The undeployed unit is passed over but stays listed, while the
// uid without an item is removed during the walk, leaving three.
TEST_F(UnitTest, ArmyWalkSkipsOffMapUnitsAndDropsGoneOnes) {
  Unit* a = MakeUnit(kItemTypeTrooper, 2);
  Unit* b = MakeUnit(kItemTypeVehicle, 2);
  Unit* c = MakeUnit(kItemTypeCopter, 2);
  b->item.Flags |= kItemUndeployed;
  GridItemChanged(&b->item);
  UidListAppend(ArmyForces[2], (2u << 21) | 9999);  // no such item
  gVisited.clear();
  SideForEachUnit(2, Visit);
  EXPECT_EQ(gVisited, (std::vector<uint32_t>{a->item.Uid, c->item.Uid}));
  EXPECT_EQ(ArmyForces[2]->count, 3);

  SetTrooperFields(&c->item, 0, 0, 0);
  // The third argument marks the trooper as leader, which is what SideLeader looks for in an army
  // that is not the local one.
  SetTrooperFields(&a->item, 0, 1, 0);
  EXPECT_EQ(SideLeader(2), &a->item);
  EXPECT_EQ(SideLeader(1), nullptr);
  // The local army's leader is its hero by uid, whatever the flags say.
  EXPECT_EQ(SideLeader(LocalArmy), nullptr);
  // The unit named here is a copter of army 2, which shows that the uid alone decides for the
  // local army.
  GameInfo.HeroUid = c->item.Uid;
  EXPECT_EQ(SideLeader(LocalArmy), &c->item);
}

TEST_F(UnitTest, ClearCellWalksTheRingOfSameHeight) {
  const uint32_t start = PackPoint(200, 200);
  const uint16_t tile = PosToTileIndex(start);
  uint32_t out = 0;
  EXPECT_EQ(FindClearCellNear(start, &out), 0);
  EXPECT_EQ(out, start);
  // Blocked start; the first step (1, 1) lands on higher ground, the second
  // step (-1, 0) back on the start's height.
  MapState.Layers.Move[tile] = 15;
  // Steps are one tile of 16 pixels and add up: from (200, 200), the step (1, 1) gives (216, 216),
  // and (-1, 0) from there gives (200, 216).
  SetTileGroundHeight(PosToTileIndex(PackPoint(216, 216)), 8);
  MapState.Layers.Move[PosToTileIndex(PackPoint(200, 216))] = 3;  // costly, but passable
  EXPECT_EQ(FindClearCellNear(start, &out), 0);
  EXPECT_EQ(out, PackPoint(200, 216));
  // Nothing anywhere: the walk gives up.
  for (int t = 0; t < kTiles * kTiles; ++t) MapState.Layers.Move[t] = 20;
  EXPECT_EQ(FindClearCellNear(start, &out), -1);
  // On failure the output still holds the start, so the caller has to look at the return value.
  EXPECT_EQ(out, start);
}

TEST_F(UnitTest, ResetsClearOrdersRoutesAndTimers) {
  Unit* u = MakeUnit(kItemTypeTrooper, 0);
  u->Destination = u->MoveGoal = PackPoint(5, 5);
  u->OrderTargetUid = u->AttackTargetUid = 1234;
  u->RouteGoal = PackPoint(9, 9);
  u->Route.WaypointCount = 4;
  u->Route.Waypoints[255] = 77;
  u->HomePoint = PackPoint(1, 1);
  u->HitDirection = 64;
  u->NextSearchTime = 999;
  u->item.Facing = 32;
  UnitResetState(u);
  // Fields are joined with OR, so the result is 0 only if each of them was cleared.
  EXPECT_EQ(u->Destination | u->MoveGoal | u->OrderTargetUid | u->AttackTargetUid | u->RouteGoal, 0u);
  EXPECT_EQ(u->Route.WaypointCount, 0);
  EXPECT_EQ(u->Route.Waypoints[255], 0u);
  // The home point survives the reset, and the rest facing is taken from the way the unit faces at
  // that moment.
  EXPECT_EQ(u->HomePoint, static_cast<uint32_t>(PackPoint(1, 1)));
  EXPECT_EQ(u->RestFacing, 32);
  EXPECT_EQ(u->HitDirection | u->NextSearchTime, 0u);

  Unit* flamer = MakeUnit(kItemTypeTrooper, 0);
  SetTrooperFields(&flamer->item, 3, 0, 0);
  flamer->LastFireTime = flamer->OrderTargetUid = 55;
  UnitResetAfterLoad(flamer);  // not a fresh start: untouched
  EXPECT_EQ(flamer->LastFireTime, 55u);
  // UnitResetAfterLoad acts only when this is set; a game resumed from a save keeps its timers and
  // orders.
  GameInfo.FreshStart = 1;
  UnitResetAfterLoad(flamer);
  EXPECT_EQ(flamer->LastFireTime | flamer->OrderTargetUid, 0u);
  EXPECT_LT(flamer->NextSearchTime, 500u);
  EXPECT_EQ(flamer->AiMode, kAiIgnore);
}

TEST_F(UnitTest, KindPredicates) {
  Unit* boat = MakeUnit(kItemTypeVehicle);
  Unit* gun = MakeUnit(kItemTypeVehicle);
  Unit* copter = MakeUnit(kItemTypeCopter);
  Unit* walker = MakeUnit(kItemTypeCreature);
  Unit* flyer = MakeUnit(kItemTypeCreature);
  Unit* flea = MakeUnit(kItemTypeCreature);
  // Vehicle type 8 is a watercraft and type 12 cannot move. The casts reach fields that follow the
  // common unit part.
  reinterpret_cast<Vehicle*>(boat)->VehicleType = 8;
  reinterpret_cast<Vehicle*>(gun)->VehicleType = 12;
  reinterpret_cast<Creature*>(flyer)->flyer.climbRate = 1.0f;
  reinterpret_cast<Creature*>(flea)->flyer.subtype = 6;
  reinterpret_cast<Creature*>(flea)->flyer.climbRate = 1.0f;
  EXPECT_EQ(VehicleIsWatercraft(&boat->item), 1);
  EXPECT_EQ(VehicleIsWatercraft(&gun->item), 0);
  EXPECT_EQ(VehicleIsImmobile(&gun->item), 1);
  EXPECT_EQ(VehicleIsImmobile(&boat->item), 0);
  // A raised vehicle counts as immobile whatever its type: the same boat passed as mobile just
  // before.
  boat->item.Altitude = 17;
  GridItemChanged(&boat->item);
  EXPECT_EQ(VehicleIsImmobile(&boat->item), 1);
  EXPECT_EQ(UnitIsAirborne(&copter->item), 1);  // standing on the ground too
  EXPECT_EQ(UnitIsAirborne(&walker->item), 0);
  // A creature with a climb rate counts as airborne even at ground level, unlike the walker, which
  // has none.
  EXPECT_EQ(UnitIsAirborne(&flyer->item), 1);
  EXPECT_EQ(UnitIsAirborne(&flea->item), 0);  // type 6 flies only above its ground
  flea->item.Altitude = 3;
  GridItemChanged(&flea->item);
  EXPECT_EQ(UnitIsAirborne(&flea->item), 1);
  Item* rock = Make(kItemTypeObject, 10, 10);
  EXPECT_EQ(IsUnit(rock), 0);
  EXPECT_EQ(AsUnit(rock), nullptr);
  EXPECT_EQ(UnitFromUid(rock->Uid), nullptr);
  EXPECT_EQ(UnitFromUid(copter->item.Uid), copter);
  // Callers may pass null to these predicates and get 0 back, without checking first.
  for (auto* predicate : {IsUnit, IsTrooper, IsVehicle, IsCopter, IsCreature, IsBalloon, IsPuck, IsAirMine,
                          UnitIsAirborne, TrooperIsHero, VehicleIsImmobile})
    EXPECT_EQ(predicate(nullptr), 0);
}

TEST_F(UnitTest, MedkitHealsTroopersByTheMedkitsDamageValue) {
  WeaponDef medkit{};
  medkit.type = kWeaponMedkit;
  // For a medkit the damage field is the percentage healed: 100 * 40 / 100 = 40, and 30 + 40 = 70.
  // The walk visits the jeep too, but the callback leaves it alone.
  medkit.damage = 40;
  ASSERT_TRUE(DefRowAppend(WeaponDefs, medkit, 50));
  Unit* trooper = MakeUnit(kItemTypeTrooper);
  Unit* jeep = MakeUnit(kItemTypeVehicle);
  for (Unit* u : {trooper, jeep}) {
    u->item.FullHealth = 100;
    u->item.Health = 30;
  }
  SideForEachUnit(0, MedkitHealCallback);
  EXPECT_EQ(trooper->item.Health, 70);  // 40 percent of full health
  EXPECT_EQ(jeep->item.Health, 30);
  FreeWeaponDefs();
}

TEST_F(UnitTest, SpecialNamedTrooper) {
  Item* named = Make(kItemTypeTrooper, 40, 40, {-8, -8, 8, 8}, kItemMap, 0, "heroine");
  Item* other = Make(kItemTypeTrooper, 40, 40, {-8, -8, 8, 8}, kItemMap, 0, "nobody");
  // Both name and kind must match: "heroine" counts as kind 9 but not as kind 10, and another name
  // does not count even as kind 9.
  for (Item* t : {named, other}) SetTrooperFields(t, 9, 0, 0);
  EXPECT_EQ(TrooperIsSpecialNamed(named), 1);
  EXPECT_EQ(TrooperIsSpecialNamed(other), 0);
  SetTrooperFields(named, 10, 0, 0);
  EXPECT_EQ(TrooperIsSpecialNamed(named), 0);
}

TEST_F(UnitTest, CurrentWeaponBySlot) {
  Unit* trooper = MakeUnit(kItemTypeTrooper);
  Unit* jeep = MakeUnit(kItemTypeVehicle);
  Item* rifle = Make(kItemTypeWeapon, 0, 0);
  Item* cannon = Make(kItemTypeWeapon, 0, 0);
  trooper->SlotUids[3] = rifle->Uid;
  trooper->SelectedSlot = 3;
  jeep->SlotUids[0] = cannon->Uid;
  // A vehicle uses slot 0 whatever is selected, so slot 3 here must not matter; a trooper uses the
  // selected slot.
  jeep->SelectedSlot = 3;
  EXPECT_EQ(UnitCurrentWeapon(trooper), rifle);
  EXPECT_EQ(UnitCurrentWeapon(jeep), cannon);
  // Beyond the sixteen slots, so the answer must be null rather than a read past the array.
  trooper->SelectedSlot = 40;
  EXPECT_EQ(UnitCurrentWeapon(trooper), nullptr);
  EXPECT_EQ(UnitCurrentWeapon(AsUnit(&MakeUnit(kItemTypeCopter)->item)), nullptr);
}

}  // namespace
