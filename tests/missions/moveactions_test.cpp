/*
 * Compiles and runs the script actions that move, turn and set up items: position, facing, speed,
 * flags, owner, force fields and flight settings. The first two tests look at the compiler,
 * checking where arguments land in a ThingToDo and which message a bad one gives. The others place
 * items in the world, raise events and read the items afterwards, with one calling ScriptMoveItem
 * directly. Compiled actions, names and messages are shared globals, so the table tests reset the
 * event system and name table before every row.
 */
#include <string>

#include "testkit/messages.h"
#include "action_world.h"
#include "missions/moveactions.h"
#include "units/creature.h"
#include "world/flight.h"
#include "world/force.h"

namespace {

class MoveActionsTest : public ActionWorldTest {
 protected:
  // Takes the second entry of the list, which is the older IF when there are two, as new ones go
  // in front. With fewer than two it returns the empty action, which is static so that the
  // reference stays valid.
  const ThingToDo& First() {
    static const ThingToDo none{};
    return CompoundList && CompoundList->next ? CompoundList->next->actions[0] : none;
  }
};

// Facings wrap at 256: 320 is stored as 64 and 300 as 44, while the velocity 300 is kept whole. A
// facing toward a point has value -1 and the point in x. An owner given as a number is stored one
// higher, 3 as 4, but blue is stored as 2. For setforce, value is the shape, value2 the first
// distance, and army tells what it affects: 4 for air, 1 for ground. The "oops" row still yields
// an action, with value 0.
TEST_F(MoveActionsTest, ArgumentsGoToTheirFields) {
  const struct {
    const char* action;
    int32_t code, value, value2, army, kind, arg2;
    int16_t x, facing;
    bool variable;
  } cases[] = {
      {"moveitem \"a\" + ( 5 , 0 )", 40, 0, 0, 0, 0, 0, 5, 0, false},
      {"setfacing \"a\" 320", 41, 64, 0, 0, 0, 0, 0, 0, false},
      {"setfacing \"a\" ( 40 , 50 )", 41, -1, 0, 0, 0, 0, 40, 0, false},
      {"setfacing \"a\" refvar v", 41, 0, 0, 0, 0, 0, 0, 0, true},
      {"setgunfacing \"a\" 300", 42, 44, 0, 0, 0, 0, 0, 0, false},
      {"setgunfacing \"a\" refvar v", 42, 0, 0, 0, 0, 0, 0, 0, true},
      {"setgunfacing \"a\" \"oops\"", 42, 0, 0, 0, 0, 0, 0, 0, false},
      {"setvelocity \"a\" 300", 113, 300, 0, 0, 0, 0, 0, 0, false},
      {"setitemflag \"a\" strategic 1", 67, 1, 0, 0, 0, 0, 0, 0, false},
      {"setitemflag \"a\" stratsquare 1", 68, 1, 0, 0, 0, 0, 0, 0, false},
      {"setitemflag \"a\" invincible 0", 69, 0, 0, 0, 0, 0, 0, 0, false},
      {"setitemflag \"a\" targetobjects 1", 70, 1, 0, 0, 0, 0, 0, 0, false},
      {"setitemowner \"a\" blue", 71, 2, 0, 0, 0, 0, 0, 0, false},
      {"setitemowner \"a\" 3", 71, 4, 0, 0, 0, 0, 0, 0, false},
      {"setforce \"a\" none", 23, 0, 0, 0, 0, 0, 0, 0, false},
      {"setforce \"a\" omni ( 100 , 100 ) 300 wave 20 50 200 air 7 8 9", 23, 1, 50, 4, 0, 0, 100, 44, false},
      {"setforce \"a\" rect ( 100 , 100 ) 0 flat 0 5 200 ground refvar v 8 9", 23, 2, 5, 1, 0, 0, 100, 0, true},
      {"setforcecolor \"a\" black", 31, 0, 0, 0, 0, 5, 0, 0, false},
      {"setairmap \"a\" 1", 84, 1, 0, 0, 0, 0, 0, 0, false},
      {"setairvariance \"a\" 30", 85, 30, 0, 0, 0, 0, 0, 0, false},
      {"land \"a\"", 86, 0, 0, 0, 0, 0, 0, 0, false},
      {"setstep \"a\" 12", 92, 12, 0, 0, 0, 0, 0, 0, false},
      {"dowinch \"a\" 1", 96, 1, 0, 0, 0, 0, 0, 0, false},
      {"setbeacon \"a\" 2", 109, 2, 0, 0, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    Script(c.action);
    const ThingToDo& a = First();
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.arg1, Index("a"));
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(a.value2, c.value2);
    EXPECT_EQ(a.army, c.army);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.arg2, c.arg2);
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.facing, c.facing);
    // Compares two truths: rows with refvar must refer to v, and the others must not, whatever
    // else their varX holds.
    EXPECT_EQ(a.varX == Index("v"), c.variable);
  }
  // The last fields of a force.
  ShutDownEventSystem();
  InitNameTable();
  // Sets the numbers apart so that swapped fields would show: rate 20, distances 50 and 200, then
  // 7, 8 and an angle of 265, which wraps to 9.
  Script("setforce \"a\" omni ( 100 , 100 ) 300 wave 20 50 200 air 7 8 265");
  EXPECT_EQ(First().decayMode, 2);
  EXPECT_EQ(First().decayRate, 20);
  EXPECT_EQ(First().maxDistance, 200);
  EXPECT_EQ(First().other, 7);
  EXPECT_EQ(First().period, 8);
  EXPECT_EQ(First().angle, 9);
}

TEST_F(MoveActionsTest, BadArgumentsAreCompileErrors) {
  const struct {
    const char* action;
    const char* message;
  } cases[] = {
      {"setitemflag \"a\" hidden 1", "Expected {strategic} in setitemflag"},
      {"setairvariance \"a\" 0", "expected non-zero variance"},
      {"setforcecolor \"a\" none", "Expected Transtable Color "},
      {"setforce \"a\" push", "Expected force type '"},
      {"setforce \"a\" omni ( 1 , 1 ) up", "Expected force heading"},
      {"setforce \"a\" omni ( 1 , 1 ) 0 slow", "Expected force decay "},
      {"setforce \"a\" omni ( 1 , 1 ) 0 flat 0 5 200 space", "Expected force affects"},
      {"setvelocity \"a\" refvar w", "expected variable name but variable  not declared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    // Messages pile up in one shared list, so without clearing it a row could pass on the text of
    // an earlier row.
    DashMessagesShown().clear();
    Compile(std::string("IF go THEN ") + c.action + "\nIF later THEN trace 0\n", "bad.txt");
    EXPECT_TRUE(ShownContaining(c.message));
  }
  // A value that is no number leaves the refvar hint behind.
  ShutDownEventSystem();
  InitNameTable();
  DashMessagesShown().clear();
  Compile("IF go THEN setvelocity \"a\" v, bogus 5\n", "hint.txt");
  EXPECT_TRUE(ShownContaining("Did you forget to use refvar?"));
}

TEST_F(MoveActionsTest, ItemsMoveAndTurn) {
  Item* tank = Vehicle("tank", 1, 0, 300, 300);
  Item* jeep = Vehicle("jeep", 0, 0, 600, 600);
  ASSERT_TRUE(tank && jeep);
  // The plus sign makes a position relative to the item, so "step" takes X from 300 to 400;
  // without it "jump" sets X and Y outright. The events are raised in an order that matters, as
  // the facing checked later starts from where "jump" put the tank.
  Compile(
      "VARIABLE v 64\n"
      "IF stay THEN moveitem \"tank\" + ( 0 , 0 )\n"
      "IF step THEN moveitem \"tank\" + ( 100 , 0 )\n"
      "IF jump THEN moveitem \"tank\" ( 200 , 500 )\n"
      "IF look THEN setfacing \"tank\" \"jeep\"\n"
      "IF turn THEN setfacing \"tank\" refvar v, setgunfacing \"tank\" 200\n"
      "IF speed THEN setvelocity \"tank\" refvar v\n");
  Raise("stay");
  EXPECT_EQ(tank->X, 300);
  Raise("step");
  EXPECT_EQ(tank->X, 400);
  // The previous position moves along with the new one, so the jump does not remain behind as a
  // distance travelled.
  EXPECT_EQ(tank->PrevX, 400);
  Raise("jump");
  EXPECT_EQ(tank->X, 200);
  EXPECT_EQ(tank->Y, 500);
  // Toward the jeep as it stood at the first run, also when it has moved.
  Raise("look");
  const uint8_t first = DirectionBetween(PackPoint(200, 500), PackPoint(600, 600));
  EXPECT_EQ(tank->Facing, first);
  ItemSetPosition(jeep, PackPoint(200, 100));
  // Cleared so that the next check proves the action wrote the facing again and did not merely
  // leave it alone.
  tank->Facing = 0;
  Raise("look");
  EXPECT_EQ(tank->Facing, first);
  Raise("turn");
  EXPECT_EQ(tank->Facing, 64);
  EXPECT_EQ(AsUnit(tank)->AimFacing, 200);
  tank->Speed = 7;
  // The variable is read when the event runs, not when the script is compiled: v was declared as
  // 64. A negative speed is ignored, so 7 stays, and 12 is then taken.
  SetVar("v", -5);
  Raise("speed");
  EXPECT_EQ(tank->Speed, 7);
  SetVar("v", 12);
  Raise("speed");
  EXPECT_EQ(tank->Speed, 12);
}

TEST_F(MoveActionsTest, AnAirborneItemMovedToTheGroundStaysTenAboveIt) {
  Item* copter = Copter("c", 0, 300, 300);
  Item* tank = Vehicle("tank", 1, 0, 300, 400);
  ASSERT_TRUE(copter && tank);
  // Measured once, at the copter's tile, and used for both items and for targets 20 to the right.
  // If the items are placed elsewhere, the ground there has to have the same height, or the
  // expected altitudes no longer hold.
  const int ground = GroundHeightAtTile(copter->Tile);
  // For the copter, a height at or below the ground is replaced by the ground plus 10, and one
  // just above it is kept: ground + 1 stays ground + 1, with no minimum of 10 applied.
  const struct {
    Item* item;
    int altitude, expected;
  } cases[] = {
      {copter, ground, ground + 10},
      {copter, ground - 5, ground + 10},
      {copter, ground + 1, ground + 1},
      {tank, ground, 50},  // on the ground: the ground height leaves the altitude alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.item == copter ? "copter " : "tank ") << c.altitude);
    const uint32_t start = PackPoint(c.item->X, c.item->Y);
    // A known starting altitude, so that the tank's row can show it unchanged. The position is put
    // back after the row, so both the next move and its ground start from the same place.
    ItemSetAltitude(c.item, 50);
    ScriptMoveItem(c.item->Uid, PackPoint(c.item->X + 20, c.item->Y), c.altitude, 0);
    EXPECT_EQ(c.item->Altitude, c.expected);
    ItemSetPosition(c.item, start);
  }
}

TEST_F(MoveActionsTest, FlagsOwnerForceAndColour) {
  Item* a = Trooper("a", 0, 300, 300);
  Item* balloon = Balloon("balloon", 0, 500, 500);
  ASSERT_TRUE(a && balloon);
  Script(
      "setitemflag \"a\" strategic 1, setitemflag \"a\" stratsquare 1, setitemflag \"a\" invincible 1, "
      "setitemflag \"a\" targetobjects 1, setitemowner \"a\" 3,\n"
      "setforce \"a\" omni ( 100 , 120 ) 0 flat 0 50 200 ground 0 0 0,\n"
      "setforcecolor \"a\" grey, setforcecolor \"balloon\" red");
  Raise("go");
  // Masks two bits and compares with both, so that one of them alone does not pass.
  EXPECT_EQ(a->Flags & 0x810u, 0x810u);
  EXPECT_TRUE(a->Flags & 0x20000000u);
  EXPECT_TRUE(a->Flags & 0x2000000u);
  EXPECT_TRUE(a->State & 0x1000u);
  // The script said 3; the number is stored one higher, as in the compile table.
  EXPECT_EQ(a->Army, 4);
  ASSERT_NE(a->Force, nullptr);
  EXPECT_EQ(a->Force->kind, 1);
  EXPECT_EQ(a->Force->centre, PackPoint(100, 120));
  EXPECT_EQ(AsUnit(a)->Remap, 3);
  // The base colour is changed together with the current one.
  EXPECT_EQ(AsUnit(a)->BaseRemap, 3);
  // The balloon gets the same action with red and must not take its number.
  EXPECT_NE(AsUnit(balloon)->Remap, 4);
}

TEST_F(MoveActionsTest, FlightParametersOfFlyers) {
  Item* copter = Copter("copter", 0, 300, 300);
  Item* balloon = Balloon("balloon", 0, 500, 500);
  Item* a = Trooper("a", 0, 200, 200);
  ASSERT_TRUE(copter && balloon && a);
  // Some of these actions go to items they do not suit. The balloon takes the variance, 25, but
  // not the air map, which stays 0. The trooper gets an air map, a landing and a winch, and the
  // check there is that the event still runs through.
  Script(
      "setairmap \"copter\" 1, setairvariance \"copter\" 40, setstep \"copter\" 12, setbeacon \"copter\" 2,\n"
      "setairvariance \"balloon\" 25, setairmap \"balloon\" 1, setairmap \"a\" 1, land \"a\", dowinch \"a\" 1");
  Raise("go");
  const struct Copter* c = AsCopter(copter);
  EXPECT_EQ(c->flyer.flightHeights, 1);
  EXPECT_EQ(c->flyer.clearance, 40);
  EXPECT_EQ(c->altitudeOffset, 12);
  EXPECT_EQ(c->beaconMode, 2);
  EXPECT_EQ(AsBalloon(balloon)->flyer.clearance, 25);
  EXPECT_EQ(AsBalloon(balloon)->flyer.flightHeights, 0);
}

}  // namespace
