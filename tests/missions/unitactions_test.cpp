/*
 * Takes the scripted unit actions from text to effect: a script is compiled into ThingToDo
 * records, an event is raised by name and the result is read from the items. Some tests stop after
 * compiling and check the fields of the record or the messages shown. The others place units under
 * the names the script uses, raise the event its IF waits for and, where movement or time matters,
 * let the game run some frames. CompoundList, GameInfo and MapState are globals shared with the
 * code under test, so the state one step leaves is what the next one starts from.
 */
#include <string>

#include "testkit/messages.h"
#include "action_world.h"

#include "units/orders.h"

namespace {

class UnitActionsTest : public ActionWorldTest {
 protected:
  // Gives the first action of the second compound in the list, since new compounds go in front. If
  // there is none, an all-zero action is returned, so a script that failed to compile shows as a
  // wrong code and not as a crash.
  const ThingToDo& First() {
    static const ThingToDo none{};
    return CompoundList && CompoundList->next ? CompoundList->next->actions[0] : none;
  }
};

TEST_F(UnitActionsTest, ArgumentsGoToTheirFields) {
  // Where a script leaves something out, the row shows its default: an order without inmode has
  // value -1, and a deploy without facing has facing -1. A mode is stored by number, such as 1 for
  // defend or 3 for standfire. A plus before the point sets relative to 1. Bare numbers, as in
  // undeploy 43 3, go to other and value instead of a name.
  const struct {
    const char* action;
    int32_t code, value, kind, army;
    int16_t facing, x, other;
    int32_t relative;
    bool secondItem;
  } cases[] = {
      {"heal \"a\" 50", 16, 50, 0, 0, 0, 0, 0, 0, false},
      {"beam \"a\" 3000", 17, 3000, 0, 0, 0, 0, 0, 0, false},
      {"setmaxhealth \"a\" 40000", 18, 40000, 0, 0, 0, 0, 0, 0, false},
      {"damage \"a\" 30", 19, 30, 0, 0, 0, 0, 0, 0, false},
      {"damage \"a\" 30 freeze", 19, 30, 6, 0, 0, 0, 0, 0, false},
      {"deploy \"a\"", 26, 0, 0, 0, -1, 0, 0, 0, false},
      {"deploy \"a\" ( 100 , 200 ) 64", 26, 0, 0, 0, 64, 100, 0, 0, false},
      {"deploy \"a\" 128", 26, 0, 0, 0, 128, 0, 0, 0, false},
      {"undeploy 43 3", 27, 3, 0, 0, 0, 0, 43, 0, false},
      {"resurrect \"a\" ( 100 , 200 )", 28, 0, 0, 0, 0, 100, 0, 0, false},
      {"order \"a\" goto + ( 100 , 0 )", 32, -1, 0, 0, 0, 100, 0, 1, false},
      {"order \"a\" goto ( 100 , 20 ) inmode defend", 32, 1, 0, 0, 0, 100, 0, 0, false},
      {"order \"a\" follow \"b\" inmode standfire", 34, 3, 0, 0, 0, 0, 0, 0, true},
      {"order me goto \"b\"", 32, -1, 0, 0, 0, 0, 0, 0, true},
      {"suspendai", 36, 0, 0, 0, 0, 0, 0, 0, false},
      {"reviveai \"a\"", 37, 0, 0, 0, 0, 0, 0, 0, false},
      {"setaimode \"a\" wander", 58, 5, 0, 0, 0, 0, 0, 0, false},
      {"setaipose \"a\" prone", 59, 3, 0, 0, 0, 0, 0, 0, false},
      {"setspeed \"a\" slow", 60, 1, 0, 0, 0, 0, 0, 0, false},
      {"setnpc \"a\" 1", 61, 1, 0, 0, 0, 0, 0, 0, false},
      {"setm80 \"a\" tan", 62, 0, 0, 1, 0, 0, 0, 0, false},
      {"setzombie \"a\"", 63, 0, 0, 0, 0, 0, 0, 0, false},
      {"addexp \"a\" 7", 72, 7, 0, 0, 0, 0, 0, 0, false},
      {"ignoretarget \"a\" \"b\"", 91, 0, 0, 0, 0, 0, 0, 0, true},
      {"setitemtarget \"a\" \"b\"", 99, 0, 0, 0, 0, 0, 0, 0, true},
      {"setlocationtarget \"a\" ( 100 , 5 )", 100, 0, 0, 0, 0, 100, 0, 0, false},
      {"radarguards \"a\" \"b\"", 116, 0, 0, 0, 0, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // Each case starts with an empty event system and a fresh name table, so neither actions nor
    // names of the previous case are left over.
    ShutDownEventSystem();
    InitNameTable();
    Script(c.action);
    const ThingToDo& a = First();
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.army, c.army);
    EXPECT_EQ(a.facing, c.facing);
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.other, c.other);
    EXPECT_EQ(a.relative, c.relative);
    // The table has no column for the first item, so the script text decides whether arg1 is
    // checked; "order me" and the rows without a name skip it.
    if (std::string(c.action).find("\"a\"") != std::string::npos) {
      EXPECT_EQ(a.arg1, Index("a"));
    }
    if (c.secondItem) {
      EXPECT_EQ(a.arg2, Index("b"));
    }
  }
}

TEST_F(UnitActionsTest, BadWordsAreCompileErrors) {
  const struct {
    const char* action;
    const char* message;
  } cases[] = {
      {"setaimode \"a\" sleep", "Expected {attack|defend|ignore|standfire|wander} in setaimode"},
      {"setaipose \"a\" sit", "Expected {stand|kneel|prone|none} in setaipose"},
      {"setspeed \"a\" fast", "Expected {slow|normal} in setspeed"},
      {"heal \"a\" lots", "expected token of different type "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    // Clears the messages of the previous case, which could otherwise satisfy the search below.
    DashMessagesShown().clear();
    Compile(std::string("IF go THEN ") + c.action + "\n", "bad.txt");
    EXPECT_TRUE(ShownContaining(c.message));
  }
  // A bad colour of setm80 is reported and the action is kept, for no army.
  ShutDownEventSystem();
  InitNameTable();
  DashMessagesShown().clear();
  // The second statement lands in front of the first, so the setm80 action is found at
  // CompoundList->next.
  Compile("IF go THEN setm80 \"a\" red\nIF later THEN trace 0\n", "m80.txt");
  EXPECT_TRUE(ShownContaining("Expected Army Color '"));
  ASSERT_TRUE(CompoundList && CompoundList->next);
  EXPECT_EQ(CompoundList->next->actions[0].army, 4);
}

// A mode word that is none of the four fails the action silently; the
// report of the word that stops the statement names the missing keyword.
TEST_F(UnitActionsTest, AnOrderLeavesTheInmodeHint) {
  Compile("IF go THEN order \"a\" goto ( 10 , 20 ) inmode wander\n");
  EXPECT_TRUE(ShownContaining("Did you forget to use inmode?"));
  // The failed action takes its whole statement with it, so no compound is left.
  EXPECT_EQ(CompoundList, nullptr);
}

TEST_F(UnitActionsTest, HealthActionsChangeTheTarget) {
  Item* a = Trooper("a", 0, 200, 200);
  ASSERT_NE(a, nullptr);
  Compile("IF go THEN damage \"a\" 30, setmaxhealth \"a\" 40000\n"
          "IF more THEN setmaxhealth \"a\" 300, heal \"a\" 50\n");
  const int32_t health = a->Health;
  Raise("go");
  EXPECT_LT(a->Health, health);
  // The action record holds 40000 in full; the limit of 32767 applies only when it runs.
  EXPECT_EQ(a->FullHealth, 32767);
  const int32_t hurt = a->Health;
  Raise("more");
  EXPECT_EQ(a->FullHealth, 300);
  // Healing is a percentage of full health: 50 percent of 300 is 150. The maximum has to be set
  // before the heal in the same statement, or the share would be taken from 32767.
  EXPECT_EQ(a->Health, hurt + 150);
}

TEST_F(UnitActionsTest, DeployUndeployAndResurrect) {
  Item* a = Vehicle("a", 1, 0, 300, 300);
  ASSERT_NE(a, nullptr);
  // A facing other than the one the script gives, so that the plain deploy can be seen to leave it
  // alone.
  a->Facing = 40;
  Compile(
      "IF off THEN undeploy \"a\"\n"
      "IF on THEN deploy \"a\"\n"
      "IF there THEN deploy \"a\" ( 500 , 520 ) 64\n"
      "IF again THEN resurrect \"a\" ( 100 , 100 )\n");
  // The unit starts on the map and has to be taken off first; only then does the plain deploy show
  // that it comes back at its old place.
  Raise("off");
  EXPECT_TRUE(a->Flags & kItemUndeployed);
  Raise("on");
  EXPECT_FALSE(a->Flags & kItemUndeployed);
  EXPECT_EQ(a->X, 300);
  EXPECT_EQ(a->Facing, 40);
  // Deploying a unit that is already on the map moves it to the given point and facing.
  Raise("there");
  EXPECT_EQ(a->X, 500);
  EXPECT_EQ(a->Y, 520);
  EXPECT_EQ(a->Facing, 64);
  // A living unit on the map is not resurrected.
  Raise("again");
  EXPECT_EQ(a->X, 500);
  // Once the unit is off the map, the same resurrect that did nothing before brings it back at
  // (100, 100).
  Raise("off");
  Raise("again");
  EXPECT_FALSE(a->Flags & kItemUndeployed);
  EXPECT_EQ(a->X, 100);
}

TEST_F(UnitActionsTest, OrdersMoveUnitsButNotBeacons) {
  Item* a = Trooper("a", 0, 200, 200);
  Item* b = Trooper("b", 0, 200, 400);
  Item* leader = Vehicle("leader", 1, 0, 600, 600);
  ASSERT_TRUE(a && b && leader);
  AsUnit(b)->AiMode = kAiBeacon;
  // Kept because the order overwrites the mode and must store the old one in SavedAiMode.
  const int32_t mode = AsUnit(a)->AiMode;
  Compile(
      "IF go THEN order \"a\" goto + ( 100 , 0 ) inmode defend, order \"b\" goto ( 600 , 400 ) inmode attack\n"
      "IF tail THEN order \"leader\" follow \"a\" inmode ignore\n");
  Raise("go");
  EXPECT_EQ(AsUnit(a)->AiMode, kAiDefend);
  EXPECT_EQ(AsUnit(a)->SavedAiMode, mode);
  // The plus makes the point relative to the unit: (200, 200) + (100, 0) is (300, 200).
  EXPECT_EQ(AsUnit(a)->Destination, PackPoint(300, 200));
  EXPECT_EQ(AsUnit(b)->AiMode, kAiBeacon);
  // A beacon takes neither the mode nor the destination of the order.
  EXPECT_EQ(AsUnit(b)->Destination, 0u);
  Frames(30);
  EXPECT_GT(a->X, 240);
  EXPECT_EQ(AsUnit(b)->Destination, 0u);
  Raise("tail");
  EXPECT_EQ(AsUnit(leader)->OrderTargetUid, a->Uid);
  EXPECT_EQ(AsUnit(leader)->AiMode, kAiIgnore);
}

TEST_F(UnitActionsTest, SuspendedAiKeepsOnlyTheAwake) {
  Item* a = Trooper("a", 0, 200, 200);
  Item* b = Trooper("b", 0, 200, 400);
  ASSERT_TRUE(a && b);
  // The actions of a statement run in order: everyone is suspended, then only "a" is woken, then
  // both get an order.
  Compile(
      "IF go THEN suspendai, reviveai \"a\", order \"a\" goto ( 400 , 200 ), order \"b\" goto ( 400 , 400 )\n"
      "IF sleep THEN suspendai \"a\"\n"
      "IF wake THEN reviveai\n");
  Raise("go");
  // Waking a single unit leaves the global suspension on.
  EXPECT_EQ(GameInfo.AiSuspended, 1);
  Frames(20);
  EXPECT_GT(a->X, 220);
  EXPECT_EQ(b->X, 200);
  Raise("sleep");
  EXPECT_FALSE(a->State & kStateAwake);
  // Without a name reviveai lifts the suspension for all. The order given to "b" while it was
  // suspended was kept, so it now sets off without a new one.
  Raise("wake");
  EXPECT_EQ(GameInfo.AiSuspended, 0);
  Frames(20);
  EXPECT_GT(b->X, 220);
}

TEST_F(UnitActionsTest, ModesPosesAndFlags) {
  Item* a = Trooper("a", 0, 200, 200);
  Item* b = Trooper("b", 0, 300, 200);
  Item* radar = Vehicle("radar", 15, 1, 500, 500);
  Item* tank = Vehicle("tank", 1, 1, 600, 500);
  ASSERT_TRUE(a && b && radar && tank);
  AsUnit(b)->AiMode = kAiBeacon;
  // Selected before the script runs, so that the check below can see the selection being taken
  // away.
  SelectionAdd(a, 0);
  Script(
      "setaimode \"a\" defend, setaimode \"b\" wander, setaipose \"b\" kneel, setspeed \"a\" slow, "
      "setnpc \"a\" 1, ignoretarget \"a\" \"tank\", radarguards \"radar\" \"a\", radarguards \"tank\" \"b\", "
      "setm80 \"b\" tan, addexp \"a\" 5, setlocationtarget \"a\" ( 5 , 5 )");
  Raise("go");
  EXPECT_EQ(AsUnit(a)->AiMode, kAiDefend);
  // In defend mode the destination is the unit's own place, and the point (5, 5) of
  // setlocationtarget does not replace it.
  EXPECT_EQ(AsUnit(a)->Destination, PackPoint(200, 200));
  EXPECT_EQ(AsUnit(b)->AiMode, kAiDefend);  // the pose took it out of beacon mode
  // Poses are stored by number like the modes, kneel being 2.
  EXPECT_EQ(AsTrooper(b)->TrooperPose, 2);
  EXPECT_EQ(AsUnit(a)->MovePace, 1);
  EXPECT_EQ(AsUnit(a)->AiControlled, 1u);
  EXPECT_FALSE(a->State & kStateSelected);
  EXPECT_EQ(a->IgnoredTarget, tank->Uid);
  EXPECT_EQ(AsUnit(a)->RadarGuardUid, radar->Uid);
  EXPECT_EQ(AsUnit(b)->RadarGuardUid, 0u);  // a tank is no radar
  // Tan is compiled as army 1, but the trooper's field holds 2.
  EXPECT_EQ(AsTrooper(b)->M80Army, 2);
}

TEST_F(UnitActionsTest, ZombiesScientistsAndACoptersTarget) {
  Item* z = Trooper("z", 1, 200, 200);
  Item* s = Trooper("s", 1, 300, 200);
  Item* c = Copter("c", 0, 500, 500);
  Item* tank = Vehicle("tank", 1, 1, 600, 500);
  ASSERT_TRUE(z && s && c && tank);
  // The last action aims at a vehicle on purpose: it must pass without changing the tank.
  Script("setzombie \"z\", setscientist \"s\", setitemtarget \"c\" \"tank\", setzombie \"tank\"");
  Raise("go");
  EXPECT_EQ(TrooperTypeOf(z), kTrooperZombie);
  EXPECT_EQ(TrooperTypeOf(s), kTrooperScientist);
  EXPECT_EQ(AsUnit(s)->AiMode, kAiIgnore);
  // Becoming a scientist also leaves the first slot empty.
  EXPECT_EQ(AsUnit(s)->SlotUids[0], 0u);
  ::Copter* copter = AsCopter(c);
  // An item target switches the copter's automatic combat on and stores the target by uid.
  EXPECT_EQ(copter->autoCombat, 1);
  EXPECT_EQ(copter->autoCombatUid, tank->Uid);
  EXPECT_EQ(tank->Type, kItemTypeVehicle);  // only troopers turn
}

TEST_F(UnitActionsTest, BeamTakesATrooperAwayForItsTime) {
  Item* a = Trooper("a", 0, 200, 200);
  ASSERT_NE(a, nullptr);
  AsUnit(a)->AiMode = kAiDefend;
  // No item is called "nobody"; that action must be passed over without harm to the first.
  Script("beam \"a\" 2000, beam \"nobody\" 100");
  Raise("go");
  const Unit* u = AsUnit(a);
  EXPECT_EQ(u->TimedAutonomy, 1);
  EXPECT_EQ(u->TimedAutonomyEnd, GameInfo.GameClockMs + 2000);
  EXPECT_EQ(u->AiMode, kAiIgnore);
  EXPECT_EQ(u->SavedAiMode, kAiDefend);
  EXPECT_EQ(u->AiControlled, 1u);
  // With a frame of 100 ms, 25 frames are 2500 ms, enough for the 2000 ms to run out.
  Frames(25);
  EXPECT_EQ(u->TimedAutonomy, 0);
}

// "captain" makes the player's copter; on another kind it is a plain name.
TEST_F(UnitActionsTest, OnlyACopterBecomesTheCaptain) {
  // A point away from both places of creation, so any move of the camera shows.
  MapState.CameraTarget = MapPoint{100, 100};
  Compile("IF go THEN createvehicle \"captain\" tank ( 500 , 520 ) green\n"
          "IF fly THEN createcopter scout \"captain\" ( 700 , 640 ) green\n");
  Raise("go");
  const Item* tank = ItemFromUid(LastCreatedItem);
  ASSERT_TRUE(IsVehicle(tank));
  EXPECT_EQ(MapState.CameraTarget.x, 100);
  EXPECT_EQ(MapState.CameraTarget.y, 100);
  Raise("fly");
  Item* copter = ItemFromUid(LastCreatedItem);
  ASSERT_TRUE(IsCopter(copter));
  // The same name that did nothing for the tank marks the copter as the player's and brings the
  // camera to it.
  EXPECT_EQ(AsCopter(copter)->isPlayerCopter, 1);
  EXPECT_EQ(MapState.CameraTarget.x, 700);
}

TEST_F(UnitActionsTest, InsectsOrderedToAPointGetThere) {
  FramesPerSecond = 30;  // full steps: not a struggling game
  // The grove's insects and its order, from (800, 800) to a point 780 away
  // to the west-north-west.
  const char* const kinds[] = {"roach", "mutantfly", "mutantflea"};
  const uint32_t goal = PackPoint(200, 300);
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    // Each kind gets its own name, so that the lookup finds this insect and not one from an
    // earlier round.
    const std::string name = std::string("bug") + kind;
    // Both statements wait for the same event, and the order needs the insect to exist; the check
    // of Destination below shows that it found it.
    Compile("IF go THEN createinsect " + std::string(kind) + " \"" + name + "\" ( 800 , 800 ) grey\n" +
            "IF go THEN order " + name + " goto ( 200 , 300 ) inmode attack\n");
    Raise("go");
    Item* bug = ItemFromUid(static_cast<uint32_t>(Id(name.c_str())));
    ASSERT_NE(bug, nullptr);
    ASSERT_EQ(AsUnit(bug)->Destination, goal);
    int frames = 0;
    // Stops within 64 of the goal or after 400 frames, which are 40 seconds, so an insect that
    // circles or gets stuck fails instead of hanging the test.
    while (frames < 400 && PointDistance(PackPoint(bug->X, bug->Y), goal) > 64) {
      Frames(1);
      ++frames;
    }
    EXPECT_LE(PointDistance(PackPoint(bug->X, bug->Y), goal), 64)
        << "at " << bug->X << "," << bug->Y << " after " << frames / 10 << " s";
    // Takes the insect off the map before the next kind starts from the same point.
    ItemUndeploy(bug);
  }
}

}  // namespace
