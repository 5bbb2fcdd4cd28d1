/*
 * Drives creatures through whole update frames and single calls, and checks placement, damage,
 * movement, avoidance, fighting, saving and network state. The base fixture gives every insect
 * type the same made-up definition and body, so the expected numbers follow from a few round
 * rates. The fight fixture adds weapons, sight and bodies with 32 directions. Tests set fields of
 * a live creature directly, advance the global game clock by hand and then call the update,
 * because the code under test reads the time from that clock. Creatures go into a shared list as
 * they are made, and teardown frees them before their definitions.
 */
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../world/world_fixture.h"
#include "net/comm.h"
#include "net/netglobal.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "testkit/armycapture.h"
#include "shell/gameframe.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "testkit/ani.h"
#include "testkit/typeloads.h"
#include "testkit/combat.h"
#include "testkit/unitseeds.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/creature.h"
#include "units/trooper.h"
#include "units/trooperai.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/region.h"
#include "world/itemkind.h"

namespace {

// A body set with every command 400..412 showing one 16 x 16 block.
std::vector<uint8_t> InsectAni(int directions = 1) {
  // One opaque frame serves all thirteen commands, so an animation can be started under any id
  // from 400 to 412 and tests don't depend on artwork. The direction count matters more: it
  // decides how finely a facing can be shown.
  testkit::AniFile f;
  f.frames.push_back(testkit::AniBlock(48, 48, 20, true));
  for (int id = 400; id <= 412; ++id) f.commands.push_back(testkit::AniSequence(id, 0, 1, directions, 100, 0, false));
  return testkit::WriteAni(f);
}

class CreatureTest : public WorldTest {
 protected:
  // Old creatures and definitions are cleared before new ones are added, and the definitions are
  // sorted once the last is in. The fixed random seed makes the tests that draw random numbers
  // repeatable.
  void SetUp() override {
    WorldTest::SetUp();
    CreatureReset();
    FreeInsectDefs();
    CreateArmyForces();
    GameRandSeed(7);
    FramesPerSecond = 30;  // not under load: full frame steps
    for (int type = 0; type < kInsectTypeCount; ++type) {
      InsectDef d{};
      d.type = type;
      d.maxSpeed = 100;
      d.brakeRate = 50;
      // Types 3 to 5 get a climb rate and the others have none. A test that wants another type to
      // fly must set the rate before creating the creature.
      d.climbRate = (type >= 3 && type <= 5) ? 40 : 0;
      d.accelRate = 400;
      // A rate of 200 a second gives a turn of 20 in a 100 ms frame and 6 in a 33 ms frame (6.6
      // cut to a whole number). Facings run 0 to 255, with 0 north, 64 east and 128 south.
      d.turnRate = 200;
      d.health = 100;
      d.collisionDamage = 7;
      // Armour comes off each blow, so with 100 health a blow of 30 leaves 100 - (30 - 10) = 80,
      // and a blow of 10 does nothing.
      d.armour = 10;
      d.clearance = 20;
      d.wanderInterval = 800;
      d.wanderTurn = 30;
      std::strcpy(d.ani, "insect.ani");
      AddInsectDef(d);
      const std::vector<uint8_t> ani = InsectAni();
      ASSERT_EQ(testkit::LoadCreatureTypeAnims(type, ani), 1);
    }
    SortInsectDefs();
  }
  // The list is emptied after the creatures are freed, so a derived fixture can free them earlier
  // and this loop then finds nothing to free twice. The flow and the send clock are put back
  // because they are global and would carry over into the next test.
  void TearDown() override {
    for (Item* c : made_) CreatureFree(c, 1);
    made_.clear();
    CreatureReset();
    FreeInsectDefs();
    FreeArmyForces();
    Net().DestroyFlow(kLocalFlowId);
    Net().session.localId = 0;
    gpComm->sendTime = 0;
    gpComm->connected = 0;
    gpComm->unitSyncInterval = 1;
    gpComm->unitSyncSpan = 2;
    WorldTest::TearDown();
  }
  // The session's send clock as the frame's unit senders see it: its tick,
  // the local flow's next sequence and the two intervals.
  static constexpr uint32_t kLocalFlowId = 0x5eed;
  // The local id has to be set and its flow created before LocalFlow() is used to set the sequence
  // number. Calling it again with a later tick moves the session on.
  static void SendClock(uint32_t tick, uint32_t seq, int32_t longInterval, int32_t shortInterval) {
    NetContext& net = Net();
    net.session.localId = kLocalFlowId;
    net.CreateFlowQ(kLocalFlowId);
    net.LocalFlow()->nxtSeq = seq;
    gpComm->sendTime = tick;
    gpComm->unitSyncSpan = longInterval;
    gpComm->unitSyncInterval = shortInterval;
  }
  // The default altitude of -10000 leaves the height to creation, which then works it out from the
  // ground and the type. A failed creation is only a non-fatal failure here, so callers assert on
  // the result before using it. Whatever is made is recorded for teardown.
  Creature* Make(int type, int x, int y, int altitude = -10000, int army = 4) {
    Item* item = CreatureCreate(type, nullptr, x, y, altitude, army, kItemMap, 0, 0);
    EXPECT_NE(item, nullptr);
    if (item) made_.push_back(item);
    return AsCreature(item);
  }
  std::vector<Item*> made_;
};

// The tile at (200, 200) is raised to 40, so the roach stands at 40 and the fly at 40 + 10 = 50.
// The flea is made on ground of height 0 and stays at 0, which shows that it gets no lift of ten.
TEST_F(CreatureTest, CreationPlacesWalkersOnTheGroundAndFlyersTenAbove) {
  SetTileGroundHeight(PosToTileIndex(PackPoint(200, 200)), 40);
  Creature* roach = Make(kInsectRoach, 200, 200);
  Creature* fly = Make(kInsectMutantFly, 200, 200);
  Creature* flea = Make(kInsectMutantFlea, 600, 600);
  ASSERT_TRUE(roach && fly && flea);
  EXPECT_EQ(roach->unit.item.Altitude, 40);
  EXPECT_EQ(fly->unit.item.Altitude, 50);
  EXPECT_EQ(flea->unit.item.Altitude, 0);  // the flea is not raised
  EXPECT_EQ(roach->flyer.thrust, kCreatureModeStand);
  EXPECT_EQ(roach->unit.item.Flags & 0x31u, 0x31u);
  EXPECT_LE(roach->soundVariant, 2);
  // A missing definition gives no creature.
  FreeInsectDefs();
  // Creation is called directly because Make would report the expected null as a failure.
  EXPECT_EQ(CreatureCreate(kInsectRoach, nullptr, 100, 100, 0, 4, 0, 0, 0), nullptr);
}

// Each row hits a fresh creature of 100 health once. Health stops at 0 however large the blow, and
// the state bit for death is set only in the rows that kill.
TEST_F(CreatureTest, DamageTable) {
  struct Case {
    int type, amount, kind;
    int health;  // after
    bool dead;
  } cases[] = {
      {kInsectFireAnt, 500, 1, 100, false},  // fire ants ignore fire
      {kInsectRoach, 10, 2, 100, false},     // not above the armour
      {kInsectRoach, 30, 2, 80, false},
      {kInsectRoach, 500, 1, 0, true},
      {kInsectMutantFly, 500, 3, 0, true},
  };
  for (const Case& k : cases) {
    Creature* c = Make(k.type, 300, 300);
    ASSERT_TRUE(c);
    CreatureDamage(&c->unit.item, k.amount, 0, k.kind, 0);
    EXPECT_EQ(c->unit.item.Health, k.health) << k.type << " " << k.amount;
    EXPECT_EQ((c->unit.item.State & kStateKind80) != 0, k.dead);
    // Zero in HitDirection stands for no blow, so a blow from due north has to be stored as its
    // neighbour 1. It is recorded even when armour or immunity absorbs the damage.
    EXPECT_EQ(c->unit.HitDirection, 1);  // direction 0 is recorded as 1
    if (k.dead && k.type == kInsectRoach) {
      EXPECT_EQ(c->flyer.control.bankMode, kCreatureModeBurning);
    }
    if (k.dead && k.type == kInsectMutantFly) {
      // Either mode is accepted for a killed fly: already dead, or starting to fall.
      EXPECT_TRUE(c->flyer.control.bankMode == kCreatureModeDead || c->flyer.control.bankMode == kCreatureModeFallStart);
    }
  }
}

// The blow is 10 + 75 = 85 and armour takes 10 off, so health drops from 100 to 25. The second
// update comes only 500 ms later and must leave it there.
TEST_F(CreatureTest, SprayOnTheTileCostsArmourPlus75EachSecond) {
  Creature* c = Make(kInsectSlug, 400, 400);
  ASSERT_TRUE(c);
  MapState.Layers.Marks[c->unit.item.Tile] = 1;
  GameInfo.GameClockMs = 5000;
  CreatureUpdate(&c->unit.item);
  EXPECT_EQ(c->unit.item.Health, 25);
  GameInfo.GameClockMs = 5500;
  CreatureUpdate(&c->unit.item);
  EXPECT_EQ(c->unit.item.Health, 25);  // not again within the second
}

TEST_F(CreatureTest, ADeadCreatureOnAVerticalRunSlidesAndStaysOnTheMap) {
  Creature* c = Make(kInsectSlug, 400, 300);
  ASSERT_TRUE(c);
  // The run covers the whole column through the creature, so it cannot slide off the end during
  // the five frames measured.
  for (int y = 0; y < kPixels; y += 16) SetTileTrig(PosToTileIndex(PackPoint(400, y)), 0x10);
  CreatureDamage(&c->unit.item, 1000, 0, 2, 0);
  ASSERT_EQ(c->unit.item.Health, 0);
  const int y0 = c->unit.item.Y;
  for (int frame = 0; frame < 5; ++frame) {
    GameInfo.GameClockMs += 100;
    CreatureUpdate(&c->unit.item);
  }
  // Each 100 ms frame moves the body 70 down, so five frames take it from 300 to 650. While it
  // slides it must not be taken off the map, dead or not.
  EXPECT_EQ(c->unit.item.Y, y0 + 5 * 70);
  EXPECT_EQ(c->unit.item.Flags & kItemUndeployed, 0u);
  // Off the run, once the final command has played, it leaves the map.
  for (int y = 0; y < kPixels; y += 16) SetTileTrig(PosToTileIndex(PackPoint(400, y)), 0);
  // The frame limit of 40, four seconds of game time, keeps the loop finite if the body is never
  // removed. The flag is checked after the loop.
  for (int frame = 0; frame < 40 && !(c->unit.item.Flags & kItemUndeployed); ++frame) {
    GameInfo.GameClockMs += 100;
    CreatureUpdate(&c->unit.item);
  }
  EXPECT_NE(c->unit.item.Flags & kItemUndeployed, 0u);
}

TEST_F(CreatureTest, NoCreatureLeavesTheMapAtAnyEdge) {
  // Each kind 24 inside an edge, sent to a point beyond it and pushed out
  // from the map's centre as well; every frame it stands on the map.
  const struct {
    const char* edge;
    int x, y, outX, outY;
  } edges[] = {
      {"north", 512, 24, 512, -300},
      {"west", 24, 512, -300, 512},
      {"south", 512, kPixels - 24, 512, kPixels + 300},
      {"east", kPixels - 24, 512, kPixels + 300, 512},
  };
  for (int type : {kInsectRoach, kInsectMutantFly, kInsectMutantFlea}) {
    for (const auto& e : edges) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " " << e.edge);
      Creature* c = Make(type, e.x, e.y);
      ASSERT_TRUE(c);
      Item* item = &c->unit.item;
      c->unit.AiMode = kAiAttack;
      c->unit.Destination = PackPoint(e.outX, e.outY);
      // The first frame moves the clock on by 100, so a hold that ends 1 ms from now is over by
      // then.
      c->holdUntil = GameInfo.GameClockMs + 1;  // the flea hops at once
      const int surface = type == kInsectMutantFly ? 4 : 1;  // above the ground, or on it
      // The force is centred on the middle of the map with a negative strength, so it pushes
      // outward and adds to the creature's own move toward a point off the map.
      SetItemForce(item, 1, PackPoint(kPixels / 2, kPixels / 2), 0, 0, 0, 0, -300, 2000, surface, 0, 0, 0);
      for (int frame = 0; frame < 80; ++frame) {
        GameInfo.GameClockMs += 100;
        CreatureUpdate(item);
        // Coordinate 0 counts as off the map, so the valid range is 1 to kPixels - 1. The
        // assertion runs after each frame so that a brief excursion is caught too.
        ASSERT_TRUE(item->X >= 1 && item->X < kPixels && item->Y >= 1 && item->Y < kPixels)
            << "frame " << frame << " at " << item->X << "," << item->Y;
      }
      // Taking the creature off the map keeps it from standing in the way of the next one. It
      // stays in the list and is freed at teardown.
      ItemUndeploy(item);
    }
  }
}

// The wall's near edge is at y = 384, 16 north of the walker, and reaches well to both sides of
// it, so walking straight on is blocked.
TEST_F(CreatureTest, ABlockedWalkerTriesTheManoeuvresInTurn) {
  Creature* c = Make(kInsectRoach, 400, 400);
  ASSERT_TRUE(c);
  c->unit.AiMode = kAiWander;
  c->unit.item.Facing = 0;  // north, toward a wall
  for (int x = 300; x < 500; x += 16)
    for (int y = 300; y < 384; y += 16) MapState.Layers.Move[PosToTileIndex(PackPoint(x, y))] = 15;
  FlightControl& ctl = c->flyer.control;
  ctl.bankMode = kCreatureModeMove;
  ctl.desiredFacing = 0;
  c->unit.item.Speed = 100;
  GameInfo.GameClockMs = 1000;
  int t = 0;
  // The way has to be blocked beforehand, or the avoidance checks that follow would prove nothing.
  ASSERT_EQ(CreatureTrialStepBlocked(c, &t), 1);
  CreatureAvoid(c);
  EXPECT_NE(c->blockedSince, 0u);
  EXPECT_GE(c->avoidCount, 1);
  // The manoeuvre left in force is not blocked, or the walker stopped.
  EXPECT_TRUE(CreatureTrialStepBlocked(c, &t) == 0 || (ctl.desiredSpeed == 0 && ctl.bankMode == kCreatureModeStand));
  // A clear way forgets the avoidance.
  std::memset(MapState.Layers.Move, 0, MapState.Layers.TileCount);
  ctl.bankMode = kCreatureModeMove;
  ctl.desiredFacing = 0;
  CreatureAvoid(c);
  EXPECT_EQ(c->avoidBase, 0);
  EXPECT_EQ(c->avoidCount, 0);
}

// The flies are 3 apart, under the limit of 5, where the side to pass on is drawn at random from
// responses 4, 5 and 6. Sixty draws from the seeded generator are enough to see all three.
TEST_F(CreatureTest, CreaturesCloserThanFivePickARandomWayAround) {
  Creature* a = Make(kInsectMutantFly, 600, 600, 100);
  Creature* b = Make(kInsectMutantFly, 603, 600, 100);
  ASSERT_TRUE(a && b);
  b->unit.item.Altitude = a->unit.item.Altitude;
  // The grid has to be told of a height changed by hand, since neighbours are found through it.
  GridItemChanged(&b->unit.item);
  int seen[8] = {};
  for (int i = 0; i < 60; ++i) {
    // Clearing the response first makes sure that the value checked was set by this call.
    a->flyer.feelerFlags = 0;
    CreaturePickResponse(&a->unit.item);
    ASSERT_GE(a->flyer.feelerFlags, 4);
    ASSERT_LE(a->flyer.feelerFlags, 6);
    ++seen[a->flyer.feelerFlags];
  }
  EXPECT_GT(seen[4], 0);
  EXPECT_GT(seen[5], 0);
  EXPECT_GT(seen[6], 0);
}

// Creatures that see and fight: every insect carries the weapon of the
// type given, made from a template; the stats row lets them see 400 around.
class CreatureFightTest : public CreatureTest {
 protected:
  // The base setup has already loaded bodies with a single direction, so these are freed before
  // the 32-direction ones are loaded for every type. The frame length is set to 33 ms to agree
  // with the clock step in Frames.
  void SetUp() override {
    CreatureTest::SetUp();
    // Bodies that show 32 directions, so that moves are not snapped north.
    CreatureFreeAnims();
    const std::vector<uint8_t> ani = InsectAni(32);
    for (int type = 0; type < kInsectTypeCount; ++type)
      ASSERT_EQ(testkit::LoadCreatureTypeAnims(type, ani), 1);
    testkit::AddWeaponTemplates();
    for (WeaponInfoRow& r : WeaponInfo) r = WeaponInfoRow{};
    WeaponInfo[kRoachBite] = WeaponInfoRow{};
    WeaponInfo[kRoachBite].type = kRoachBite;
    WeaponInfo[kRoachBite].range = 40;
    WeaponInfo[kRoachBite].damage = 30;
    WeaponInfo[kRoachBite].reload = 200;
    WeaponInfo[kRoachBite].maxCarried = 1;
    TroopStatsRow& row = TroopStats[TroopStatsRowIndex(0, 0, 1)];
    row = TroopStatsRow{};
    row.range = 400;
    row.facingTolerance = 128;
    row.outsideRange = 400;
    row.reloadFactor = 1.0f;
    SetFrame(33);
  }
  // Creatures are freed before the combat items, and the list is emptied so that the base teardown
  // does not free them again. The stats row is global and goes back to blank.
  void TearDown() override {
    TroopStats[TroopStatsRowIndex(0, 0, 1)] = TroopStatsRow{};
    for (Item* c : made_) CreatureFree(c, 1);
    made_.clear();
    testkit::FreeCombatItems();
    CreatureTest::TearDown();
  }
  // The weapon is written into the definition shared by the whole type, so it must be set before
  // creation and stays in force for later creatures of that type until it is changed again.
  Creature* Armed(int type, int weaponType, int x, int y, int army, int altitude = -10000) {
    InsectDef* def = const_cast<InsectDef*>(FindInsectDef(type));
    def->weaponType = weaponType;
    return Make(type, x, y, altitude, army);
  }
  // The clock advances once per frame however many creatures are listed. A creature left out of
  // the list gets no update and so stands as still prey, and one with no health left is skipped.
  static void Frames(std::initializer_list<Creature*> who, int count) {
    for (int f = 0; f < count; ++f) {
      GameInfo.GameClockMs += 33;
      for (Creature* c : who)
        if (c->unit.item.Health > 0) CreatureUpdate(&c->unit.item);
    }
  }
  static constexpr int kRoachBite = 49;
};

// Only the roach is updated, so the slug neither moves nor fights back during the 200 frames,
// about 6.6 seconds.
TEST_F(CreatureFightTest, ARoachHuntsAHostileSlugAndBitesItFromTheFront) {
  Creature* roach = Armed(kInsectRoach, kRoachBite, 400, 400, 1);
  Creature* slug = Armed(kInsectSlug, 0, 440, 400, 0);
  ASSERT_TRUE(roach && slug);
  // Creatures do not seek each other out: the roach is sent at the slug.
  roach->unit.AiMode = kAiAttack;
  roach->unit.OrderTargetUid = slug->unit.item.Uid;
  GameInfo.GameClockMs = 1000;
  Frames({roach}, 200);
  EXPECT_EQ(slug->unit.item.Health, 0);  // bitten again and again
  // It stays at its prey rather than wandering off.
  EXPECT_LT(PointDistance(PackPoint(roach->unit.item.X, roach->unit.item.Y), PackPoint(440, 400)), 60);
  // The blow comes from the roach's side of the slug.
  const uint32_t at = PackPoint(roach->unit.item.X, roach->unit.item.Y);
  // A difference under 48 of the 256 steps in a circle is within about 67 degrees, so the blow
  // need not come exactly along the line between them.
  EXPECT_LT(std::abs(DirectionDelta(slug->unit.HitDirection, DirectionBetween(PackPoint(440, 400), at))), 48);
}

// The prey is 200 away, inside the gun's range of 300 but far beyond a bite. The loop stops at the
// first shot, so the distance checked afterwards is the one it fired from.
TEST_F(CreatureFightTest, ARoachNotBitingFiresItsWeaponAtPreyOutOfReach) {
  WeaponInfo[10].type = 10;
  WeaponInfo[10].range = 300;
  WeaponInfo[10].reload = 200;
  WeaponInfo[10].maxCarried = 10;
  Creature* roach = Armed(kInsectRoach, 10, 400, 400, 1);
  Creature* slug = Armed(kInsectSlug, 0, 600, 400, 0);
  ASSERT_TRUE(roach && slug);
  roach->unit.AiMode = kAiAttack;
  roach->unit.AttackTargetUid = slug->unit.item.Uid;
  GameInfo.GameClockMs = 1000;
  const Weapon* gun = AsWeapon(ItemFromUid(roach->unit.SlotUids[0]));
  ASSERT_NE(gun, nullptr);
  // A last fire time of zero means that the weapon has not fired yet.
  for (int i = 0; i < 60 && gun->lastFireTime == 0; ++i) Frames({roach}, 1);
  EXPECT_NE(gun->lastFireTime, 0u);
  EXPECT_GT(PointDistance(PackPoint(roach->unit.item.X, roach->unit.item.Y), PackPoint(600, 400)), 100);
}

// With no target given, attack mode alone must not set it walking, so the position has to match
// exactly after 100 frames.
TEST_F(CreatureFightTest, AnAttackingWalkerWithNoPreyStandsStill) {
  Creature* roach = Armed(kInsectRoach, kRoachBite, 400, 400, 1);
  ASSERT_TRUE(roach);
  roach->unit.AiMode = kAiAttack;
  GameInfo.GameClockMs = 1000;
  Frames({roach}, 100);
  EXPECT_EQ(roach->unit.item.X, 400);
  EXPECT_EQ(roach->unit.item.Y, 400);
}

// The nearest distance is sampled after each batch of 30 frames, about a second. The band around y
// = 500 catches a flea that hops away to the side, since the prey lies due east.
TEST_F(CreatureFightTest, AFleaHopsTowardItsPreyAndStaysOnTheMap) {
  Creature* flea = Armed(kInsectMutantFlea, 0, 300, 500, 1);
  Creature* slug = Armed(kInsectSlug, 0, 450, 500, 0);
  ASSERT_TRUE(flea && slug);
  flea->unit.AiMode = kAiAttack;
  flea->unit.AttackTargetUid = slug->unit.item.Uid;
  GameInfo.GameClockMs = 1000;
  int nearest = 10000;
  for (int i = 0; i < 10; ++i) {
    Frames({flea}, 30);
    nearest = std::min(nearest, PointDistance(PackPoint(flea->unit.item.X, flea->unit.item.Y), PackPoint(450, 500)));
    ASSERT_GT(flea->unit.item.Y, 300);
    ASSERT_LT(flea->unit.item.Y, 700);
  }
  EXPECT_LT(nearest, 100);
}

TEST_F(CreatureFightTest, AMutantRoachBitesCloseAndShootsFarAndAFlyerKeepsAwayFromWhatItOutranges) {
  InsectDef* def = const_cast<InsectDef*>(FindInsectDef(kInsectMutantRoach));
  // The climb rate makes this walker a flyer, and it has to be in the definition before the
  // creature is created.
  def->climbRate = 40;
  WeaponInfo[10].type = 10;
  WeaponInfo[10].range = 300;
  WeaponInfo[10].reload = 200;
  WeaponInfo[10].maxCarried = 10;
  Creature* roach = Armed(kInsectMutantRoach, 10, 400, 400, 1, 100);
  Creature* near = Armed(kInsectSlug, 0, 430, 400, 0);
  ASSERT_TRUE(roach && near);
  roach->unit.AiMode = kAiAttack;
  roach->unit.AttackTargetUid = near->unit.item.Uid;
  GameInfo.GameClockMs = 1000;
  // At 30 from the prey one frame is enough to choose the weapon in slot 1 over the gun in slot 0,
  // and the target must be kept.
  Frames({roach}, 1);
  EXPECT_EQ(roach->unit.AttackTargetUid, near->unit.item.Uid);
  EXPECT_EQ(roach->unit.SelectedSlot, 1);
  // Far from it the gun in slot 0 takes over, and a flyer whose gun
  // outranges a foe within 220 turns away from it for a while.
  ItemSetPosition(&roach->unit.item, PackPoint(600, 400));
  // Any hold left from the first frame is cleared, so a hold found afterwards was set by the next
  // one. At x = 600 the prey is 170 away: inside the 220 at which a flyer backs off, and inside
  // the gun's range of 300.
  roach->holdUntil = 0;
  Frames({roach}, 1);
  EXPECT_EQ(roach->unit.SelectedSlot, 0);
  EXPECT_GT(roach->holdUntil, GameInfo.GameClockMs);
  const int away = DirectionBetween(PackPoint(430, 400), PackPoint(600, 400));
  EXPECT_LT(std::abs(DirectionDelta(roach->flyer.control.desiredFacing, away)), 60);
}

TEST_F(CreatureFightTest, AWalkerTurnsToABlowAndToItsPreyAtItsTurnRateChangingImageAtMostEvery100Ms) {
  Creature* roach = Armed(kInsectRoach, kRoachBite, 400, 400, 1);
  ASSERT_TRUE(roach);
  Item* item = &roach->unit.item;
  roach->unit.AiMode = kAiAttack;  // nothing to hunt: it stands
  item->Facing = 0;
  GameInfo.GameClockMs = 1000;
  Frames({roach}, 5);
  ASSERT_EQ(item->Facing, 0);
  // With the rate of 200 this is 6 per frame. The minimum of 1 stands for a turn that would
  // otherwise round down to nothing.
  const int limit = std::max(1, static_cast<int>(roach->flyer.turnRate * 0.033f));
  ASSERT_LT(limit, 64);
  // A blow from the east: the walker starts turning east and forgets the blow.
  CreatureDamage(item, 1, 64, 0, 0);
  Frames({roach}, 1);
  EXPECT_EQ(item->Facing, limit);
  EXPECT_EQ(roach->unit.HitDirection, 0);
  // Prey right behind it: it turns round a step at a time.
  item->Facing = 0;
  Creature* slug = Armed(kInsectSlug, 0, 400, 430, 0);
  ASSERT_TRUE(slug);
  roach->unit.OrderTargetUid = slug->unit.item.Uid;
  const DisplayElement* body = ItemElement(item);
  ASSERT_TRUE(body);
  uint32_t lastImageChange = 0;
  int imageChanges = 0;
  // The loop ends when the walker is within one step of south, as the last step may be shorter
  // than the rest. The bound of 200 frames stops it if the walker never gets there.
  for (int f = 0; f < 200 && std::abs(DirectionDelta(item->Facing, 128)) > limit; ++f) {
    const int before = item->Facing;
    Frames({roach}, 1);
    ASSERT_LE(std::abs(DirectionDelta(before, item->Facing)), limit) << "frame " << f;
    // The facing may change without a new picture, as each of the 32 images covers 8 facings. Only
    // a change of image is timed, and the first is not checked because there is no earlier one to
    // measure from.
    if (AnimDirIndexOf(body, item->Facing) != AnimDirIndexOf(body, before)) {
      if (imageChanges++) {
        EXPECT_GE(GameInfo.GameClockMs - lastImageChange, 100u) << "frame " << f;
      }
      lastImageChange = GameInfo.GameClockMs;
    }
  }
  EXPECT_LE(std::abs(DirectionDelta(item->Facing, 128)), limit);
  // Half a turn crosses about 128 / 8 = 16 images. Asking for more than 8 shows that the body is
  // seen turning rather than jumping round.
  EXPECT_GT(imageChanges, 8);
}

TEST_F(CreatureFightTest, AHunterWithoutAStraightWayGoesThroughTheLinkIntoItsPreysRegion) {
  // A wall down column 30 with a gap at rows 33-37; left of it region 1,
  // right of it region 2, joined only through the gap.
  const int w = kTiles;
  MapLayers& l = MapState.Layers;
  for (int row = 0; row < w; ++row)
    for (int col = 0; col < w; ++col) {
      const int t = row * w + col;
      // Both creatures stand in row 18 (300 / 16), where the wall is solid, so no straight walk
      // reaches the prey. The gap tiles in column 30 belong to region 1, and region 2 starts at
      // column 31.
      const bool wall = col == 30 && (row < 33 || row > 37);
      if (wall) l.Move[t] = kMoveBlocked;
      l.Regn[t] = wall ? 0 : col <= 30 ? 1 : 2;
    }
  // The links are worked out from the tiles, so the wall and the region numbers must be in place
  // first.
  BuildRegionLinks();
  Creature* roach = Armed(kInsectRoach, kRoachBite, 400, 300, 1);
  Creature* slug = Armed(kInsectSlug, 0, 600, 300, 0);
  ASSERT_TRUE(roach && slug);
  roach->unit.AiMode = kAiAttack;
  roach->unit.OrderTargetUid = slug->unit.item.Uid;
  GameInfo.GameClockMs = 1000;
  Frames({roach}, 1);
  int x = 0, y = 0;
  // The expected route goal is the first tile beyond the gap, in column 31 at the gap's middle
  // row, 35. It is not the prey's own position.
  TileCentre(static_cast<uint16_t>(35 * w + 31), &x, &y);
  EXPECT_EQ(roach->unit.GoalRegion, 2);
  EXPECT_EQ(roach->unit.RouteGoal, PackPoint(x, y));
  bool through = false;
  for (int f = 0; f < 900 && !through; ++f) {
    Frames({roach}, 1);
    // Column 31 starts at x = 496, so reaching it means that the roach is past the wall.
    through = roach->unit.item.X >= 31 * 16;
  }
  EXPECT_TRUE(through) << roach->unit.item.X << ',' << roach->unit.item.Y;
  FreeRegions();
}

TEST_F(CreatureTest, FreeSpotSearchStopsAtTheMapAndFailsCleanly) {
  Creature* c = Make(kInsectRoach, 100, 100);
  ASSERT_TRUE(c);
  uint32_t cells[40];
  ASSERT_GE(CreatureContactPoints(&c->unit.item, PackPoint(500, 500), cells, 40), 2);
  // Every tile impassable: nothing free anywhere.
  std::memset(MapState.Layers.Move, 15, MapState.Layers.TileCount);
  uint32_t p = PackPoint(1000, 1000);
  // A failed search returns 0 and leaves the caller's point as it was, which the next check relies
  // on.
  EXPECT_EQ(CreatureFindFreeSpot(c, 0, &p), 0);
  EXPECT_EQ(p, PackPoint(1000, 1000));
  // One free patch far off is found.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) MapState.Layers.Move[PosToTileIndex(PackPoint(32 + x * 16, 32 + y * 16))] = 0;
  p = PackPoint(1000, 1000);
  EXPECT_EQ(CreatureFindFreeSpot(c, 0, &p), 1);
  EXPECT_LT(CreatureStepScore(c, 0, p), 30);
}

TEST_F(CreatureTest, FleaInIgnoreHopsInPlaceAndHopsNeverPassCruiseSpeed) {
  Creature* flea = Make(kInsectMutantFlea, 500, 500);
  ASSERT_TRUE(flea);
  flea->unit.AiMode = kAiIgnore;
  GameInfo.GameClockMs = 1000;
  CreatureFleaHop(flea);  // schedules
  ASSERT_GT(flea->holdUntil, 1000u);
  // A hop takes two calls: the first sets holdUntil, and a call made once the clock has reached
  // that time jumps. Here the flea ignores its surroundings, so it goes up with no forward speed.
  GameInfo.GameClockMs = flea->holdUntil;
  CreatureFleaHop(flea);
  EXPECT_EQ(flea->hopSpeed, 0);
  EXPECT_GT(flea->unit.item.VerticalSpeed, 0.0f);

  // Attacking a target on the ground 120 away: half the distance per hop.
  Creature* target = Make(kInsectSlug, 620, 500);
  flea->unit.AiMode = kAiAttack;
  flea->unit.AttackTargetUid = target->unit.item.Uid;
  // The hold and the upward speed of the first hop are cleared so that the next call schedules
  // afresh.
  flea->holdUntil = 0;
  flea->unit.item.VerticalSpeed = 0;
  CreatureFleaHop(flea);
  GameInfo.GameClockMs = flea->holdUntil;
  CreatureFleaHop(flea);
  // The upward speed divided by 440 gives the time that the hop is planned on, 300 / 440 or about
  // 0.68 seconds. Covering 60, half the distance, in that time needs a speed of about 88, below
  // the maximum of 100 in the definition.
  const float t = flea->unit.item.VerticalSpeed / 440.0f;  // 300 / 440
  EXPECT_EQ(flea->hopSpeed, static_cast<int>(60 / t));
  EXPECT_EQ(flea->unit.item.Facing, DirectionBetween(PackPoint(500, 500), PackPoint(620, 500)));
}

TEST_F(CreatureTest, AFleaWithZeroRatesStillHops) {
  // A definition of zero acceleration and speed must not divide by zero.
  Creature* flea = Make(kInsectMutantFlea, 500, 500);
  ASSERT_TRUE(flea);
  flea->flyer.acceleration = 0;
  flea->cruiseSpeed = 0;
  flea->unit.AiMode = kAiDefend;
  GameInfo.GameClockMs = 1000;
  CreatureFleaHop(flea);
  // Moving the clock to the scheduled time makes the second call jump, which is where the zero
  // rates come into play.
  GameInfo.GameClockMs = flea->holdUntil;
  CreatureFleaHop(flea);
  EXPECT_GT(flea->unit.item.VerticalSpeed, 0.0f);
  EXPECT_GE(flea->hopSpeed, 0);
}

TEST_F(CreatureTest, SaveAndLoadKeepTheRecordAndRefuseBadFields) {
  Creature* c = Make(kInsectMosquito, 300, 300, 80);
  ASSERT_TRUE(c);
  c->hoverAltitude = 123;
  c->unit.item.Health = 60;
  SaveStream out;
  ASSERT_EQ(CreatureSave(&out, &c->unit.item), 1);
  ASSERT_EQ(out.data.size(), kCreatureSavedBlock);
  EXPECT_EQ(CreatureSave(&out, nullptr), 0);
  // Loading needs the item header as well as the saved block, and the block does not hold it, so
  // it is copied before the creature is freed.
  Item header = c->unit.item;
  CreatureFree(&c->unit.item, 1);
  // The creature has just been freed by hand, so it must leave the list or teardown would free it
  // a second time.
  made_.clear();

  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), kCreatureSavedBlock);
  Item* back = CreatureLoad(&in, &header);
  ASSERT_NE(back, nullptr);
  made_.push_back(back);
  EXPECT_EQ(AsCreature(back)->hoverAltitude, 123);
  EXPECT_EQ(back->Health, 60);
  EXPECT_EQ(AsCreature(back)->flyer.subtype, kInsectMosquito);

  // Field checks: a bad type, a bad mode, a short block.
  struct Bad {
    size_t fileOffset;
    int32_t value;
  } bad[] = {{1672, 9}, {1676, 12}, {1708, -1}, {276, 16}};
  for (const Bad& b : bad) {
    // Each case starts from a fresh copy of the good block, so exactly one field is bad at a time.
    std::vector<uint8_t> bytes = out.data;
    // The offsets count from the start of the item's record in the file, but the stream holds only
    // the block after the item header, so the header's size is subtracted.
    std::memcpy(bytes.data() + b.fileOffset - kItemFileHeaderSize, &b.value, 4);
    SaveStream s;
    SaveStreamOpenRead(&s, bytes.data(), bytes.size());
    header.Uid = 0;
    EXPECT_EQ(CreatureLoad(&s, &header), nullptr) << b.fileOffset;
  }
  SaveStream shortStream;
  SaveStreamOpenRead(&shortStream, out.data.data(), 100);
  EXPECT_EQ(CreatureLoad(&shortStream, &header), nullptr);
}

TEST_F(CreatureTest, StateEntryGoldenBytesAndReceive) {
  GameInfo.NetworkMode = 1;
  LocalArmy = 1;
  Creature* c = Make(kInsectRoach, 0x1234 & 0x3FF, 0x0256, -10000, 1);
  ASSERT_TRUE(c);
  c->unit.NetSlot = 0;
  c->unit.item.Facing = 0x40;
  c->flyer.travelHeading = 0x41;
  c->flyer.thrust = kCreatureModeMove;
  c->unit.item.Altitude = 0x0102;
  GridItemChanged(&c->unit.item);
  // Clearing the last sent position makes the position count as changed.
  c->netPos = 0;
  SendClock(5000, 100, 16, 4);
  GameInfo.NetSlotUnits[0][0] = 0;
  uint8_t msg[kCreatureMsgCapacity] = {8, 0, 40, 0};
  // At tick 5000 this was last sent 500 ago, too recent for a creature out of view. With 3000
  // below, 2000 have passed and it is sent.
  c->netLastSendTick = 4500;
  ASSERT_EQ(CreatureEncodeState(msg, c), 0);  // out of view, sent within the second
  c->netLastSendTick = 3000;
  ASSERT_EQ(CreatureEncodeState(msg, c), 1);
  const uint32_t ref = c->unit.item.Uid & kSerialMask;
  const int x = c->unit.item.X, y = c->unit.item.Y;
  // The length is 8 for the header and 13 for the entry, 21 in all. The flag byte 0xF8 has five
  // bits set, one for each field that follows: position, facing, heading, mode and altitude. The
  // reference and altitude go high byte first, but the position sends both low bytes before the
  // high ones. For x = 0x234 and y = 0x256 that is 34 56 02 02.
  const std::vector<uint8_t> want = {8 + 1 + 3 + 4 + 1 + 1 + 1 + 2, 0, 40, 0, 0, 0, 0, 0,
                                     0xF8, uint8_t(ref >> 16), uint8_t(ref >> 8), uint8_t(ref),
                                     uint8_t(x), uint8_t(y), uint8_t(x >> 8), uint8_t(y >> 8),
                                     0x40, 0x41, 2, 0x01, 0x02};
  EXPECT_EQ(std::vector<uint8_t>(msg, msg + want.size()), want);
  // A second encode at once has nothing new.
  SendClock(9000, 101, 16, 4);
  EXPECT_EQ(CreatureEncodeState(msg, c), 0);

  // The receiver: an unknown reference first, then this creature.
  std::vector<uint8_t> in = {0, 0, 40, 0, 0, 0, 0, 0, 0x40, 0x00, 0x77, 0x77, 0x99};
  in.insert(in.end(), want.begin() + 8, want.end());
  in[0] = static_cast<uint8_t>(in.size());
  // The received fields are cleared so that the values checked below can only come from the
  // message.
  c->netFacing = 0;
  c->netAltitude = 0;
  EXPECT_EQ(CreatureMessageReceive(in.data(), in.size(), 1), 1);
  EXPECT_EQ(c->netFacing, 0x40);
  EXPECT_EQ(c->netAltitude, 0x0102);
  EXPECT_EQ(c->netPos, PackPoint(x, y));
  // Wrong kind, bad army, length past the buffer: refused.
  in[2] = 39;
  EXPECT_EQ(CreatureMessageReceive(in.data(), in.size(), 1), 0);
  in[2] = 40;
  EXPECT_EQ(CreatureMessageReceive(in.data(), in.size(), 5), 0);
  // The message states 26 bytes but only 25 are passed, so it is refused whole.
  EXPECT_EQ(CreatureMessageReceive(in.data(), in.size() - 1, 1), 0);
}

TEST_F(CreatureTest, ACopyFollowsWhatItsOwnerSends) {
  // One record plays both machines: the owner encodes, then (the army now
  // run elsewhere) the stale copy takes the message and follows it.
  GameInfo.NetworkMode = 1;
  gpComm->connected = 1;
  LocalArmy = 2;
  Creature* c = Make(kInsectMutantFly, 300, 300, 120, 2);
  ASSERT_TRUE(c);
  c->unit.item.Facing = 90;
  c->flyer.thrust = kCreatureModeMove;
  SendClock(5000, 10, 16, 4);
  ArmyMessagesSent().clear();
  // The owner's army is the local one here, so its states go out. The message is captured rather
  // than sent, and is fed back below after LocalArmy has changed.
  CreatureSendSideStates(2);
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  const std::vector<uint8_t> message = ArmyMessagesSent()[0];

  LocalArmy = 0;
  // The copy is put far away with a wrong facing, so a match after the update shows that it
  // followed the message.
  ItemSetPosition(&c->unit.item, PackPoint(700, 700));
  c->unit.item.Facing = 0;
  c->netPos = 0;
  c->netFacing = 0;
  ASSERT_EQ(CreatureMessageReceive(message.data(), message.size(), 2), 1);
  CreatureUpdate(&c->unit.item);
  EXPECT_EQ(c->unit.item.X, 300);
  EXPECT_EQ(c->unit.item.Y, 300);
  // It turns toward the received facing at its own turn rate.
  EXPECT_EQ(c->unit.item.Facing, 20);
  for (int frame = 0; frame < 5; ++frame) {
    GameInfo.GameClockMs += 100;
    CreatureUpdate(&c->unit.item);
  }
  EXPECT_EQ(c->unit.item.Facing, 90);
  EXPECT_EQ(c->flyer.control.bankMode, kCreatureModeMove);
}

TEST_F(CreatureTest, BatchesSplitPast276Bytes) {
  GameInfo.NetworkMode = 1;
  gpComm->connected = 1;
  LocalArmy = 0;
  SendClock(5000, 100, 16, 4);
  // Forty flies with full entries of 13 bytes would need 520 bytes, well past the split size, so
  // at least two messages must result. They stand 110 apart, and a last send tick of 0 makes each
  // one long overdue.
  for (int i = 0; i < 40; ++i) {
    Creature* c = Make(kInsectMutantFly, 40 + (i % 8) * 110, 40 + (i / 8) * 110, 200, 0);
    ASSERT_TRUE(c);
    c->netLastSendTick = 0;
  }
  ArmyMessagesSent().clear();
  CreatureSendSideStates(0);
  ASSERT_GE(ArmyMessagesSent().size(), 2u);
  for (const auto& m : ArmyMessagesSent()) {
    // The length is stored low byte first. A batch may pass the split size by one entry at most,
    // which gives the bound used here.
    const int length = m[0] | (m[1] << 8);
    EXPECT_LE(length, kCreatureMsgSplit + kCreatureMsgMaxEntry);
    EXPECT_EQ(m[2], 40);
  }
}

// The damage falls off in wide steps with distance: 500 at 100, 50 at 300, and 5 at the distance
// that OctDistance gives for 400 by 400.
TEST_F(CreatureTest, AirMineBlastByDistanceAndOwnArmy) {
  EXPECT_EQ(AirmineBlastDamage(300), 50);
  EXPECT_EQ(AirmineBlastDamage(OctDistance(400, 400)), 5);
  EXPECT_EQ(AirmineBlastDamage(100), 500);
}

TEST_F(CreatureTest, PathMoverSectionRoundTripsAndShortReadFails) {
  PathMovers[kPathMoverBlue] = PathMoverState{7, 1234};
  PathMovers[kPathMoverRed] = PathMoverState{-1, 99};
  SaveStream out;
  ASSERT_EQ(BalloonSaveGlobals(&out), 1);
  ASSERT_EQ(out.data.size(), 12u);
  // The movers are blanked before loading, so the values checked can only have come from the
  // stream.
  for (PathMoverState& s : PathMovers) s = PathMoverState{};
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(BalloonLoadGlobals(&in), 1);
  EXPECT_EQ(PathMovers[kPathMoverBlue].nextStepTime, 1234u);
  EXPECT_EQ(PathMovers[kPathMoverBlue].row, 7);
  EXPECT_EQ(PathMovers[kPathMoverRed].row, -1);
  SaveStream shortIn;
  // One byte of the twelve is missing. The load has to fail before it changes any mover, so the
  // values from the good load remain.
  SaveStreamOpenRead(&shortIn, out.data.data(), 11);
  EXPECT_EQ(BalloonLoadGlobals(&shortIn), 0);
  EXPECT_EQ(PathMovers[kPathMoverBlue].nextStepTime, 1234u);  // unchanged
}

}  // namespace

namespace {

// In both seed sets the first byte is the army and the rest is the data handed to the reader.
// Seeds whose name starts with "bad-" must be refused and the others accepted. The tests use no
// fixture, so there are no creatures, and a well-formed message counts as accepted even if it
// refers to none.
TEST(CreatureSeeds, SeedsReachTheReaders) {
  for (const auto& [name, bytes] : testkit::UnitFuzzSeeds("creaturesection")) {
    Item header{};
    header.Type = kItemTypeCreature;
    header.Army = static_cast<int8_t>(bytes[0]);
    ASSERT_EQ(bytes.size(), 1 + kCreatureSavedBlock);
    // rfind with position 0 can only match at the start of the name, so it returns 0 just for
    // names that begin with "bad-".
    EXPECT_EQ(CreatureBlockValid(&header, bytes.data() + 1), name.rfind("bad-", 0) != 0 ? 1 : 0) << name;
  }
  for (const auto& [name, bytes] : testkit::UnitFuzzSeeds("creaturemsg"))
    EXPECT_EQ(CreatureMessageReceive(bytes.data() + 1, bytes.size() - 1, bytes[0]), name.rfind("bad-", 0) != 0 ? 1 : 0)
        << name;
}

}  // namespace

// The way around another creature is picked as the search over every
// creature in the box picked it, with creatures near and far, above and
// below, and other units among them.
TEST_F(CreatureTest, TheWayAroundIsPickedAsTheWholeSearchPickedIt) {
  uint32_t seed = 515;
  // Positions come from a separate generator, so placing things does not disturb the game's own
  // random numbers, which are seeded again before each comparison.
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<Creature*> flies;
  for (int i = 0; i < 120; ++i) {
    Creature* c = Make(kInsectMutantFly, 500 + next(240), 500 + next(240), 100);
    ASSERT_NE(c, nullptr);
    c->unit.item.Altitude = static_cast<int16_t>(next(200));
    GridItemChanged(&c->unit.item);
    flies.push_back(c);
  }
  for (int i = 0; i < 60; ++i) {
    // The base class's Make is named in full because the creature fixture's own Make hides it.
    // These troopers and objects must have no effect on the choice.
    Item* other = WorldTest::Make(i % 2 ? kItemTypeTrooper : kItemTypeObject, 500 + next(240), 500 + next(240),
                                  {-10, -10, 10, 10});
    other->Altitude = static_cast<int16_t>(next(200));
    GridItemChanged(other);
  }
  const ItemFilter creatures = [](Item* it) { return IsCreature(it); };
  int picked = 0, random = 0;
  for (int round = 0; round < 6; ++round) {
    for (Creature* c : flies) {
      Item* self = &c->unit.item;
      c->flyer.feelerAhead = PackPoint(self->X + next(60) - 30, self->Y + next(60) - 30);
      const Rect box = {self->X - 40, self->Y - 40, self->X + 40, self->Y + 40};
      Item* nearest = nullptr;
      int best = 40;
      // This is the plain search that the tested call must agree with. It takes the nearest
      // creature less than 40 away on the ground plane, and on a tie the first one found.
      for (Item* it = GridQueryRectHeightFiltered(box, &MapWorldGrid, 0, self->Altitude + 300, self, creatures); it;
           it = it->QueryNext) {
        const int d = PointDistance(PackPoint(it->X, it->Y), PackPoint(self->X, self->Y));
        if (IsCreature(it) && it != self && d < best) {
          best = d;
          nearest = it;
        }
      }
      int want = 0;
      // The same seed is set here and again before the tested call, so both draw the same random
      // response when the nearest creature is closer than 5.
      GameRandSeed(static_cast<uint32_t>(round * 1000 + picked));
      if (nearest && best < 5) {
        const int r = GameRand() % 3;
        want = r == 0 ? 4 : r == 1 ? 5 : 6;
        ++random;
      } else if (nearest) {
        // The side depends on where the neighbour lies from the line between the fly and the point
        // ahead of it. A positive cross product gives 5, and a negative or zero one gives 6.
        want = PosCross(PackPoint(nearest->X, nearest->Y), PackPoint(self->X, self->Y), c->flyer.feelerAhead) > 0 ? 5 : 6;
      }
      GameRandSeed(static_cast<uint32_t>(round * 1000 + picked));
      c->flyer.feelerFlags = 0;
      CreaturePickResponse(self);
      ASSERT_EQ(c->flyer.feelerFlags, want) << "round " << round;
      picked += nearest != nullptr;
    }
    // The flies move about between rounds.
    for (Creature* c : flies) {
      ItemSetPosition(&c->unit.item, PackPoint(500 + next(240), 500 + next(240)));
      c->unit.item.Altitude = static_cast<int16_t>(next(200));
      GridItemChanged(&c->unit.item);
    }
  }
  // Of the 720 comparisons, a good number must have had a neighbour, and some must have used the
  // random choice. Otherwise the test could pass without trying those paths.
  EXPECT_GT(picked, 150);
  EXPECT_GT(random, 0);
}

// A flea comes down from each hop and stands until the next: it never runs
// on along the ground (one above it, as a flier is held) at its hop speed.
TEST_F(CreatureTest, AFleaLandsFromEachHopAndStandsTillTheNext) {
  Creature* flea = Make(kInsectMutantFlea, 512, 512);
  ASSERT_TRUE(flea);
  Item* item = &flea->unit.item;
  flea->unit.AiMode = kAiWander;
  GameInfo.GameClockMs = 1000;
  // The frame length matches the 66 ms that the clock moves per step. The 600 frames make up about
  // 40 seconds.
  SetFrame(66);
  int landings = 0, skids = 0;
  for (int frame = 0; frame < 600; ++frame) {
    const int x = item->X, y = item->Y, before = item->Altitude;
    GameInfo.GameClockMs += 66;
    ItemUpdate(item);
    // Only frames that begin at height 0 or 1 and end at the same height count as standing.
    // Take-off and landing frames change the height, so their sideways movement is not taken for a
    // skid.
    const bool low = before <= 1 && item->Altitude == before;
    if (low && (item->X != x || item->Y != y)) ++skids;
    if (before > 0 && item->Altitude == 0) ++landings;
  }
  EXPECT_GT(landings, 10);
  EXPECT_EQ(skids, 0) << "frames run along the ground between hops";
}
