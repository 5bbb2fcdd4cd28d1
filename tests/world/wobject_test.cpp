/*
 * Drives the visual effects through spawning, updating and removal, and checks what remains. Small
 * and large effects sit in fixed tables whose entries are chained by index from oldest to newest,
 * while scorch marks and wrecks have tables of their own. Tests spawn effects, advance them with
 * Step, then read the tables or walk the chain to see that links, order and counts agree. The
 * tables are global, so the fixture sets them up before each test, and some tests call EffectsInit
 * again to start over with empty ones.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "testkit/damage.h"
#include "units/explosions.h"
#include "world/itemkind.h"
#include "testkit/items.h"
#include "itemkind_fixture.h"
#include "shell/gameframe.h"
#include "world/wobject.h"

namespace {

class Effects : public ItemKindTest {
 protected:
  void SetUp() override {
    ItemKindTest::SetUp();
    // Smoke and several other effects are not spawned below 15 frames a second, so a rate above
    // that is set before a test spawns something.
    FramesPerSecond = 30;
    // Trimming prefers entries off the screen, so the tests count on x below 400 and y below 300
    // being visible.
    MapState.ScreenRect = Rect{0, 0, 400, 300};
    EffectsInit();
  }
  void TearDown() override {
    EffectsShutdown();
    FramesPerSecond = 1;
    ItemKindTest::TearDown();
  }

  // The chain from the oldest entry: consistent links, indices 1..used,
  // the newest last. Returns the entries' values in chain order.
  template <typename Entries>
  static std::vector<int> Walk(Entries* entries, int used, int newest, int (*valueOf)(const Entries&)) {
    std::vector<int> values;
    std::set<int> seen;
    // Entry 0 is the list head, not an effect: its next is the oldest entry, and index 0 ends the
    // chain. So the oldest entry has prev 0, and an empty table has newest 0.
    int prev = 0;
    for (int i = entries[0].next; i != 0; i = entries[i].next) {
      EXPECT_GE(i, 1);
      EXPECT_LE(i, used);
      EXPECT_EQ(entries[i].index, i);
      EXPECT_EQ(entries[i].prev, prev);
      EXPECT_TRUE(seen.insert(i).second) << "loop at " << i;
      if (!seen.count(i) || static_cast<int>(seen.size()) > used) break;
      values.push_back(valueOf(entries[i]));
      prev = i;
    }
    // Catches a chain that ends too early, where the links seen so far may all look right.
    EXPECT_EQ(static_cast<int>(values.size()), used);
    EXPECT_EQ(newest, prev);
    return values;
  }
  // The x position serves as an effect's name, so tests spawn at x values they can recognise.
  static std::vector<int> SmallChain() {
    return Walk<EffectEntry>(SmallEffects.entries, SmallEffects.used, SmallEffects.newest,
                             [](const EffectEntry& e) { return static_cast<int>(PointX(e.element->position)); });
  }
  static std::vector<int> ScorchChain() {
    return Walk<DecalEntry>(ScorchMarks.entries, ScorchMarks.count, ScorchMarks.newest,
                            [](const DecalEntry& e) { return static_cast<int>(PointX(e.element->position)); });
  }

  // The reference names a slot, not an effect: after a removal another effect may sit there, so
  // fetch it again unless the entry is known to be still alive.
  static EffectEntry& Newest(EffectPool& pool) { return pool.entries[pool.newest]; }

  // Sets the frame time once and then updates repeatedly, so Step(100, 9) is 900 ms in nine steps,
  // not one long step.
  static void Step(uint32_t ms, int times = 1) {
    SetFrame(ms);
    for (int i = 0; i < times; ++i) EffectsUpdate();
  }

  // The explosions on the map (nothing updates them here), oldest first.
  static std::vector<int> ExplosionTypes() {
    std::vector<int> types;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (const Explosion* e = AsExplosion(WorldItemIndex.entries[i].item)) types.push_back(e->explosionType);
    return types;
  }
  static void ClearExplosions() {
    // Goes from the back so that freeing an item can't shift the entries still to be visited.
    for (int32_t i = WorldItemIndex.count; i-- > 0;)
      if (WorldItemIndex.entries[i].item->Type == kItemTypeExplosion) FreeItem(WorldItemIndex.entries[i].item, 1);
  }
};

TEST_F(Effects, TablesHaveTheirSizes) {
  EXPECT_EQ(SmallEffects.capacity, 200);
  EXPECT_EQ(SmallEffects.reserve, 40);
  EXPECT_EQ(LargeEffects.capacity, 100);
  EXPECT_EQ(LargeEffects.reserve, 25);
  EXPECT_EQ(ScorchMarks.capacity, 500);
  EXPECT_EQ(Wrecks.capacity, 100);
  EXPECT_EQ(SmallEffects.used + LargeEffects.used + ScorchMarks.count + Wrecks.count, 0);
}

TEST_F(Effects, RemovalMovesTheLastEntryIntoTheGapAndKeepsTheOrder) {
  for (int x = 10; x <= 60; x += 10) SpawnFlame(PackPoint(x, 100), 0, 0);
  ASSERT_EQ(SmallChain(), (std::vector<int>{10, 20, 30, 40, 50, 60}));
  // The second: the last entry (60) takes its slot; next to visit is 30.
  const int second = SmallEffects.entries[SmallEffects.entries[0].next].next;
  // The result is the slot where the removed entry's successor now sits, so a caller walking the
  // chain can carry on even when entries have changed slots.
  const int next = EffectPoolRemove(&SmallEffects, second);
  EXPECT_EQ(PointX(SmallEffects.entries[next].element->position), 30);
  EXPECT_EQ(SmallChain(), (std::vector<int>{10, 30, 40, 50, 60}));
  // The newest, and an entry whose next is the moved one.
  EffectPoolRemove(&SmallEffects, SmallEffects.newest);
  EXPECT_EQ(SmallChain(), (std::vector<int>{10, 30, 40, 50}));
  // The earlier removals may have moved entries between slots, so the one at x 40 is searched for.
  int forty = 0;
  for (int i = 1; i <= SmallEffects.used; ++i)
    if (PointX(SmallEffects.entries[i].element->position) == 40) forty = i;
  const int slot = EffectPoolRemove(&SmallEffects, forty);
  EXPECT_EQ(PointX(SmallEffects.entries[slot].element->position), 50);
  EXPECT_EQ(SmallChain(), (std::vector<int>{10, 30, 50}));
  // Every element is still one of the pool's own, each once.
  std::set<DisplayElement*> elements;
  // A move has to swap the element pointers. Copying the last entry over the gap would leave two
  // entries sharing one element, and the set would hold fewer than 200.
  for (int i = 0; i < SmallEffects.capacity; ++i) elements.insert(SmallEffects.entries[i].element);
  EXPECT_EQ(static_cast<int>(elements.size()), SmallEffects.capacity);
}

TEST_F(Effects, AFullTableGivesUpItsOldestOffScreenEntriesFirst) {
  // 161 flames, every other one off the screen (x 500 and beyond).
  for (int i = 0; i < 161; ++i) SpawnFlame(PackPoint(i % 2 ? 500 + i : 10 + i, 100), 0, 0);
  // Making room takes out 40 entries before the new one goes in. Odd i from 1 to 159 put 80 flames
  // off the screen, so half of those go and no visible one does.
  SpawnFlame(PackPoint(5, 5), 0, 0);
  EXPECT_EQ(SmallEffects.used, 161 - 40 + 1);
  std::vector<int> xs = SmallChain();
  int offScreen = 0;
  for (int x : xs) offScreen += x >= 500;
  EXPECT_EQ(offScreen, 80 - 40);
  EXPECT_EQ(xs.back(), 5);

  // With too few off the screen, the rest goes from the oldest end.
  EffectsInit();
  // Just 10 flames are off the screen, so they go first and 30 of the oldest visible ones make up
  // the 40.
  for (int i = 0; i < 161; ++i) SpawnFlame(PackPoint(i < 10 ? 600 : 20, i), 0, 0);
  SpawnFlame(PackPoint(5, 5), 0, 0);
  EXPECT_EQ(SmallEffects.used, 122);
  xs = SmallChain();
  EXPECT_EQ(std::count(xs.begin(), xs.end(), 600), 0);
}

TEST_F(Effects, DecalListsAreTrimmedBeforeTheyFill) {
  // 451 marks, 100 of them on the screen.
  for (int i = 0; i < 451; ++i) AddScorchMark(i < 100 ? 10 + i : 500 + i, 100, 0);
  ASSERT_EQ(ScorchMarks.count, 451);
  // At 451 the table is past nine tenths of its 500, so a tenth goes first: 451 - 50 + 1 = 402.
  // The 50 come from the 351 marks off the screen, which leaves the 100 visible ones and the new
  // one.
  AddScorchMark(20, 20, 1);
  EXPECT_EQ(ScorchMarks.count, 402);
  const std::vector<int> xs = ScorchChain();
  EXPECT_EQ(std::count_if(xs.begin(), xs.end(), [](int x) { return x < 400; }), 101);

  DisplayElement wreck;
  DisplayElementInit(&wreck, nullptr, 100, 100);
  for (int i = 0; i < 91; ++i) LeaveWreckDecal(&wreck);
  EXPECT_EQ(Wrecks.count, 91);
  // The same rule with a capacity of 100: 91 - 10 + 1 = 82. These wrecks are all visible at (100,
  // 100), so visible entries go when nothing else is left to take.
  LeaveWreckDecal(&wreck);
  EXPECT_EQ(Wrecks.count, 82);
}

TEST_F(Effects, NothingIsLeftOnWater) {
  // Cells are indexed by row * kTiles + column, so this is tile (10, 10). The mark on (11, 11)
  // touches it at a corner and is dropped; the one on (12, 12) is two tiles off and stays.
  SetTileTrig(static_cast<uint16_t>(10 * kTiles + 10), kTrigWater);
  AddScorchMark(11 * 16 + 8, 11 * 16 + 8, 0);  // a neighbour is water
  EXPECT_EQ(ScorchMarks.count, 0);
  AddScorchMark(12 * 16 + 8, 12 * 16 + 8, 0);
  EXPECT_EQ(ScorchMarks.count, 1);

  DisplayElement wreck;
  DisplayElementInit(&wreck, nullptr, 10 * 16 + 4, 10 * 16 + 4);
  LeaveWreckDecal(&wreck);
  EXPECT_EQ(Wrecks.count, 0);
  // On water the wreck turns into a single explosion of type 144 instead of a decal.
  ASSERT_EQ(ExplosionTypes(), std::vector<int>{144});
  // A trooper whose name begins with 111 leaves nothing.
  Item* extra = Trooper(0, 300, 300, 0, 0, "111crowd");
  DisplayElementInit(&wreck, nullptr, 300, 300);
  // The name is reached through the element's owner, so without this the wreck would be left as
  // usual.
  wreck.owner = extra;
  LeaveWreckDecal(&wreck);
  EXPECT_EQ(Wrecks.count, 0);
}

TEST_F(Effects, DebrisFliesBouncesAndComesToRest) {
  struct Case {
    const char* what;
    int altitude, zStep;
    uint8_t trigAhead;
    bool blockedAhead;
    // expectZ is the zStep after the update and is compared only when the piece survives.
    int expectUsed, expectScorch, expectSplash, expectZ;
  };
  const Case cases[] = {
      {"a blocked tile ahead", 40, 2, 0, true, 0, 0, 0, 0},
      {"still in the air", 40, 2, 0, false, 1, 0, 0, 1},
      {"lands slowly", 2, -3, 0, false, 0, 1, 0, 0},
      {"lands fast and bounces", 5, -10, 0, false, 1, 0, 0, 3},
      {"falls into water", 2, -3, kTrigWater, false, 0, 0, 1, 0},
      {"lands on a vertical run", 2, -3, kTrigVerticalRun, false, 0, 0, 0, 0},
  };
  const uint16_t ahead = static_cast<uint16_t>(10 * kTiles + 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the tables and the map's explosions, so the counts after the update belong to this
    // case alone.
    EffectsInit();
    ClearExplosions();
    SetTileTrig(ahead, c.trigAhead);
    MapState.Layers.Move[ahead] = c.blockedAhead ? kMoveBlocked : 0;
    SpawnDebris(PackPoint(10 * 16 + 8, 10 * 16 + 8), nullptr, 3, 8, 0, -1);
    ASSERT_EQ(SmallEffects.used, 1);
    EffectEntry& e = Newest(SmallEffects);
    // The spawned speeds are overwritten to fix the path: 16 points to the right take the piece
    // from tile (10, 10) to (11, 10), the one prepared above.
    e.xStep = 16;
    e.yStep = 0;
    e.zStep = c.zStep;
    e.altitude = c.altitude;
    e.interval = 30;
    // 40 ms passes the 30 ms interval, so the piece moves once. Altitude 40 + 2 stays up and zStep
    // falls from 2 to 1; 2 - 3 goes below ground and ends the flight; 5 - 10 does too, but fast
    // enough to bounce with zStep 3.
    Step(40);
    EXPECT_EQ(SmallEffects.used, c.expectUsed);
    EXPECT_EQ(ScorchMarks.count, c.expectScorch);
    EXPECT_EQ(ExplosionTypes().size(), static_cast<size_t>(c.expectSplash));
    if (c.expectUsed) {
      EXPECT_EQ(Newest(SmallEffects).zStep, c.expectZ);
    }
  }
  // Puts the tile back, since the map layers are global and outlast the loop.
  SetTileTrig(ahead, 0);
  MapState.Layers.Move[ahead] = 0;
}

TEST_F(Effects, SmokeRisesDriftsDarkensAndGoes) {
  SpawnSmokePuff(PackPoint(200, 200), 10);
  ASSERT_EQ(LargeEffects.used, 1);
  EffectEntry& puff = Newest(LargeEffects);
  Step(121);
  // One step shifts the puff by (3, -1) and lifts it by 3, from 10 to 13.
  EXPECT_EQ(puff.element->position, PackPoint(203, 199));
  EXPECT_EQ(puff.height, 13);
  EXPECT_EQ(puff.variant, 1);  // one step in its first stage
  Step(121, 8);
  // Nine steps are done and the puff is still there; the tenth ends it.
  EXPECT_EQ(LargeEffects.used, 1);
  Step(121);
  EXPECT_EQ(LargeEffects.used, 0);

  // A column puffs every 300 ms; below 15 frames a second nothing smokes.
  SpawnSmokeEmitter(PackPoint(200, 200), 0, 1000);
  // The emitter sits in the small table and its puffs in the large one. Three steps make 900 ms,
  // within its 1000, so there are three puffs; the fourth passes the limit and the emitter goes.
  Step(300, 3);
  EXPECT_EQ(LargeEffects.used, 3);
  Step(300);
  EXPECT_EQ(SmallEffects.used, 0);
  FramesPerSecond = 14;
  SpawnSmokePuff(PackPoint(200, 200), 10);
  SpawnSmokeEmitter(PackPoint(200, 200), 0, 0);
  SpawnMuzzleFlash(200, 200, 5, 0, 0, 0, nullptr, 0);
  SpawnHitDebris(PackPoint(200, 200), nullptr, 0, 0);
  EXPECT_EQ(SmallEffects.used, 0);
}

TEST_F(Effects, FlashesLastOneFrameAndFlamesBurnOut) {
  SpawnMuzzleFlash(200, 200, 5, 100, 1, 0, nullptr, 0);
  ASSERT_EQ(LargeEffects.used, 1);
  // The flash survives its first update and goes in the second, however short the steps are.
  Step(10);
  EXPECT_EQ(LargeEffects.used, 1);
  Step(10);
  EXPECT_EQ(LargeEffects.used, 0);

  SpawnFlame(PackPoint(100, 100), 2, 0);
  EffectEntry& flame = Newest(SmallEffects);
  Step(100, 9);
  // Nine steps make 900 ms, still in the frames below 6. The tenth reaches 1000 ms and moves on to
  // frame 6 or later, and the eleventh removes the flame.
  EXPECT_LT(flame.element->frameIndex, 6);
  Step(100);  // the last 100 ms burn out
  EXPECT_GE(flame.element->frameIndex, 6);
  Step(100);
  EXPECT_EQ(SmallEffects.used, 0);
}

TEST_F(Effects, AFireHurtsUnitsEveryStepAndBuildingsEveryTenth) {
  Item* trooper = Unit(kItemTypeTrooper, 1, 200, 190);
  Item* hut = MakeObject("", 4, MakeObjId(20, 1, 0), PackPoint(210, 200), kItemMap, 1, 0);
  Item* far = Unit(kItemTypeTrooper, 1, 400, 400);
  for (Item* i : {trooper, far}) GiveImage(i, Image(16, 16, 8, 8));
  testkit::RecordDamage(true);
  // The last two numbers are the damage to units and to buildings, dealt from half up to one less:
  // 10 gives 5 to 9, 40 gives 20 to 39. 3000 ms hold ten steps of 300, so the trooper is hit ten
  // times and the hut once.
  SpawnBurningFire(PackPoint(200, 200), 0, 0, 0, 3000, 10, 40);
  Step(300, 10);
  auto hits = [](const Item* on) {
    std::vector<testkit::DamageCall> found;
    for (const testkit::DamageCall& c : testkit::DamageDealt())
      if (c.item == on) found.push_back(c);
    return found;
  };
  const auto unitHits = hits(trooper);
  EXPECT_EQ(unitHits.size(), 10u);
  for (const testkit::DamageCall& c : unitHits) {
    EXPECT_GE(c.amount, 5);
    EXPECT_LE(c.amount, 9);
    EXPECT_EQ(c.kind, 1);  // fire
  }
  // The building once, by 20 to 39.
  const auto hutHits = hits(hut);
  ASSERT_EQ(hutHits.size(), 1u);
  EXPECT_GE(hutHits[0].amount, 20);
  EXPECT_LE(hutHits[0].amount, 39);
  EXPECT_TRUE(hits(far).empty());
  Step(300);
  EXPECT_EQ(hits(trooper).size(), 10u);  // burnt out
  testkit::RecordDamage(false);
  // Called for the checks inside Walk: the chain must be intact after the fire has been removed.
  SmallChain();
}

TEST_F(Effects, SpawnsDuringAnUpdateNeverReshuffleTheWalk) {
  // Fires keep spawning flames while the table is past its room mark.
  for (int i = 0; i < 170; ++i) SpawnBurningFire(PackPoint(20 + i, 100 + (i % 7)), 0, 0, 0, 0, 1, 1);
  for (int n = 0; n < 5; ++n) {
    Step(300);
    // The values are dropped and Walk's checks are what counts. Trimming the table in the middle
    // of an update would move entries to other slots while the update is still following the
    // chain.
    SmallChain();
    // Entry 0 is the list head, so 200 entries hold at most 199 effects.
    EXPECT_LE(SmallEffects.used, SmallEffects.capacity - 1);
  }
}

TEST_F(Effects, TrailFramesFollowAge) {
  DisplayElement trail;
  DisplayElementInit(&trail, nullptr, 0, 0);
  trail.frameStart = 1000;
  GameInfo.GameClockMs = 2000;
  // The trail is 1000 ms old here and 1400 ms old below, measured from frameStart to the game
  // clock. The older one has the lower frame, so frames run down with age.
  EXPECT_EQ(EffectFrameByAge(&trail, 64), 1);
  GameInfo.GameClockMs = 2400;
  EXPECT_EQ(EffectFrameByAge(&trail, 64), 0);
}

}  // namespace
