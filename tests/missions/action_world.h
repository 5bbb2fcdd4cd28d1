/*
 * Gives action tests a small world in which compiled scripts move real items. SetUp builds the
 * map, grids, armies and unit definitions in turn; a test then creates units with the short
 * factories, compiles a script, raises its event and, if movement matters, runs some frames. The
 * script folder and the current folder are shared state: loading definitions moves the latter, so
 * both are tracked here and put back in TearDown.
 */
#pragma once
#include "testkit/resets.h"
#include <optional>
#include <string>

#include "testkit/maps.h"
#include "script_fixture.h"
#include "missions/variables.h"
#include "shell/army.h"
#include "shell/maths.h"
#include "testkit/itemworld.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/selection.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "world/itemkind.h"
#include "world/position.h"

// A flat 64 x 64-tile map with every unit kind's definitions, on which a
// compiled script's actions act on real items; frames run the items.
class ActionWorldTest : public ScriptTest {
 protected:
  // 64 tiles of 16 pixels make 1024 pixels a side.
  static constexpr int kPixels = 64 * 16;

  void SetUp() override {
    ScriptTest::SetUp();
    InitTrigTables();
    LocalArmy = 0;
    PositionReset();
    MapReset();
    MapCreateBlank(64, 64);
    MapState.PlayArea = Rect{0, 0, kPixels, kPixels};
    MapState.VisibleRect = MapState.PlayArea;
    WorldGridInit(&MapWorldGrid, kPixels, kPixels);
    DisplayGridInit(&MapDisplayGrid, kPixels, kPixels);
    ItemKindReset();
    ArmyReset();
    // After the reset each of the four armies is allied with itself.
    for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
    kinds.emplace();
    // The kinds' data root is the current folder now: scripts go there too.
    scriptDir = dir;
    dir = plat::CurrentDir();
    GameInfo.FrameStepMs = 100;
    // The same step as FrameStepMs in seconds; change the two together.
    GameInfo.FrameSeconds = 0.1f;
    GameInfo.GameClockMs = 1000;
  }
  void TearDown() override {
    SelectionClear();
    // Items go first, while the grids, the map and the unit definitions they were made with still
    // exist.
    FreeAllItems();
    dir = scriptDir;
    plat::SetCurrentDir(dir);
    kinds.reset();
    WorldGridFree(&MapWorldGrid);
    DisplayGridFree(&MapDisplayGrid);
    MapReset();
    ScriptTest::TearDown();
  }

  // Loading animations moves the current folder: scripts are read from the
  // fixture's.
  int Compile(const std::string& text, const std::string& name = "m.txt") {
    Write(name, text);
    TokenList tokens{};
    // LoadScript gets a bare file name, so the current folder must be the one the script was
    // written to.
    plat::SetCurrentDir(dir);
    const int r = LoadScript(name.c_str(), &tokens);
    EventSystemStart();
    return r;
  }
  // Compiles "IF go THEN <actions>" (and the spare event "later").
  void Script(const std::string& actions) {
    // The counter gives each script a file of its own. Declaring v lets the actions name a
    // variable, and its line comes first because it must be known before they are compiled.
    const int ok = Compile("VARIABLE v 0\nIF go THEN " + actions + "\nIF later THEN trace 0\n", "s" + std::to_string(++scripts) + ".txt");
    std::string shown;
    for (const std::string& line : Console()) shown += line + "\n";
    // A failed ASSERT leaves this helper but not the test that called it. The console text is
    // added so that a refused script explains itself.
    ASSERT_EQ(ok, 1) << actions << "\n" << shown;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the items do, so they see the new time; ten frames make one second.
      GameInfo.GameClockMs += GameInfo.FrameStepMs;
      ItemsUpdateAll();
    }
  }

  static Item* Trooper(const char* name, int army, int x, int y, int type = 0) {
    return CreateTrooper(name, x, y, GetArmyColor(army), army, kItemMap, 1, 0, 0, -1, type, 1, 0, kGroundAltitude);
  }
  // This name hides the Vehicle type inside the fixture and its tests, where that type has to be
  // written ::Vehicle. Mind the order too: type comes before army.
  static Item* Vehicle(const char* name, int type, int army, int x, int y) {
    return VehicleCreate(type, name, x, y, GetArmyColor(army), army, kItemMap, 1, 0, 0, kGroundAltitude);
  }
  static Item* Copter(const char* name, int army, int x, int y) {
    return CopterItemOrNull(CopterCreate(0, name, x, y, 0, GetArmyColor(army), army, kItemMap, 1, 0, 0));
  }
  static Item* Balloon(const char* name, int army, int x, int y) {
    return BalloonCreate(0, name, x, y, kGroundAltitude, GetArmyColor(army), army, kItemMap, 1, 0, 0);
  }
  // The variable has to be declared first; Script does so for v.
  static void SetVar(const char* name, int32_t value) { SetVarValueByIndex(FindNameTableName(name), value); }

  // Optional, so that loading can wait until SetUp has built the map and unloading can happen at a
  // chosen point in TearDown.
  std::optional<testkit::ItemKinds> kinds;
  int scripts = 0;
  std::string scriptDir;
};
