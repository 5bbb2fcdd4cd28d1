/*
 * Covers the player's selection, its leader and the numbered groups. UnitSelection holds uids,
 * with the chosen leader at index 0, while kStateSelected on the item and GameInfo.ControlledUnit
 * repeat part of that state, so the tests check them together. SelectionGet also drops members
 * that no longer qualify, which means a look at the selection can change it. Both the selection
 * and the group leaders are saved and loaded, and short data is refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shell/savestream.h"
#include "tests/units/unit_world_fixture.h"

namespace {

class SelectionTest : public UnitWorldTest {
 protected:
  // The grade matters for the choice of leader and x for the release of a follower; elsewhere the
  // troopers may share one spot.
  Unit* Trooper(int grade = 1, int x = 300) {
    Unit* u = MakeUnit(kItemTypeTrooper, 0, x, 300);
    u->StatsGrade = static_cast<uint8_t>(grade);
    return u;
  }
  // The hero is known in two places, by his own trooper fields and by GameInfo.HeroUid, and both
  // are set here.
  void MakeHero(Unit* u) {
    SetTrooperFields(&u->item, 25, 1, 0);
    GameInfo.HeroUid = u->item.Uid;
  }
};

TEST_F(SelectionTest, AddRefusesWhatCannotBeSelected) {
  Unit* ok = Trooper();
  Unit* ai = Trooper();
  ai->AiControlled = 1;
  Unit* frozen = Trooper();
  frozen->Frozen = 1;
  Unit* dead = Trooper();
  dead->item.Health = 0;
  Unit* emptyTank = MakeUnit(kItemTypeVehicle, 0, 300, 300);
  Unit* tank = MakeUnit(kItemTypeVehicle, 0, 300, 300);
  // One uid in Passengers is what sets this tank apart from emptyTank and lets it be selected.
  UidListAppend(&reinterpret_cast<Vehicle*>(tank)->Passengers, 1000000);
  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 300);
  // The result does not tell success from refusal: 0 comes back for a first add, for the member at
  // index 0, and for the dead trooper, the empty tank and the copter. The count and kStateSelected
  // below show who got in.
  EXPECT_EQ(SelectionAdd(&ok->item, 0), 0);
  EXPECT_EQ(SelectionAdd(&ok->item, 0), 0);  // already there: its index
  EXPECT_EQ(SelectionAdd(&ai->item, 0), 1);  // the flag's value
  EXPECT_EQ(SelectionAdd(&frozen->item, 0), 1);
  EXPECT_EQ(SelectionAdd(&dead->item, 0), 0);
  EXPECT_EQ(SelectionAdd(&emptyTank->item, 0), 0);
  EXPECT_EQ(SelectionAdd(&copter->item, 0), 0);
  EXPECT_EQ(SelectionAdd(&tank->item, 0), 0);
  EXPECT_EQ(SelectionAdd(&tank->item, 0), 1);
  EXPECT_EQ(UnitSelection.count, 2);
  EXPECT_TRUE(ok->item.State & kStateSelected);
  EXPECT_FALSE(ai->item.State & kStateSelected);

  // The 65th unit is refused.
  SelectionFree();
  for (int i = 0; i < kMaxSelection; ++i) SelectionAdd(&Trooper()->item, 0);
  Unit* extra = Trooper();
  SelectionAdd(&extra->item, 0);
  EXPECT_EQ(UnitSelection.count, kMaxSelection);
  EXPECT_FALSE(extra->item.State & kStateSelected);
}

TEST_F(SelectionTest, LeaderChoice) {
  Unit* g2 = Trooper(2);
  Unit* g3a = Trooper(3);
  Unit* g3b = Trooper(3);
  for (Unit* u : {g2, g3a, g3b}) SelectionAdd(&u->item, 0);
  // With no unit asked for, the highest grade leads, and of the two with grade 3 the one added
  // first. The leader is moved to index 0.
  SelectionChooseLeader(nullptr);
  EXPECT_EQ(GameInfo.ControlledUnit, &g3a->item);
  EXPECT_EQ(UnitSelection.array[0], g3a->item.Uid);
  SelectionChooseLeader(&g2->item);
  EXPECT_EQ(GameInfo.ControlledUnit, &g2->item);

  Unit* hero = Trooper(1);
  MakeHero(hero);
  SelectionAdd(&hero->item, 0);
  // The same request as before now fails: a selected hero leads whatever his grade, here the
  // lowest of all.
  SelectionChooseLeader(&g2->item);
  EXPECT_EQ(GameInfo.ControlledUnit, &hero->item);
  EXPECT_EQ(UnitSelection.array[0], hero->item.Uid);
}

TEST_F(SelectionTest, PruneDropsEmptiedVehiclesAndReleasesThem) {
  Unit* tank = MakeUnit(kItemTypeVehicle, 0, 300, 300);
  UidListAppend(&reinterpret_cast<Vehicle*>(tank)->Passengers, 1000000);
  Unit* t = Trooper();
  SelectionAdd(&tank->item, 0);
  SelectionAdd(&t->item, 1);
  ASSERT_EQ(GameInfo.ControlledUnit, &tank->item);
  tank->PlayerControlled = 1;
  tank->AttackTargetUid = 5;
  // Emptied without telling the selection, which finds out at the next SelectionGet.
  UidListFree(&reinterpret_cast<Vehicle*>(tank)->Passengers);
  int count = 0;
  const uint32_t* members = SelectionGet(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(members[0], t->item.Uid);
  EXPECT_FALSE(tank->item.State & kStateSelected);
  EXPECT_EQ(tank->PlayerControlled, 0);
  EXPECT_EQ(tank->AttackTargetUid, 0u);
  // Control does not pass to the trooper that is left.
  EXPECT_EQ(GameInfo.ControlledUnit, nullptr);
}

TEST_F(SelectionTest, ReleasedFollowerHeadsForItsPlaceAtTheLeadersGoal) {
  Unit* leader = Trooper(1, 300);
  Unit* follower = Trooper(1, 330);
  UnitSetTarget(&follower->item, &leader->item);
  leader->MoveGoal = PackPoint(600, 300);
  uint32_t spot = 0;
  // Worked out before the release, which clears the follower's order. It is the follower's place
  // with the leader still at (300, 300).
  GetTargetAttackPosition(&follower->item, &leader->item, &spot);
  SelectionReleaseUnit(&follower->item);
  // The offset from the leader to that place is carried over to his goal: a place at (300, 354)
  // would give (600 + 300 - 300, 354) = (600, 354). y needs no shift, since leader and goal both
  // have y = 300.
  EXPECT_EQ(follower->MoveGoal, PackPoint(600 + PointX(spot) - 300, PointY(spot)));
  EXPECT_EQ(follower->Destination, follower->MoveGoal);
  EXPECT_EQ(follower->PlayerMovePending, 1);
  EXPECT_EQ(follower->OrderTargetUid, 0u);
}

TEST_F(SelectionTest, ClearAndRemove) {
  Unit* a = Trooper();
  Unit* b = Trooper();
  SelectionAdd(&a->item, 0);
  SelectionAdd(&b->item, 1);
  SelectionRemove(&a->item, 1);
  EXPECT_EQ(UnitSelection.count, 1);
  EXPECT_FALSE(a->item.State & kStateSelected);
  EXPECT_EQ(GameInfo.ControlledUnit, &b->item);
  SelectionClear();
  EXPECT_EQ(UnitSelection.count, 0);
  EXPECT_EQ(UnitSelection.array, nullptr);
  EXPECT_FALSE(b->item.State & kStateSelected);
  EXPECT_EQ(GameInfo.ControlledUnit, nullptr);
}

TEST_F(SelectionTest, SavedSectionRoundTripAndRefusals) {
  Unit* a = Trooper();
  Unit* b = Trooper();
  SelectionAdd(&a->item, 0);
  SelectionAdd(&b->item, 0);
  SaveStream out;
  ASSERT_EQ(SaveSelection(&out), 1);
  // A count of 4 bytes and two uids of 4 bytes each.
  ASSERT_EQ(out.data.size(), 12u);
  SelectionFree();
  // Wiped by hand, so that kStateSelected found after loading must have been set by LoadSelection.
  a->item.State = b->item.State = 0;

  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadSelection(&in), 1);
  ASSERT_EQ(UnitSelection.count, 2);
  EXPECT_EQ(UnitSelection.array[1], b->item.Uid);
  EXPECT_TRUE(b->item.State & kStateSelected);

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The last row promises three uids but brings one, 0x3E9 = 1001. A refused load must leave the
  // two units loaded before in place.
  const Bad bad[] = {
      {"empty", {}},
      {"count over 64", {65, 0, 0, 0}},
      {"count past the bytes", {3, 0, 0, 0, 0xE9, 3, 0, 0}},
  };
  for (const Bad& c : bad) {
    SaveStreamOpenRead(&in, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(LoadSelection(&in), 0) << c.what;
    EXPECT_EQ(UnitSelection.count, 2) << c.what;  // nothing loaded
  }
  // Uids that resolve to nothing leave nothing behind; any item that exists
  // is kept as saved, and the next look at the selection drops what cannot
  // be in it.
  Item* crate = Make(kItemTypeWeapon, 300, 300, {0, 0, 1, 1}, kItemMap, 0);
  std::vector<uint8_t> gone = {3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // The third uid is at 4 + 2 * 4 = 12. The other two, 1 and 0xFFFFFFFF, resolve to nothing, so
  // one of three saved entries remains.
  std::memcpy(&gone[12], &crate->Uid, 4);
  SaveStreamOpenRead(&in, gone.data(), gone.size());
  ASSERT_EQ(LoadSelection(&in), 1);
  ASSERT_EQ(UnitSelection.count, 1);
  EXPECT_EQ(UnitSelection.array[0], crate->Uid);
  EXPECT_TRUE(crate->State & kStateSelected);
  int count = -1;
  SelectionGet(&count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(crate->State & kStateSelected);
}

TEST_F(SelectionTest, Groups) {
  Unit* a = Trooper();
  Unit* b = Trooper();
  // Groups count from 1 and GroupLeaders from 0, so group 3 is at index 2. The first unit assigned
  // becomes leader, and the second joins without replacing it.
  GroupAssign(3, &a->item);
  GroupAssign(3, &b->item);
  EXPECT_EQ(GroupLeaders[2], a->item.Uid);
  EXPECT_EQ(b->Group, 3);
  Unit* ai = Trooper();
  ai->AiControlled = 1;
  GroupAssign(4, &ai->item);
  EXPECT_EQ(GroupLeaders[3], 0u);

  Unit* hero = Trooper();
  MakeHero(hero);
  // The hero is refused for group 2 and accepted for group 1. Group numbers run from 1 to 12, so
  // 13 and 0 fail below.
  EXPECT_EQ(GroupSetLeader(2, &hero->item), 0);
  EXPECT_EQ(GroupSetLeader(1, &hero->item), 1);
  EXPECT_EQ(GroupSetLeader(1, &b->item), 0);  // the hero keeps group 1
  EXPECT_EQ(GroupSetLeader(3, &b->item), 1);
  EXPECT_EQ(GroupSetLeader(13, &b->item), 0);
  EXPECT_EQ(GroupSetLeader(0, &b->item), 0);

  SaveStream out;
  ASSERT_EQ(SaveGroupLeaders(&out), 1);
  // 12 groups of 4 bytes each, which makes the 47 bytes offered at the end one too few.
  ASSERT_EQ(out.data.size(), 48u);
  ClearGroupLeaders();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadGroupLeaders(&in), 1);
  EXPECT_EQ(GroupLeaders[0], hero->item.Uid);
  EXPECT_EQ(GroupLeaders[2], b->item.Uid);
  SaveStreamOpenRead(&in, out.data.data(), 47);
  EXPECT_EQ(LoadGroupLeaders(&in), 0);
}

}  // namespace
