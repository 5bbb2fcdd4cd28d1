/*
 * Tests the actions that arm, load and group units: firing, picking up and dropping, choosing a
 * slot, boarding, carrying and setting groups. One table checks which record field each argument
 * is compiled into; the other tests compile a script, raise its events and read the resulting
 * slots, passengers, groups and flags. Many scripts repeat an action or aim it at the wrong kind
 * of item, because such orders must leave the state as it was.
 */
#include <string>

#include "testkit/messages.h"
#include "action_world.h"
#include "testkit/combat.h"
#include "testkit/objects.h"
#include "units/balloon.h"
#include "units/weapon.h"
#include "world/object.h"

namespace {

class CargoActionsTest : public ActionWorldTest {
 protected:
  void SetUp() override {
    ActionWorldTest::SetUp();
    testkit::AddWeaponTemplates();
  }
  void TearDown() override {
    SelectionClear();
    FreeAllItems();
    // Items are freed above, before the registries of their objects go. The base class then clears
    // the selection and the items once more, which finds nothing left.
    FreeObjectRegistries();
    testkit::ResetObjects();
    ActionWorldTest::TearDown();
  }
  // The guns lie on the map. Without a name the gun is created all the same, but scripts cannot
  // refer to it.
  static Item* Gun(const char* name, int x, int y) {
    Item* gun = testkit::MakeWeapon(9, 10, 4, x, y, kItemMap);
    if (gun && name) SetItemScriptName(gun, name);
    return gun;
  }
};

TEST_F(CargoActionsTest, ArgumentsGoToTheirFields) {
  // Some fields are used for something other than their name: where an action has a holder, army
  // carries the holder's name index and arg1 the weapon or item. The direction 320 is stored as
  // 64, which is 320 less 256, and a missing direction as -1. An inventory choice by number fills
  // value; by name it leaves -1 there and fills arg1.
  const struct {
    const char* action;
    int32_t code, value, varX;
    int16_t x;
    const char* first;
    const char* second;
    const char* holder;
  } cases[] = {
      {"fireweapon \"gun\" \"a\" 320 ( 50 , 60 )", 73, 64, 0, 50, "gun", nullptr, "a"},
      {"fireweapon \"gun\" \"a\" \"b\"", 73, -1, 0, 0, "gun", "b", "a"},
      {"unitfire \"a\" ( 50 , 60 )", 74, -1, 0, 50, "a", nullptr, nullptr},
      {"dropitem \"a\" \"gun\"", 75, 0, 0, 0, "gun", nullptr, "a"},
      {"setunitgroup \"a\" 12", 79, 12, 0, 0, "a", nullptr, nullptr},
      {"setsquadleader \"a\" v", 80, 0, 1, 0, "a", nullptr, nullptr},
      {"entervehicle \"a\" \"b\"", 81, 0, 0, 0, "a", "b", nullptr},
      {"exitvehicle \"a\" \"b\"", 82, 0, 0, 0, "a", "b", nullptr},
      {"exitvehicleall \"a\"", 83, 0, 0, 0, "a", nullptr, nullptr},
      {"carry \"a\" \"b\"", 98, 0, 0, 0, "a", "b", nullptr},
      {"pickupitem \"a\" \"gun\"", 102, 0, 0, 0, "gun", nullptr, "a"},
      {"selectinventoryitem \"a\" 3", 103, 3, 0, 0, nullptr, nullptr, "a"},
      {"selectinventoryitem \"a\" \"gun\"", 103, -1, 0, 0, "gun", nullptr, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // Each case starts with no compounds and a fresh name table, so nothing from the previous
    // script is mistaken for this one's.
    ShutDownEventSystem();
    InitNameTable();
    Script(c.action);
    // The newest compound is at the head of the list: that is the "later" block, and the "go"
    // block with the tested action comes second.
    ASSERT_TRUE(CompoundList && CompoundList->next);
    const ThingToDo& a = CompoundList->next->actions[0];
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.value, c.value);
    // What matters is whether a variable was recorded, not which index it got.
    EXPECT_EQ(a.varX != 0, c.varX != 0);
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.arg1, c.first ? Index(c.first) : 0);
    if (c.second) {
      EXPECT_EQ(a.arg2, Index(c.second));
    }
    if (c.holder) {
      EXPECT_EQ(a.army, Index(c.holder));
    }
  }
}

// Groups are 1 to 12: a number outside is refused when compiled, a
// variable's value outside is ignored when the action runs.
TEST_F(CargoActionsTest, GroupsOutsideTheTwelveAreRefused) {
  for (const char* bad : {"setunitgroup \"a\" 13", "setunitgroup \"a\" 0", "setsquadleader \"a\" -1"}) {
    SCOPED_TRACE(bad);
    ShutDownEventSystem();
    InitNameTable();
    DashMessagesShown().clear();
    Compile(std::string("IF go THEN ") + bad + "\n", "bad.txt");
    EXPECT_TRUE(ShownContaining("group must be 1 to 12"));
    // A refused group drops the whole statement, so nothing is linked.
    EXPECT_EQ(CompoundList, nullptr);
  }
  // The names are reset before the troopers exist; doing it afterwards would lose the names the
  // script finds them by.
  ShutDownEventSystem();
  InitNameTable();
  Item* a = Trooper("a", 0, 200, 200);
  Item* b = Trooper("b", 0, 240, 200);
  ASSERT_TRUE(a && b);
  Script("setunitgroup \"a\" v, setsquadleader \"b\" v");
  // The starting groups are remembered because the bad values must change nothing, whatever those
  // groups are.
  const int32_t groupA = AsUnit(a)->Group, groupB = AsUnit(b)->Group;
  for (int32_t value : {13, -5, 0, 2147483647}) {
    SetVar("v", value);
    Raise("go");
    EXPECT_EQ(AsUnit(a)->Group, groupA) << value;
    EXPECT_EQ(AsUnit(b)->Group, groupB) << value;
  }
  SetVar("v", 4);
  Raise("go");
  EXPECT_EQ(AsUnit(a)->Group, 4);
  // Groups count from 1 but the leaders' array from 0, so group 4 is entry 3.
  EXPECT_EQ(GroupLeaders[3], b->Uid);
}

TEST_F(CargoActionsTest, SlotsTakeDropAndSelect) {
  Item* a = Trooper("a", 0, 200, 200);
  Item* gun = Gun("gun", 210, 200);
  Item* spare = Gun("spare", 220, 200);
  ASSERT_TRUE(a && gun && spare);
  Unit* u = AsUnit(a);
  u->SlotUids[0] = spare->Uid;  // the weapon in hand is never dropped
  // Taken off the map by hand, the way a carried weapon is, since slot 0 was filled without a
  // pickup.
  ItemUndeploy(spare);
  Compile(
      "IF take THEN pickupitem \"a\" \"gun\", pickupitem \"a\" \"gun\"\n"
      "IF pick THEN selectinventoryitem \"a\" 5, selectinventoryitem \"a\" \"gun\"\n"
      "IF drop THEN dropitem \"a\" \"spare\", dropitem \"a\" \"gun\"\n");
  // The gun is picked up twice. The second time must not fill another slot, so slot 2 stays empty.
  Raise("take");
  EXPECT_EQ(u->SlotUids[1], gun->Uid);
  EXPECT_EQ(u->SlotUids[2], 0u);
  EXPECT_TRUE(gun->Flags & kItemUndeployed);
  // Set back to 0, so that a 1 afterwards must come from the selection by name, which finds the
  // gun in slot 1.
  u->SelectedSlot = 0;
  Raise("pick");
  EXPECT_EQ(u->SelectedSlot, 1);
  // The trooper walks away from where the gun lay at 210, so finding it at 300 proves that it is
  // dropped at its holder's place.
  a->X = 300;
  Raise("drop");
  EXPECT_EQ(u->SlotUids[0], spare->Uid);
  EXPECT_NE(u->SlotUids[1], gun->Uid);
  EXPECT_FALSE(gun->Flags & kItemUndeployed);
  EXPECT_EQ(gun->X, 300);
}

TEST_F(CargoActionsTest, BoardingAndLeaving) {
  Item* jeep = Vehicle("jeep", 0, 0, 400, 400);
  Item* a = Trooper("a", 0, 380, 400);
  Item* b = Trooper("b", 0, 420, 400);
  Item* c = Trooper("c", 0, 400, 380);
  ASSERT_TRUE(jeep && a && b && c);
  // Room for one more than the three troopers, so a full jeep cannot be the reason if one stays
  // outside.
  AsVehicle(jeep)->Capacity = 4;
  // The count goes from 3 to 2 to 0. The odd orders must not disturb it: a jeep entering a
  // trooper, a second exit by b, and emptying a trooper.
  Compile(
      "IF in THEN entervehicle \"a\" \"jeep\", entervehicle \"b\" \"jeep\", entervehicle \"c\" \"jeep\", "
      "entervehicle \"jeep\" \"a\"\n"
      "IF out THEN exitvehicle \"b\" \"jeep\", exitvehicle \"b\" \"jeep\"\n"
      "IF all THEN exitvehicleall \"jeep\", exitvehicleall \"a\"\n");
  Raise("in");
  ASSERT_EQ(AsVehicle(jeep)->Passengers.count, 3);
  EXPECT_TRUE(a->Flags & kItemUndeployed);
  Raise("out");
  EXPECT_EQ(AsVehicle(jeep)->Passengers.count, 2);
  EXPECT_FALSE(b->Flags & kItemUndeployed);
  Raise("all");
  EXPECT_EQ(AsVehicle(jeep)->Passengers.count, 0);
  EXPECT_FALSE(a->Flags & kItemUndeployed);
  EXPECT_FALSE(c->Flags & kItemUndeployed);
}

TEST_F(CargoActionsTest, ABalloonCarriesItsLoad) {
  Item* balloon = Balloon("balloon", 0, 300, 300);
  Item* a = Trooper("a", 0, 300, 300);
  Item* jeep = Vehicle("jeep", 0, 0, 500, 500);
  ASSERT_TRUE(balloon && a && jeep);
  // After the first order, neither a jeep as carrier nor a load that does not exist may take the
  // trooper from the balloon.
  Script("carry \"balloon\" \"a\", carry \"jeep\" \"a\", carry \"balloon\" \"nothing\"");
  Raise("go");
  EXPECT_EQ(BalloonCarriedUid(balloon), a->Uid);
}

TEST_F(CargoActionsTest, FiringTurnsATrooperAndKeepsTheWeaponsArmy) {
  Item* a = Trooper("a", 0, 300, 300);
  Item* gun = Gun("gun", 300, 300);
  ASSERT_TRUE(a && gun);
  // Any facing other than 0 will do here; it makes the turn visible.
  a->Facing = 100;
  Script("fireweapon \"gun\" \"a\" 0 ( 600 , 600 ), unitfire \"nobody\" ( 1 , 1 )");
  Raise("go");
  EXPECT_EQ(a->Facing, 0);  // north, whatever the target's direction
  // The trooper belongs to army 0, so a 4 here shows that firing did not hand the gun to the
  // shooter's army.
  EXPECT_EQ(gun->Army, 4);
}

}  // namespace
