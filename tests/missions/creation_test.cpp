/*
 * Follows the script actions that make units, vehicles, power-ups, objects, explosions and effects
 * through two stages. A script is compiled first, and the fields of the resulting ThingToDo, or
 * the error message, are compared with its words. Then an event such as go is raised and the world
 * is searched for what was made, with LastCreatedItem leading to the item through ItemFromUid.
 * Tests that run actions call VehicleWorld beforehand and register the object or weapon templates
 * they need.
 */
#include <string>

#include "missions/creation.h"
#include "missions/event.h"
#include "script_fixture.h"
#include "testkit/combat.h"
#include "testkit/objects.h"
#include "units/weapon.h"
#include "world/objdefs.h"
#include "world/wobject.h"

namespace {

class CreationTest : public ScriptTest {
 protected:
  // The first action of the script's only IF.
  const ThingToDo& Action(const std::string& action) {
    // The reference handed back points into the live compound list. Use it before the next call,
    // which shuts the event system down and compiles another script.
    ShutDownEventSystem();
    InitNameTable();
    GameInfo.EventSystemOn = 1;
    // The newest IF stands at the head of the list, so the added IF later puts the one under test
    // at CompoundList->next. The variable t is there for actions that use refvar t, and the
    // counter gives every script a new file name.
    Compile("VARIABLE t 0\nIF go THEN " + action + "\nIF later THEN trace 0\n", "c" + std::to_string(++files) + ".txt");
    EXPECT_TRUE(CompoundList && CompoundList->next) << action;
    // Static, so that the reference stays valid after the return when nothing compiled; the caller
    // then fails on its comparisons and not on a null pointer.
    static const ThingToDo none{};
    return CompoundList && CompoundList->next ? CompoundList->next->actions[0] : none;
  }
  int files = 0;
};

// A field's meaning depends on the action. In createunit the numbers after the colour go to facing
// and value2, so 259 7 gives facing 3 and value2 7, and both are 1 when left out. In createobject
// 43 is the objectType, 3 the value and the closing 6 value2, or 0 without it. An explosion
// without a colour gets army 4.
TEST_F(CreationTest, ArgumentsGoToTheirFields) {
  const struct {
    const char* action;
    int32_t code, kind, value, value2, army, objectType, facing, varType;
    int16_t x;
  } cases[] = {
      // A rifleman without a weapon word: the rifle, grade 1, group 1.
      {"createunit \"r\" rifleman ( 100 , 200 ) green", 78, 0, 0, 1, 0, 9, 1, 0, 100},
      {"createunit \"b\" bazookaman ( 100 , 200 ) blue 259 7", 78, 0, 1, 7, 2, 9, 3, 0, 100},
      {"createunit \"v\" tank ( 100 , 200 ) tan", 78, 1, 1, 1, 1, 9, 1, 0, 100},
      {"createunit \"p\" puck ( 100 , 200 ) tan", 78, 5, 0, 1, 1, 9, 1, 0, 100},
      {"createunit \"m\" airmine ( 100 , 200 ) grey", 78, 6, 0, 1, 3, 9, 1, 0, 100},
      {"createexplosion ( 300 , 40 ) 131 25 blue", 20, 0, 131, 25, 2, 0, 0, 0, 300},
      {"createexplosion ( 300 , 40 ) 131", 20, 0, 131, 0, 4, 0, 0, 0, 300},
      {"makesmoke ( 300 , 40 ) 5000", 65, 0, 5000, 0, 0, 0, 0, 0, 300},
      {"makeflame ( 300 , 40 )", 66, 0, 0, 0, 0, 0, 0, 0, 300},
      {"createobject \"hut\" 43 3 ( 300 , 40 ) 6", 112, 0, 3, 6, 43, 0, 0, 0, 300},
      {"createobject 43 3 ( 300 , 40 )", 112, 0, 3, 0, 43, 0, 0, 0, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const ThingToDo& a = Action(c.action);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(a.value2, c.value2);
    EXPECT_EQ(a.army, c.army);
    EXPECT_EQ(a.objectType, c.objectType);
    EXPECT_EQ(a.facing, c.facing);
    EXPECT_EQ(a.x, c.x);
  }
  const ThingToDo& byVariable = Action("createexplosion ( 300 , 40 ) refvar t");
  EXPECT_EQ(byVariable.varType, Index("t"));
}

TEST_F(CreationTest, BadKindsAndTypesAreRefused) {
  const struct {
    const char* action;
    const char* message;
  } cases[] = {
      {"createunit \"x\" scout ( 1 , 2 ) green", "Illegal unit specifier "},
      {"createunit \"x\" rifleman ( 1 , 2 ) green scout", "Illegal weapon type "},
      {"createexplosion ( 1 , 2 ) 1000", "Illegal explosion type "},
      {"createexplosion ( 1 , 2 ) -4", "Illegal explosion type "},
      {"createobject \"x\" ( 1 , 2 )", "Missing category in CreateObject"},
      {"createobject 43 ( 1 , 2 )", "Missing number in CreateObject"},
      {"createpowerup \"x\" tank", "Illegal powerup type "},
      // A keyword of the wrong kind names the kind; any other token is of
      // the wrong type.
      {"createvehicle \"x\" scout ( 1 , 2 ) green", "Illegal vehicle type "},
      {"createvehicle \"x\" 3 ( 1 , 2 ) green", "expected token of different type "},
      {"createinsect tank \"x\" ( 1 , 2 ) green", "Illegal insect specifier "},
      {"createinsect \"roach\" \"x\" ( 1 , 2 ) green", "expected token of different type "},
      {"createcopter tank \"x\" ( 1 , 2 ) green", "Illegal copter specifier '%s'"},
      {"createcopter 2 \"x\" ( 1 , 2 ) green", "expected token of different type "},
      {"createballoon roach \"x\" ( 1 , 2 ) green", "Illegal balloon specifier '%s'"},
      {"createballoon \"scout\" \"x\" ( 1 , 2 ) green", "expected token of different type "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ShutDownEventSystem();
    InitNameTable();
    DashMessagesShown().clear();
    Compile(std::string("IF go THEN ") + c.action + "\n", "bad.txt");
    EXPECT_TRUE(ShownContaining(c.message));
    // One message per fault: the other of the pair is not shown as well.
    for (const char* other : {"Illegal", "expected token"})
      if (std::string(c.message).find(other) != 0) {
        // A message that begins with one of the two words is checked against the other alone. The
        // Missing messages begin with neither, so both words must be absent.
        EXPECT_FALSE(ShownContaining(other)) << other;
      }
  }
}

TEST_F(CreationTest, ReinforcementsAreMadeWhereTheScriptSays) {
  VehicleWorld();
  Compile(
      "VARIABLE t 5000\n"
      "IF go THEN createunit \"relief\" tank ( 90 , 300 ) green 1 4, createunit \"lost\" jeep nowhere green\n"
      "IF boom THEN createexplosion ( 300 , 300 ) refvar t\n"
      "IF stray THEN createunit \"stray\" jeep ( 300 , 300 ) none, createvehicle \"stray2\" tank ( 400 , 300 ) none\n"
      "IF later THEN trace 0\n");
  // The tank is ordered first and the jeep second, yet LastCreatedItem still leads to the tank: an
  // action that makes nothing leaves it alone.
  Raise("go");
  Vehicle* relief = AsVehicle(ItemFromUid(LastCreatedItem));
  ASSERT_NE(relief, nullptr);
  EXPECT_EQ(relief->VehicleType, 1);
  EXPECT_EQ(relief->unit.item.X, 90);
  EXPECT_EQ(relief->unit.item.Army, FindArmyByColor(0));
  EXPECT_EQ(relief->unit.Group, 4);
  EXPECT_EQ(WorldItemIndex.count, 1);  // nothing made nowhere
  Raise("boom");
  // A type written as a number is refused when the script compiles. Here t holds 5000 and is read
  // when the action runs, so the check comes then and is reported by a message.
  EXPECT_TRUE(ShownContaining("createexplosion: no explosion type 5000"));
  EXPECT_EQ(WorldItemIndex.count, 1);
  // An army of no colour: made without reading any colour table past its end.
  Raise("stray");
  EXPECT_EQ(WorldItemIndex.count, 3);
}

TEST_F(CreationTest, SmokeFireAndObjectsAppearWhereTheScriptSays) {
  VehicleWorld();
  MapState.PlayArea = Rect{0, 0, 1024, 1024};
  FramesPerSecond = 30;  // effects only at full detail
  EffectsInit();
  FreeObjectRegistries();
  ASSERT_GE(testkit::AddObjectTemplate(MakeObjId(43, 3, 0), 10, 8), 0);
  // The effect of a kind standing at the point, with its duration.
  auto effectAt = [](int kind, int x, int y) -> const EffectEntry* {
    // Entries count from 1, so used is itself an index to look at. An entry may have no element,
    // which is tested before its position is read.
    for (int i = 1; i <= SmallEffects.used; ++i) {
      const EffectEntry& e = SmallEffects.entries[i];
      if (e.kind == kind && e.element && e.element->position == PackPoint(x, y)) return &e;
    }
    return nullptr;
  };
  const struct {
    const char* action;
    int kind, x, y, interval;
  } effects[] = {
      {"makesmoke ( 300 , 40 ) 5000", kEffectSmokeColumn, 300, 40, 5000},
      {"makeflame ( 320 , 60 ) 2500", kEffectBurningFire, 320, 60, 2500},
  };
  for (const auto& c : effects) {
    SCOPED_TRACE(c.action);
    Action(c.action);
    Raise("go");
    const EffectEntry* e = effectAt(c.kind, c.x, c.y);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->interval, c.interval);
  }

  Action("createobject \"hut\" 43 3 ( 400 , 300 ) 6");
  // Cleared so that the uid found after the event must come from this createobject and not from
  // something made earlier.
  LastCreatedItem = 0;
  Raise("go");
  Item* hut = ItemFromUid(LastCreatedItem);
  ASSERT_NE(hut, nullptr);
  EXPECT_EQ(hut->Type, kItemTypeObject);
  EXPECT_EQ(PackPoint(hut->X, hut->Y), PackPoint(400, 300));
  EXPECT_EQ(hut->Speed, 6);
  EXPECT_EQ(Id("hut"), static_cast<int32_t>(hut->Uid));
  EffectsShutdown();
  FreeObjectRegistries();
}

TEST_F(CreationTest, PowerupsLieWhereTheScriptPutsThem) {
  VehicleWorld();
  FreeObjectRegistries();
  testkit::AddWeaponTemplates();
  // The type 22 is kept as objectType and becomes the weaponType of the item made; the closing 3
  // becomes its count.
  const ThingToDo& a = Action("createpowerup \"kit\" medkit ( 200 , 300 ) 3");
  EXPECT_EQ(a.code, 24);
  EXPECT_STREQ(a.text, "kit");
  EXPECT_EQ(a.objectType, 22);
  EXPECT_EQ(a.x, 200);
  EXPECT_EQ(a.value, 3);
  Raise("go");
  Weapon* kit = AsWeapon(ItemFromUid(LastCreatedItem));
  ASSERT_NE(kit, nullptr);
  EXPECT_EQ(kit->item.X, 200);
  EXPECT_EQ(kit->item.Y, 300);
  EXPECT_EQ(kit->item.Army, 4) << "nobody's";
  EXPECT_EQ(kit->weaponType, 22);
  EXPECT_EQ(kit->count, 3);
  EXPECT_EQ(Id("kit"), static_cast<int32_t>(kit->item.Uid));
  // The kit is already in the world, so the failed order is judged against this count and not
  // against 0.
  const int32_t count = WorldItemIndex.count;
  // Placed at an item that does not exist: nothing is made.
  plat::SetCurrentDir(dir);  // loading the power-up's images left it
  const ThingToDo& lost = Action("createpowerup medkit nowhere");
  EXPECT_EQ(lost.x, 0);
  Raise("go");
  EXPECT_EQ(WorldItemIndex.count, count);
  FreeObjectRegistries();
}

}  // namespace
