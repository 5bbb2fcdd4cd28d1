/*
 * Exercises world objects from creation through damage, timed updates and path following to saving
 * and loading. The ObjectTest fixture opens pictures, reads definitions and then fills the
 * registries, since making an object needs a template built from both. Tests make items with Make
 * or MakeObject, act on them through DamageObject or UpdateObject, and read the outcome from the
 * item's fields, the global item index and the recorded events. Time is GameInfo.GameClockMs,
 * which the tests move by hand. ObjectSeeds repeats part of this on the world that the test kit
 * supplies.
 */
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "itemkind_fixture.h"
#include "missions/nametable.h"
#include "shell/gameframe.h"
#include "shell/level.h"
#include "shell/savestream.h"
#include "units/explosions.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/pathmover.h"
#include "world/wobject.h"

namespace {

// A world of objects: their pictures, definitions and the registries.
class ObjectTest : public ItemKindTest {
 protected:
  // The order matters: the base fixture and the reset come first, then pictures and definitions,
  // and the registries last, because templates are looked up from both.
  void SetUp() override {
    ItemKindTest::SetUp();
    testkit::ResetObjects();
    // Each entry is category, subtype, variant, then size and hot spot where they matter. Pillbox
    // 9 has no picture on purpose, as it exists through its linked buildings. Walls 2 and 3 both
    // have a picture for frame 1, so what tells them apart under damage is their definitions.
    std::vector<testkit::ObjectImage> images = {
        {20, 1, 0, 16, 16, 8, 8},  {26, 2, 0, 32, 16, 16, 8}, {26, 2, 1, 32, 16, 16, 8}, {26, 3, 0, 32, 16, 16, 8},
        {26, 3, 1, 32, 16, 16, 8}, {37, 1, 0, 32, 32, 16, 24}, {37, 2, 0, 32, 32, 16, 24}, {37, 3, 0, 32, 32, 16, 24},
        {37, 1, 4, 32, 32, 16, 24}, {37, 2, 4, 32, 32, 16, 24}, {37, 3, 4, 32, 32, 16, 24}, {25, 1, 0},
        {25, 2, 0},                {22, 1, 0, 16, 32, 8, 30}, {31, 1, 0},                {29, 20, 0},
        {29, 11, 0, 8, 8, 4, 4},   {42, 1, 0},                {42, 1, 2},                {43, 7, 0},
        {43, 7, 1},                {43, 7, 2},                {38, 4, 0, 16, 16, 8, 8}};
    // The timed charge shows its countdown through ten pictures, variants 0 to 9.
    for (int v = 0; v <= 9; ++v) images.push_back({29, 12, v, 8, 8, 4, 4});
    testkit::OpenObjectImages(images);
    // The lines with subtype 0 are fallbacks for frames without a definition of their own.
    // Building 1 variant 4 finds building 0 4, and the charge's variants 1 to 9 find barrel 0 0.
    // Fences 1 and 2 link to each other to form a cycle.
    ASSERT_EQ(testkit::ReadObjectDefinitions(
                  "rocks 1 0 0 0x1 10 8 0 0 0 0 0\n"
                  "wall 2 0 0 0x1 40 20 15 0 0 0 0\n"
                  "wall 2 1 0 0x1 25 12 15 0 0 0 0\n"
                  "wall 3 0 0 0x1 40 20 15 0 0 0 0\n"
                  "wall 0 1 0 0x1 25 12 15 0 0 0 0\n"
                  "building 1 0 0 0x1 50 30 0 0 0 0 0\n"
                  "building 2 0 0 0x1 50 30 0 0 0 0 0\n"
                  "building 3 0 0 0x1 50 30 0 0 0 0 0\n"
                  "building 0 4 0 0x1 50 30 0 0 0 0 0\n"
                  "pillbox 9 0 0 0x1 50 30 0 0 0 0 0\n"
                  "pillbox 4 0 0 0x1 50 30 0 0 0 5 0\n"
                  "link pillbox 9 building 1 0 0\n"
                  "link pillbox 9 building 2 0 -20\n"
                  "link pillbox 9 building 3 0 -40 1\n"
                  "fence 1 0 0 0x1 5 8 0 0 0 0 0\n"
                  "fence 2 0 0 0x1 5 8 0 0 0 0 0\n"
                  "link fence 1 fence 2 0 0\n"
                  "link fence 2 fence 1 0 0\n"
                  "trees 1 0 0 0x11001 20 30 0 0 0 0 0\n"
                  "aagun 1 0 0 0x4001 20 10 0 0 0 0 0\n"
                  "barrel 20 0 0 0x1 5 8 0 0 0 0 0\n"
                  "barrel 11 0 0 0x1 1 4 0 0 0 0 0\n"
                  "barrel 12 0 0 0x1 1 4 0 0 0 0 0\n"
                  "barrel 0 0 0 0x1 1 4 0 0 0 0 0\n"
                  "radar 1 0 0 0x1 30 20 0 0 0 0 0\n"
                  "radar 0 0 0 0x1 30 20 0 0 0 0 0\n"
                  "miscellaneous 7 0 0 0x1 30 10 0 0 0 0 0\n"
                  "miscellaneous 0 0 0 0x1 30 10 0 0 0 0 0\n"),
              1);
    InitObjectRegistries();
    FramesPerSecond = 30;
    MapState.ScreenRect = Rect{0, 0, 800, 600};
    EffectsInit();
    // Record receives these two event types, which the damage tests then compare through
    // RaisedTypes().
    for (int type : {kEventItemIgnited, kEventDmgLvlChange}) EventAddListener(type, -1, 0, Record, this, 0, 0);
  }
  // Puts back the globals that SetUp or a test changed, so that later tests do not inherit the
  // frame rate or a flat map.
  void TearDown() override {
    EffectsShutdown();
    FramesPerSecond = 1;
    FlatMap = 0;
    ItemKindTest::TearDown();
  }

  static Item* Make(int category, int subtype, int x = 300, int y = 300, const char* name = nullptr, int army = 0,
                    int variant = 0) {
    return MakeObject(name, army, MakeObjId(category, subtype, variant), PackPoint(x, y), kItemMap, 1, 0);
  }
  // Gives an empty string for an item without a name entry, so the string comparisons never get a
  // null pointer.
  static const char* NameOf(const Item* item) {
    const NameTableEntry* e = NameTableAt(item->NameIndex);
    return e ? e->name : "";
  }
  // The explosions on the map, oldest first (nothing updates them here).
  static std::vector<int> Explosions() {
    std::vector<int> types;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (const Explosion* e = AsExplosion(WorldItemIndex.entries[i].item)) types.push_back(e->explosionType);
    return types;
  }
};

TEST_F(ObjectTest, ALinkedTowerIsMadeOfItsPiecesChainedToTheFirst) {
  Item* tower = Make(38, 9, 300, 300, "Tower");
  ASSERT_NE(tower, nullptr);
  // Three links make three items. The pillbox gets no item of its own: the returned tower is the
  // first linked building, and it carries the given name in lower case.
  ASSERT_EQ(WorldItemIndex.count, 3);
  EXPECT_STREQ(NameOf(tower), "tower");
  EXPECT_EQ(ObjectIdOf(tower), MakeObjId(37, 1, 0));
  const ObjectFields& base = *ObjectFieldsOf(tower);
  // The first piece points to its first child, and the children are chained through nextSibling,
  // with 0 at the end. Each child's linkParent is the first piece, not the piece before it.
  Item* second = ItemFromUid(base.firstChild);
  ASSERT_NE(second, nullptr);
  Item* third = ItemFromUid(ObjectFieldsOf(second)->nextSibling);
  ASSERT_NE(third, nullptr);
  EXPECT_STREQ(NameOf(second), "tower-1");
  EXPECT_STREQ(NameOf(third), "tower-2");
  EXPECT_EQ(ObjectFieldsOf(second)->linkParent, tower->Uid);
  EXPECT_EQ(ObjectFieldsOf(third)->linkParent, tower->Uid);
  EXPECT_EQ(ObjectFieldsOf(third)->nextSibling, 0u);
  // A link's offsets are added to the position asked for: 300 - 20 = 280 here and 300 - 40 = 260
  // for the third piece.
  EXPECT_EQ(second->Y, 280);
  EXPECT_EQ(third->Y, 260);
  EXPECT_FALSE(second->Flags & kItemNoAnimLink);
  EXPECT_TRUE(third->Flags & kItemNoAnimLink);  // its link's flag bit 0
  // A change of look reaches the children that follow their parent.
  EXPECT_EQ(ChangeObjectFrame(tower, 4, 1), 1);
  EXPECT_EQ(tower->Parts.graphicSet->id, MakeObjId(37, 1, 4));
  EXPECT_EQ(second->Parts.graphicSet->id, MakeObjId(37, 2, 4));
  // The third piece has kItemNoAnimLink set, so it keeps variant 0 while the other two change to
  // variant 4.
  EXPECT_EQ(third->Parts.graphicSet->id, MakeObjId(37, 3, 0));
  // The definitions counted the links.
  EXPECT_EQ(FindObjectDef(38, 9, 0)->linkCount, 3);
}

TEST_F(ObjectTest, LinkCyclesAndLongNamesAreRefusedOrCut) {
  // fence 1 is made of fence 2, which is made of fence 1.
  EXPECT_EQ(Make(25, 1), nullptr);
  // The refusal leaves no half-made pieces on the map.
  EXPECT_EQ(WorldItemIndex.count, 0);
  // A name holds 63 characters. The child's name is cut to 61 before -1 is added, so the suffix
  // that tells the pieces apart survives.
  const std::string longName(63, 'a');
  Item* tower = Make(38, 9, 300, 300, longName.c_str());
  ASSERT_NE(tower, nullptr);
  const char* child = NameOf(ItemFromUid(ObjectFieldsOf(tower)->firstChild));
  EXPECT_EQ(std::strlen(child), 63u);
  EXPECT_EQ(std::string(child), std::string(61, 'a') + "-1");
}

TEST_F(ObjectTest, DamageGoesThroughTheParentToEveryPiece) {
  Item* tower = Make(38, 9);
  Item* second = ItemFromUid(ObjectFieldsOf(tower)->firstChild);
  Item* third = ItemFromUid(ObjectFieldsOf(second)->nextSibling);
  DamageObject(second, 10, 0, 2, 0, 0);  // a child hit on its own
  // The hit on a child alone has no effect; a piece loses health through its parent, as the next
  // call shows.
  EXPECT_EQ(second->Health, 50);
  DamageObject(tower, 10, 0, 2, 0, 0);
  // Each building starts with 50 hit points and takes the 10 exactly once.
  for (Item* piece : {tower, second, third}) EXPECT_EQ(piece->Health, 40);
}

TEST_F(ObjectTest, AtNoHealthTheNextDamageFrameOrTheEnd) {
  Item* wall = Make(26, 2);
  // The wall has 40 hit points, so 45 uses them up. Frame 1 has both a definition and a picture,
  // and the wall changes to it instead of being destroyed.
  DamageObject(wall, 45, 0, 2, 0, 0);
  EXPECT_EQ(ObjectDamageVariant(wall), 1);
  // The 5 points of damage left over are not carried into the new frame: it starts with its full
  // 25.
  EXPECT_EQ(wall->Health, 25);  // the hit points of its new look
  EXPECT_EQ(wall->Height, 12);
  EXPECT_FALSE(wall->State & kStateGone);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventDmgLvlChange}));
  // Its frame 2 has no definition: destroyed, the footprint lifted.
  EXPECT_NE(MapState.Layers.Move[wall->Tile], 0);
  // 30 is more than the 25 hit points of frame 1, so the wall is at its end again and looks for
  // frame 2.
  DamageObject(wall, 30, 0, 2, 0, 0);
  EXPECT_TRUE(wall->State & kStateGone);
  EXPECT_EQ(MapState.Layers.Move[wall->Tile], 0);
  // Frame 1 of wall 3 is only a fallback definition: destroyed at once.
  Item* other = Make(26, 3, 500, 500);
  // Wall 3 has a picture for frame 1, and a plain lookup would find wall 0 1. The damage step
  // needs a definition for exactly this subtype, so the object goes and its variant stays 0.
  DamageObject(other, 45, 0, 2, 0, 0);
  EXPECT_TRUE(other->State & kStateGone);
  EXPECT_EQ(ObjectDamageVariant(other), 0);
  // A blow far beyond 16 bits ends it too, rather than wrapping round.
  Item* third = Make(26, 3, 600, 600);
  // 40 - 40000 is -39960, which would wrap to 25576 in 16 bits and leave the wall in better health
  // than before. Health has to be held at 0.
  DamageObject(third, 40000, 0, 2, 0, 0);
  EXPECT_EQ(third->Health, 0);
  EXPECT_TRUE(third->State & kStateGone);
}

TEST_F(ObjectTest, FireArmourWoodAndMetal) {
  Item* tree = Make(22, 1);
  Item* gun = Make(31, 1, 400, 400);
  Item* bunker = Make(38, 4, 500, 500);  // armour 5
  // The fourth argument is the kind of damage, and 1 is fire. The gun's armour is 0, so it is not
  // armour that keeps it at 20.
  DamageObject(gun, 10, 0, 1, 0, 0);
  EXPECT_EQ(gun->Health, 20);
  // Armour is taken off each blow: 5 - 5 leaves nothing, and 8 - 5 takes 3 points, from 50 to 47.
  DamageObject(bunker, 5, 0, 2, 0, 0);
  EXPECT_EQ(bunker->Health, 50);
  DamageObject(bunker, 8, 0, 2, 0, 0);
  EXPECT_EQ(bunker->Health, 47);
  DamageObject(tree, 3, 0, 1, 0, 0);
  // Fire sets this state bit on the tree and starts small effects; their number is kept to compare
  // after the second hit.
  EXPECT_TRUE(tree->State & 0x400);
  const int effects = SmallEffects.used;
  EXPECT_GT(effects, 0);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemIgnited}));
  DamageObject(tree, 3, 0, 1, 0, 0);
  EXPECT_EQ(SmallEffects.used, effects);  // burning already
  // The ignition event is raised for a hit on an object at full health. The second hit finds 17 of
  // 20 points, so no event is added.
  EXPECT_EQ(raised_.size(), 1u);    // not at full health any more
  // Burning does not stop further damage: 20 - 3 - 3 = 14.
  EXPECT_EQ(tree->Health, 14);
  // What target search reads: the definition number is the subtype, the
  // armour the definition's.
  EXPECT_EQ(ObjectDefinitionOf(bunker), 4);
  EXPECT_EQ(ObjectDefinitionArmour(bunker), 5);
  // A null item is accepted and gives definition number 0.
  EXPECT_EQ(ObjectDefinitionOf(nullptr), 0);
}

TEST_F(ObjectTest, ExplosivesExplodeAtNoHealth) {
  // Army 1 is made its own ally before its mine is laid; the test then reads that army's side area
  // at the mine's tile.
  GameInfo.Alliance[1][1] = 1;
  Item* barrel = Make(29, 20);
  Item* mine = Make(29, 11, 400, 400, nullptr, 1);
  const uint16_t mineTile = PosToTileIndex(PackPoint(400, 400));
  EXPECT_GT(MapState.Layers.SideAreas[1][mineTile], 0);
  DamageObject(barrel, 10, 0, 3, 0, 0);
  DamageObject(mine, 5, 0, 3, 0, 0);
  EXPECT_TRUE(barrel->State & kStateGone);
  // The explosion type depends on the object: 138 for barrel 20 and 129 for the mine, in the order
  // they were hit.
  EXPECT_EQ(Explosions(), (std::vector<int>{138, 129}));
  // The mark the mine put on its tile is taken off again when it goes.
  EXPECT_EQ(MapState.Layers.SideAreas[1][mineTile], 0);
}

TEST_F(ObjectTest, TheTimedChargeCountsDownThenExplodes) {
  // The clock is set before the charge is made, because its countdown runs from the moment of
  // creation.
  GameInfo.GameClockMs = 1000;
  Item* charge = MakeObject(nullptr, 0, TimedChargeObjectId, PackPoint(300, 300), kItemMap, 1, 0);
  ASSERT_NE(charge, nullptr);
  std::vector<int> shown;
  // The variant shown is 9 minus the whole seconds gone by: at 4000, three seconds after creation,
  // it is 6. Variant 0 shows at 10000, and the charge has not exploded yet.
  for (uint32_t t = 1000; t < 11000; t += 1000) {
    GameInfo.GameClockMs = t;
    UpdateObject(charge);
    shown.push_back(ObjIdVariant(charge->Parts.graphicSet->id));
  }
  EXPECT_EQ(shown, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_TRUE(Explosions().empty());
  // Ten seconds after creation the next update destroys the charge and leaves one explosion of
  // type 139.
  GameInfo.GameClockMs = 11000;
  UpdateObject(charge);
  EXPECT_TRUE(charge->State & kStateGone);
  EXPECT_EQ(Explosions(), (std::vector<int>{139}));
}

TEST_F(ObjectTest, ARadarRevealsForItsArmyAndTurns) {
  // The radars are made at 100, so the update at 2000 comes exactly 1900 ms later, when a sweep is
  // due.
  GameInfo.GameClockMs = 100;
  Item* radar = Make(42, 1);
  Item* enemyRadar = Make(42, 1, 500, 500, nullptr, 1);
  Item* enemy = Unit(kItemTypeVehicle, 1, 520, 520);
  GameInfo.GameClockMs = 2000;
  UpdateObject(enemyRadar);
  EXPECT_EQ(enemy->RevealEnd, 0u);  // another army's radar shows us nothing
  UpdateObject(radar);
  // The sweep sets the end of the reveal to the current clock plus 3000 ms.
  EXPECT_EQ(enemy->RevealEnd, 2000u + 3000u);
  // There are pictures for variants 0 and 2 but not for 1, so the animation goes straight to 2.
  EXPECT_EQ(ObjectFieldsOf(radar)->animVariant, 2);  // frame 1 is skipped
  // Cleared so that a second sweep would show. The clock has not moved, so the next update must
  // leave it at 0.
  enemy->RevealEnd = 0;
  UpdateObject(radar);
  EXPECT_EQ(enemy->RevealEnd, 0u);  // not again before 1900 ms
}

TEST_F(ObjectTest, AMovingObjectLeavesTheBattlefieldAtTheMapEdge) {
  // At y 5 the rock is so close to the top edge that a single update northward takes it off the
  // map.
  Item* rock = Make(20, 1, 40, 5);
  rock->Speed = 400;
  rock->SpeedSet = 1;
  rock->Facing = 0;  // north
  UpdateObject(rock);
  EXPECT_TRUE(rock->Flags & kItemUndeployed);
}

TEST_F(ObjectTest, PathMoversFollowTheirTablesAndStopWhenCarried) {
  // The columns are x, y, picture variant, altitude and delay in milliseconds. The comment line,
  // the blank line and the carriage return are there because the reader has to accept them.
  const std::string text =
      "# the cars of the demo\n"
      "bluecar 253 669 1 0 30\r\n"
      "bluecar 261 676 1 0 30\n"
      "\n"
      "bluecar 269 682 2 4 70\n"
      "redcar 285 640 1 0 30\n";
  std::string error;
  ASSERT_EQ(ParsePathMoverTables(text.data(), text.size(), &error), 1) << error;
  // Three blue rows and the closing row that marks the end of the path.
  ASSERT_EQ(PathMoverTable(kPathMoverBlue).size(), 4u);  // with its terminator
  EXPECT_EQ(PathMoverTable(kPathMoverBlue)[2].delayMs, 70);
  Item* car = MakeObject("bluecar", 0, MakeObjId(43, 7, 0), PackPoint(100, 100), kItemMap, 1, 0);
  GameInfo.GameClockMs = 10;
  UpdateObject(car);  // row 0 + (10 + 29) / 30 = 1
  EXPECT_EQ(PathMovers[kPathMoverBlue].row, 1);
  EXPECT_EQ(PackPoint(car->X, car->Y), PackPoint(261, 676));
  // The new row's delay of 30 is added to the clock of 10.
  EXPECT_EQ(PathMovers[kPathMoverBlue].nextStepTime, 40u);
  // One millisecond past the step time of 40 gives (1 + 29) / 30 = 1 more row, so the car reaches
  // row 2 with its altitude 4 and picture variant 2.
  GameInfo.GameClockMs = 41;
  UpdateObject(car);
  EXPECT_EQ(car->Altitude, 4);
  EXPECT_EQ(car->Parts.graphicSet->id, MakeObjId(43, 7, 2));
  // A late frame far past the end starts the path again.
  GameInfo.GameClockMs = 5000;
  UpdateObject(car);
  EXPECT_EQ(PathMovers[kPathMoverBlue].row, 0);
  EXPECT_EQ(car->X, 253);
  // Being carried ends the path for good: the row becomes -1, and clearing the state later does
  // not bring it back.
  car->State |= kStateCarried;
  GameInfo.GameClockMs = 6000;
  UpdateObject(car);
  EXPECT_EQ(PathMovers[kPathMoverBlue].row, -1);
  car->State &= ~kStateCarried;
  GameInfo.GameClockMs = 7000;
  UpdateObject(car);
  EXPECT_EQ(car->X, 253);  // stopped for good
}

// A path drawn for a larger map: the car waits out its rows beyond this one
// where it stands, in the world grid, and drives on from the next row on it.
TEST_F(ObjectTest, PathMoverWaitsOutTheRowsBeyondTheMap) {
  const std::string text =
      "bluecar 253 669 1 0 30\n"
      "bluecar 3000 3000 1 0 30\n"  // beyond the 1024-pixel map
      "bluecar 261 676 1 0 30\n";
  std::string error;
  ASSERT_EQ(ParsePathMoverTables(text.data(), text.size(), &error), 1) << error;
  Item* car = MakeObject("bluecar", 0, MakeObjId(43, 7, 0), PackPoint(100, 100), kItemMap, 1, 0);
  ASSERT_NE(car, nullptr);
  // Looks the car up in the world grid within 4 pixels of its own position. This catches an item
  // whose coordinates changed without its grid entry, or one that dropped out of the grid.
  const auto found = [&] {
    for (Item* i = GridQueryRectAll({car->X - 4, car->Y - 4, car->X + 4, car->Y + 4}, &MapWorldGrid); i;
         i = i->QueryNext)
      if (i == car) return true;
    return false;
  };
  ASSERT_TRUE(found());
  // The clocks are each one past the step time, so each update moves one row. At 1 the car is on
  // row 1, which lies off the map, and stays at x 100; the next step is due at 31. At 32 it takes
  // row 2, and at 63 it runs past the end and starts again at row 0.
  for (const auto& [clock, row, x] : {std::tuple{1u, 1, 100}, {32u, 2, 261}, {63u, 0, 253}}) {
    GameInfo.GameClockMs = clock;
    UpdateObject(car);
    EXPECT_EQ(PathMovers[kPathMoverBlue].row, row);
    EXPECT_EQ(car->X, x) << "row " << row;
    EXPECT_TRUE(found()) << "row " << row;
  }
}

TEST_F(ObjectTest, BadPathTablesAreRefusedWithTheirLine) {
  // The refusals cover an unknown name, too few or too many numbers, a delay above 255 and a
  // picture variant above 127. The message must name the offending line.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"bluecar 1 2 3 4 5\ngreencar 1 2 3 4 5\n", "line 2"},
      {"bluecar 0 2 3 4 5\n", "line 1"},  // x 0 would end the table
      {"bluecar 1 2 3 4\n", "line 1"},
      {"bluecar 1 2 3 4 256\n", "line 1"},
      {"redcar 1 2 3 4 5 6\n", "line 1"},
      {"redcar 1 2 128 4 5\n", "line 1"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ParsePathMoverTables(c.text, std::strlen(c.text), &error), 0) << c.text;
    EXPECT_NE(error.find(c.line), std::string::npos) << error;
    // A refused text stores nothing, not even the valid blue row before the bad line of the first
    // case. The table holds just its closing row.
    EXPECT_EQ(PathMoverTable(kPathMoverBlue).size(), 1u);
  }
}

TEST_F(ObjectTest, NoticeItemsAreLimitedToThirtyTwo) {
  std::vector<Item*> made;
  // These 32 items fill the limit, so the next request returns null, whatever its position.
  for (int i = 0; i < 32; ++i) made.push_back(MakeNoticeItem(PackPoint(100 + i, 100), 0, 1, 64, 0, 0));
  for (Item* n : made) ASSERT_NE(n, nullptr);
  EXPECT_EQ(MakeNoticeItem(PackPoint(50, 50), 0, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(made[0]->Army, 1);
  EXPECT_EQ(made[0]->Facing, 64);
  EXPECT_EQ(made[0]->Timer, GameInfo.GameClockMs + 1000);
  // The timer runs 1000 ms from creation, so 1001 is just past it.
  GameInfo.GameClockMs += 1001;
  UpdateNoticeItem(made[0]);
  // The expired notice gives up its place once gone items are removed, and one more can then be
  // made.
  RemoveGoneItems();
  EXPECT_EQ(NoticeItemCount(), 31);
  EXPECT_NE(MakeNoticeItem(PackPoint(50, 50), 0, 1, 0, 0, 0), nullptr);
}

TEST_F(ObjectTest, TheObjectSectionRoundTripsAndRefusesBadFields) {
  Item* wall = Make(26, 2, 300, 300, "Gate");
  DamageObject(wall, 45, 0, 2, 0, 0);  // frame 1, 25 hit points
  DamageObject(wall, 10, 0, 2, 0, 0);
  // Both this and the script index below are set to values that making an object would not
  // produce, so the test fails if loading recomputes them instead of reading them back.
  wall->ProbePosition = 77;
  Item* tower = Make(38, 9, 500, 500);
  ObjectFieldsOf(tower)->scriptIndex = 3;
  const uint32_t gateUid = wall->Uid;
  SaveStream out;
  ASSERT_EQ(SaveItems(&out), 1);
  // Copies are needed because loading replaces the items, and the old pointers cannot be compared
  // afterwards.
  struct Saved {
    std::vector<uint8_t> header;
    ObjectFields fields;
  };
  std::vector<Saved> saved;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    const auto* b = reinterpret_cast<const uint8_t*>(item);
    saved.push_back({std::vector<uint8_t>(b, b + kItemSavedSize), *ObjectFieldsOf(item)});
  }
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadItems(&in), 1);
  // The wall and the three pieces of the tower.
  ASSERT_EQ(WorldItemIndex.count, 4);
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
    Item* item = WorldItemIndex.entries[i].item;
    const auto* now = reinterpret_cast<const uint8_t*>(item);
    const Saved& was = saved[static_cast<size_t>(i)];
    for (size_t b = 0; b < kItemSavedSize; ++b) {
      if (b >= 44 && b < 60) continue;  // the world box is the new record's own
      EXPECT_EQ(now[b], was.header[b]) << "item " << i << " byte " << b;
    }
    EXPECT_EQ(std::memcmp(ObjectFieldsOf(item), &was.fields, sizeof(ObjectFields)), 0) << "item " << i;
  }
  Item* gate = ItemFromUid(gateUid);
  ASSERT_NE(gate, nullptr);
  // 25 hit points of frame 1 less the 10 of the second hit. Health and frame both come from the
  // save, not from a newly made wall.
  EXPECT_EQ(gate->Health, 15);
  EXPECT_EQ(gate->Parts.graphicSet->id, MakeObjId(26, 2, 1));
  SaveStream again;
  ASSERT_EQ(SaveItems(&again), 1);
  // Saving what was loaded gives the same bytes, so nothing is lost or changed on the way.
  EXPECT_EQ(again.data, out.data);

  // The first record's object fields at: 4 (tag) + 4 (tag) + 152.
  const size_t fields = 8 + kItemSavedSize;
  // Each case overwrites one 4-byte field in a fresh copy of the saved bytes. The wall was made
  // first, so its record is the one damaged, and the tower's three pieces are the items expected
  // to remain.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"damage frame beyond 127", fields + 8, 128},
      {"negative animation frame", fields + 12, 0xFFFFFFFF},
      {"script below -1", fields + 28, 0xFFFFFFFE},
      {"id without a template", fields + 56, MakeObjId(99, 1, 0)},
  };
  // A refused record is left out, with nothing of it left behind; the
  // others load.
  auto leftOut = [&](const std::vector<uint8_t>& bytes) {
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    EXPECT_EQ(LoadItems(&in), 1);
    EXPECT_EQ(WorldItemIndex.count, 3);
    EXPECT_EQ(ItemFromUid(gateUid), nullptr);
    // What loaded saves and loads again.
    SaveStream back;
    // Saving and loading once more shows that the refused record left nothing behind that would
    // spoil a later save.
    ASSERT_EQ(SaveItems(&back), 1);
    SaveStreamOpenRead(&in, back.data.data(), back.data.size());
    EXPECT_EQ(LoadItems(&in), 1);
    EXPECT_EQ(WorldItemIndex.count, 3);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = out.data;
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    leftOut(bytes);
  }
  // Places whose box would leave the 16-bit range, so that it could not be
  // saved again (fuzzer): past the top, and across the right edge, where
  // the header's own box passes the header check.
  {
    SCOPED_TRACE("past the top");
    std::vector<uint8_t> far = out.data;
    // The wall's picture has no mask, so its box reaches 16 pixels round the position. From -32768
    // the top would be -32784, below the 16-bit range.
    const int16_t edge = -32768;
    const int32_t noOffset = 0;
    std::memcpy(far.data() + 8 + 62, &edge, 2);
    std::memcpy(far.data() + 8 + 40, &noOffset, 4);
    leftOut(far);
  }
  {
    SCOPED_TRACE("across the right edge");
    std::vector<uint8_t> far = out.data;
    // Here the right side would be 32765 + 16 = 32781, above 32767. The offset of -100 keeps the
    // box in the header within range, so the refusal has to come from the object's own box.
    const int16_t edge = 32765;
    const int32_t offset = -100;
    std::memcpy(far.data() + 8 + 60, &edge, 2);
    std::memcpy(far.data() + 8 + 36, &offset, 4);
    leftOut(far);
  }
}

TEST_F(ObjectTest, SpawnedObjectsBelongToNoArmyAndStandOnTheGround) {
  // The height is set on the tile where the hut ends up, not on the tile of the point passed in.
  SetTileGroundHeight(PosToTileIndex(PackPoint(308, 308)), 24);
  // The hut's picture has its hot spot at (16, 24).
  Item* spawned = SpawnObject(37, 1, PackPoint(292, 284));
  ASSERT_NE(spawned, nullptr);
  // SpawnObject takes the picture's top left corner and adds the hot spot: 292 + 16 and 284 + 24
  // both give 308. SpawnObjectAt below uses the point as it is.
  EXPECT_EQ(PackPoint(spawned->X, spawned->Y), PackPoint(308, 308));
  // Army 4 is the value for belonging to no army.
  EXPECT_EQ(spawned->Army, 4);
  EXPECT_EQ(spawned->Altitude, 24);
  Item* exact = SpawnObjectAt(37, 1, PackPoint(100, 100), "Shed", 1);
  EXPECT_EQ(PackPoint(exact->X, exact->Y), PackPoint(100, 100));
  EXPECT_STREQ(NameOf(exact), "shed");
  // In a network game it is made whichever army runs here.
  HostNetworkGame();
  EXPECT_NE(SpawnObject(37, 1, PackPoint(600, 600)), nullptr);
  EXPECT_EQ(SpawnObject(37, 77, PackPoint(600, 600)), nullptr);  // no such object
}

TEST_F(ObjectTest, ClearanceIsMeasuredFromThePicture) {
  // rocks are 16 x 16 pictures with a height of 8; a definition of height 0
  // takes the measured clearance.
  Item* rock = Make(20, 1);
  // The clearance comes from the 16-pixel picture, while the height of 8 comes from the
  // definition. At creation the measured value does not replace a height that was given.
  EXPECT_EQ(rock->Clearance, 15);
  EXPECT_EQ(rock->Height, 8);
  // With both fields cleared, the call has to measure again, and it fills in the missing height as
  // well as returning the clearance.
  rock->Clearance = 0;
  rock->Height = 0;
  EXPECT_EQ(ComputeObjectClearance(rock), 15);
  EXPECT_EQ(rock->Height, 15);
  // The call also stores a probe position; its y is the last row inside the box, as the bottom
  // edge itself lies outside.
  EXPECT_EQ(PointY(static_cast<uint32_t>(rock->ProbePosition)), rock->BoxBottom - 1);
}

// Uses the test kit's ready-made world instead of the definitions above, so the saved seeds find
// the ids they refer to.
class ObjectSeeds : public ItemKindTest {
 protected:
  void SetUp() override {
    ItemKindTest::SetUp();
    testkit::ResetObjects();
    testkit::OpenObjectWorld();
  }
};

TEST_F(ObjectSeeds, SectionSeedsReachTheReader) {
  for (const auto& [name, bytes] : testkit::ObjectFuzzSeeds("objsection")) {
    SCOPED_TRACE(name);
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    // A record its kind refuses is left out of a section that loads.
    const bool leftOut = name.rfind("left-out-", 0) == 0;
    EXPECT_EQ(LoadItems(&in), 1);
    if (leftOut) {
      EXPECT_EQ(WorldItemIndex.count, 0);
      continue;
    }
    // Seeds that are not refused hold the same five items with fixed uids: 1001 is the wall, and
    // 1002 is the tower whose pieces are hit below.
    ASSERT_EQ(WorldItemIndex.count, 5);
    Item* wall = ItemFromUid(1001);
    EXPECT_EQ(wall->Parts.graphicSet->id, MakeObjId(26, 2, 1));
    EXPECT_EQ(wall->Health, 12);
    // The tower's looping chain is walked once.
    DamageObject(ItemFromUid(1002), 10, 0, 2, 0, 0);
    // One hit of 10 reaches the piece once. Following the loop again would take more health or
    // never end.
    EXPECT_EQ(ItemFromUid(1003)->Health, 40);
    // The item index is emptied so that the next seed's count starts from zero.
    FreeAllItems();
  }
  EXPECT_EQ(WorldItemIndex.count, 0);
}

TEST_F(ObjectSeeds, TheWorldsDefinitionsAllMakeObjects) {
  int made = 0;
  for (int i = 0; i < ObjectDefCount(); ++i) {
    const ObjectDef* d = ObjectDefAt(i);
    // MakeObject returns null when it cannot make the object, so counting the results finds
    // definitions that lack a picture.
    if (MakeObject(nullptr, 0, MakeObjId(d->category, d->subtype, d->variant), PackPoint(300, 300), kItemMap, 1, 0))
      ++made;
  }
  EXPECT_EQ(made, ObjectDefCount() - 1);  // all but the fallback barrel 0, which has no picture
  // The bridge stands on its elevation.
  Item* bridge = MakeObject(nullptr, 0, MakeObjId(27, 4, 0), PackPoint(500, 500), kItemMap, 1, 0);
  // The bridge's elevation of 12 becomes its altitude and is added to y, 500 + 12 = 512. The
  // element's lift is the same 12, so the two cancel out.
  EXPECT_EQ(bridge->Altitude, 12);
  EXPECT_EQ(bridge->Y, 512);
  EXPECT_EQ(ItemElement(bridge)->lift, 12);
}

}  // namespace
