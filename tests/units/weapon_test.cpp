#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "ui/dashboard.h"
#include "testkit/damage.h"
#include "testkit/items.h"
#include "boardgame/go.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/anim.h"
#include "shell/fileio.h"
#include "testkit/ani.h"
#include "testkit/datadir.h"
#include "net/comm.h"
#include "shell/army.h"
#include "shell/gameframe.h"
#include "shell/savestream.h"
#include "shell/timer.h"
#include "tests/world/world_fixture.h"
#include "ui/options.h"
#include "units/air.h"
#include "units/balloon.h"
#include "units/trooper.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/projectile.h"
#include "units/weapon.h"
#include "units/weaponfire.h"
#include "world/itemkind.h"
#include "world/map.h"
#include "world/wobject.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "testkit/objects.h"

namespace {

class WeaponTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ArmyReset();
    CreateArmyForces();
    for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
    UnitDefsReset();
    FreeObjectRegistries();
    testkit::ResetObjects();
    testkit::RecordDamage(true);
    WeaponReset();
    AirFreeSprites();
    FreePowerupTable();
    ClearGoodieTable();
    WeaponReadyOption = 0;
    FramesPerSecond = 30;
    GameInfo.GameClockMs = 10000;
    for (int t = 1; t < kWeaponTypeCount; ++t) testkit::AddObjectTemplate(MakeObjId(45, t, 0), 10, 8);
  }
  void TearDown() override {
    FreeKinds();
    FreePowerupTable();
    ClearGoodieTable();
    FreeObjectRegistries();
    testkit::RecordDamage(false);
    testkit::ResetObjects();
    UnitDefsReset();
    FreeArmyForces();
    ArmyReset();
    WorldTest::TearDown();
  }
  static void FreeKinds() {
    for (int32_t i = WorldItemIndex.count - 1; i >= 0; --i) {
      if (i >= WorldItemIndex.count) continue;
      Item* item = WorldItemIndex.entries[i].item;
      if (IsWeapon(item)) WeaponFree(item, 1);
      else if (AsProjectile(item)) DestroyProjectile(item, 1);
      else if (AsExplosion(item)) FreeExplosion(item, 1);
      else if (IsNoticeItem(item)) {
        ItemIndexRemove(item);
        DestroyNoticeItem(item, 1);
      }
    }
  }
  static Item* NewWeapon(int type, int count = -1, int army = 0, int x = 300, int y = 300) {
    return WeaponCreate("", army, TemplateIndexOfId(MakeObjId(45, type, 0)), PackPoint(x, y), 0, count, 1);
  }
  Unit* MakeUnit(uint32_t type, int army = 0, int x = 160, int y = 160) {
    Unit* u = AsUnit(Make(type, x, y, {-8, -8, 8, 8}, kItemMap, army));
    UidListAppend(ArmyForces[army & 3], u->item.Uid);
    return u;
  }
  static std::vector<Projectile*> Projectiles() {
    std::vector<Projectile*> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (Projectile* p = AsProjectile(WorldItemIndex.entries[i].item)) out.push_back(p);
    return out;
  }
  // An animation set whose commands each play three square frames.
  static std::vector<uint8_t> SquareAni(int side, std::initializer_list<int> commands) {
    testkit::AniFile a;
    for (int i = 0; i < 3; ++i) a.frames.push_back(testkit::AniBlock(side, side, static_cast<uint8_t>(20 + i)));
    for (int command : commands) a.commands.push_back(testkit::AniSequence(command, 0, 3, 1, 100, 0, false));
    return testkit::WriteAni(a);
  }
  // Data files come from the scratch folder from here on.
  static void ReadDataFrom(const testkit::ScratchDataDir& root) {
    plat::Init(plat::Backend::Test);
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  static void FreeImages() {
    FreeKinds();
    FreeExplosionAnims();
    FreeGoodieAnims();
    FreeAnimFrames();
    FileioReset();
  }
  static std::vector<Explosion*> Explosions() {
    std::vector<Explosion*> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (Explosion* e = AsExplosion(WorldItemIndex.entries[i].item)) out.push_back(e);
    return out;
  }
};

TEST_F(WeaponTest, TypeClassesAndTables) {
  struct Case {
    int type;
    int consumable, dropped, lobbed, bullet, fireable, name, sound;
    int32_t mask;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 230, -1, -1},          {1, 0, 0, 0, 1, 1, 231, 14, -1},
      {2, 1, 0, 1, 0, 1, 232, 18, 0},           {13, 0, 0, 0, 0, 0, 230, -1, 0},
      {36, 1, 0, 0, 0, 1, 265, -1, 0x40},       {64, 1, 0, 0, 0, 1, 255, -1, static_cast<int32_t>(0x80000000)},
      {82, 1, 1, 0, 0, 1, 322, 48, 0},          {91, 1, 0, 0, 0, 1, 331, 42, 0},
      {104, 0, 0, 1, 0, 1, 360, 37, 0},         {113, 0, 0, 0, 1, 1, 344, 34, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeaponTypeIsConsumable(c.type), c.consumable) << c.type;
    EXPECT_EQ(WeaponTypeIsDropped(c.type), c.dropped) << c.type;
    EXPECT_EQ(WeaponTypeIsLobbed(c.type), c.lobbed) << c.type;
    EXPECT_EQ(WeaponTypeIsBullet(c.type), c.bullet) << c.type;
    EXPECT_EQ(WeaponTypeIsFireable(c.type), c.fireable) << c.type;
    EXPECT_EQ(WeaponTypeNameIndex(c.type), c.name) << c.type;
    EXPECT_EQ(WeaponTypeSoundRow(c.type), c.sound) << c.type;
    EXPECT_EQ(WeaponTypeAvailabilityMask(c.type), c.mask) << c.type;
  }
  EXPECT_TRUE(WeaponTypeIsDroppedOrTorpedo(91));
  // In a network game a masked type needs its bit in the allowed items.
  EXPECT_TRUE(WeaponTypeAvailable(4));
  EXPECT_FALSE(WeaponTypeAvailable(1));
  EXPECT_FALSE(WeaponTypeAvailable(200));
}

TEST_F(WeaponTest, CreationSetsCountHealthAndRefusesWhatItCannotMake) {
  WeaponInfo[2].maxCarried = 0;
  Item* grenades = NewWeapon(2, 0);
  ASSERT_NE(grenades, nullptr);
  EXPECT_EQ(WeaponCount(grenades), 3);
  EXPECT_EQ(grenades->Health, -1);
  // It is the power-up object of its type.
  EXPECT_EQ(ObjectFieldsOf(grenades)->category, 45);
  EXPECT_EQ(ObjectFieldsOf(grenades)->subtype, 2);
  WeaponInfo[5].maxCarried = 2;
  EXPECT_EQ(WeaponCount(NewWeapon(5, 0)), 2);
  EXPECT_EQ(WeaponCount(NewWeapon(9, 5)), -1);  // a rifle is never counted
  Item* fragile = NewWeapon(11, -2);
  EXPECT_EQ(fragile->Health, 1);
  EXPECT_EQ(fragile->FullHealth, 1);
  EXPECT_EQ(GoodieInPlay(11), AsWeapon(fragile));
  // No template, type 0, a count below the two markers, or another
  // machine's army unforced: nothing.
  EXPECT_EQ(NewWeapon(4, -3), nullptr);
  EXPECT_EQ(NewWeapon(4, INT32_MIN), nullptr);
  EXPECT_EQ(WeaponCreate("", 0, 9999, PackPoint(10, 10), 0, 1, 1), nullptr);
  EXPECT_EQ(WeaponCreate("", 0, testkit::AddObjectTemplate(MakeObjId(45, 0, 1), 1, 1), PackPoint(10, 10), 0, 1, 1),
            nullptr);
  // Go stones become board squares.
  Item* square = NewWeapon(108);
  EXPECT_EQ(GoSquareCount, 1);
  EXPECT_EQ(GoSquares[1], square);
  // A side gun brings its right-hand twin.
  const int before = WorldItemIndex.count;
  NewWeapon(76);
  EXPECT_EQ(WorldItemIndex.count, before + 2);
}

TEST_F(WeaponTest, ReadyAfterReloadHalvedForThePlayerCopterWithFastReload) {
  WeaponInfo[72].reload = 1000;
  Item* gun = NewWeapon(72);
  Unit* copter = MakeUnit(kItemTypeCopter);
  AsCopter(&copter->item)->isPlayerCopter = 1;
  EXPECT_TRUE(WeaponIsReady(copter, gun));  // never fired
  AsWeapon(gun)->lastFireTime = 10000;
  for (int fast : {0, 1}) {
    WeaponReadyOption = fast;
    const uint32_t wait = fast ? 500 : 1000;
    GameInfo.GameClockMs = 10000 + wait;
    EXPECT_FALSE(WeaponIsReady(copter, gun)) << fast;
    GameInfo.GameClockMs = 10000 + wait + 1;
    EXPECT_TRUE(WeaponIsReady(copter, gun)) << fast;
  }
  GameInfo.GameClockMs = 9000;  // the clock behind the last shot
  EXPECT_FALSE(WeaponIsReady(copter, gun));
  EXPECT_FALSE(WeaponIsReady(copter, nullptr));
}

TEST_F(WeaponTest, LeadPointLeadsMovingTargetsAndEndsForEverySpeed) {
  Item* gun = NewWeapon(4);
  Unit* target = MakeUnit(kItemTypeVehicle, 1, 500, 300);
  uint32_t aim = 0;
  AimLeadPoint(gun, &target->item, PackPoint(100, 300), &aim);
  EXPECT_EQ(aim, ItemCentre(&target->item));  // standing still
  target->item.Facing = 192;                   // east, away from the shooter
  target->item.Speed = 100;
  for (int speed : {0, 20, 30, 120, 400}) {
    WeaponInfo[4].speed = speed;
    AimLeadPoint(gun, &target->item, PackPoint(100, 300), &aim);
    EXPECT_GT(PointX(aim), PointX(ItemCentre(&target->item))) << speed;
  }
}

TEST_F(WeaponTest, PowerupTableIsWeightedAndAnEmptyOneGivesNothing) {
  int count = 7;
  BuildPowerupTable(1);
  EXPECT_EQ(PowerupTableLength(), 0);
  EXPECT_EQ(PickRandomPowerup(&count), 0);
  EXPECT_EQ(count, 0);
  WeaponInfo[4].powerupWeight = 3;
  WeaponInfo[4].powerupCount = 5;
  WeaponInfo[1].powerupWeight = 9;  // never offered
  WeaponInfo[82].powerupWeight = 1;
  BuildPowerupTable(42);
  EXPECT_EQ(PowerupTableLength(), 4);
  int seen4 = 0;
  for (int i = 0; i < 200; ++i) {
    const int t = PickRandomPowerup(&count);
    ASSERT_TRUE(t == 4 || t == 82);
    if (t == 4) {
      ++seen4;
      EXPECT_EQ(count, 5);
    }
  }
  EXPECT_GT(seen4, 100);
}

// The types shown are those in play with a picture of their own: "powerup"
// is the box every other type borrows, and a type whose picture did not
// load has nothing to show.
TEST_F(WeaponTest, PowerupNamesCycleOverTypesInPlayWithPictures) {
  testkit::ScratchDataDir root;
  for (const char* name : {"radarMissile", "swarmmissiles", "powerup"})
    root.Put(std::string("data/ani/") + name + ".ani", SquareAni(8, {600, 521}));
  ReadDataFrom(root);
  FreeGoodieAnims();
  NewWeapon(80);
  NewWeapon(4);   // "powerup": skipped
  NewWeapon(84);  // "ecm", whose picture is missing: skipped
  Item* swarm = NewWeapon(78);
  int type = 116;
  EXPECT_STREQ(NextPowerupName(&type), "swarmmissiles");
  EXPECT_EQ(type, 78);
  EXPECT_STREQ(NextPowerupName(&type), "radarMissile");
  EXPECT_STREQ(NextPowerupName(&type), "swarmmissiles") << "round past ecm and the box";
  EXPECT_STREQ(PrevPowerupName(&type), "radarMissile");
  // Freeing one goodie of a type clears the type's entry.
  NewWeapon(78);
  WeaponFree(swarm, 1);
  EXPECT_EQ(GoodieInPlay(78), nullptr);
  FreeImages();
}

TEST_F(WeaponTest, SavedWeaponRoundTripsAndBadBlocksAreRefused) {
  Item* w = NewWeapon(4, 6);
  AsWeapon(w)->lastFireTime = 1234;
  AsWeapon(w)->object.scriptFrame = 0x5A;
  SaveStream out;
  ASSERT_EQ(WeaponSave(&out, w), 1);
  ASSERT_EQ(out.data.size(), kWeaponSavedSize);
  const Item header = *w;
  WeaponFree(w, 1);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* back = WeaponLoad(&in, &header, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Uid, header.Uid);
  EXPECT_EQ(WeaponTypeOf(back), 4);
  EXPECT_EQ(WeaponCount(back), 6);
  EXPECT_EQ(AsWeapon(back)->lastFireTime, 1234u);
  EXPECT_EQ(AsWeapon(back)->object.scriptFrame, 0x5A);

  auto refused = [&](std::vector<uint8_t> bytes) {
    SaveStream s;
    SaveStreamOpenRead(&s, bytes.data(), bytes.size());
    Item h = header;
    h.Uid = 0;
    return WeaponLoad(&s, &h, 1) == nullptr;
  };
  std::vector<uint8_t> bad = out.data;
  EXPECT_TRUE(refused(std::vector<uint8_t>(bad.begin(), bad.end() - 1)));  // short
  bad[56 + 1] = 0xFF;  // weapon type 510 in the object id
  bad[56 + 2] = 0xFF;
  EXPECT_TRUE(refused(bad));
  bad = out.data;
  FreeObjectRegistries();  // no template for the saved id
  EXPECT_TRUE(refused(bad));
}

TEST_F(WeaponTest, ArmyHealTestsOnlyBelowHalfAndHealsEveryWounded) {
  WeaponInfo[23].damage = 20;
  Unit* hero = MakeUnit(kItemTypeTrooper);
  AsTrooper(&hero->item)->TrooperType = 25;
  AsTrooper(&hero->item)->Hero = 1;
  GameInfo.HeroUid = hero->item.Uid;
  hero->item.Health = hero->item.FullHealth = 100;
  Unit* hurt = MakeUnit(kItemTypeTrooper);
  hurt->item.FullHealth = 100;
  hurt->item.Health = 60;
  EXPECT_FALSE(SideHealTroopers(0, 1, 1));
  EXPECT_TRUE(SideHealTroopers(0, 0, 0));
  EXPECT_EQ(hurt->item.Health, 80);
  EXPECT_FALSE(SideRepairVehicles(0, 0, 0));
}

TEST_F(WeaponTest, FiringTable) {
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 200, 200);
  shooter->FireSeed = 240;
  shooter->item.Facing = 100;
  WeaponInfo[9].speed = 300;
  WeaponInfo[9].range = 400;
  Item* rifle = NewWeapon(9);
  EXPECT_EQ(WeaponFire(rifle, &shooter->item, 8, 0, PackPoint(200, 100), 8, nullptr, 0), 0);
  auto shots = Projectiles();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->shotRoll, 255);  // 240 + 32 capped
  EXPECT_EQ(AsWeapon(rifle)->lastFireTime, GameInfo.GameClockMs);

  // A sweeper with no mine in reach uses nothing and makes no sound; one
  // aimed at a mine sets it off.
  Item* sweeper = NewWeapon(20);
  EXPECT_EQ(WeaponFire(sweeper, &shooter->item, 8, 0, PackPoint(200, 100), 8, nullptr, 0), 0);
  EXPECT_TRUE(Explosions().empty());
  testkit::AddObjectTemplate(MakeObjId(29, 11, 0), 1, 4);  // the placed mine
  Item* mine = MakeObject("", 1, MakeObjId(29, 11, 0), PackPoint(210, 190), 0, 0, 0);
  ASSERT_TRUE(IsLandmine(mine));
  EXPECT_EQ(WeaponFire(sweeper, &shooter->item, 8, 0, PackPoint(200, 100), 8, mine, 0), 0);
  EXPECT_TRUE(mine->State & kStateGone);
  FreeItem(mine, 1);
  ASSERT_EQ(Explosions().size(), 1u);
  EXPECT_EQ(Explosions()[0]->explosionType, 121);
  FreeKinds();

  // A swarm is fanned over 80 direction steps; a swarm of one flies straight.
  for (int n : {5, 1}) {
    FreeKinds();
    WeaponInfo[78].value8 = n;
    WeaponInfo[78].speed = 200;
    EXPECT_EQ(WeaponFire(NewWeapon(78, 4), &shooter->item, 8, 0, PackPoint(200, 100), 8, nullptr, 0), 1);
    std::vector<int> headings;
    for (Projectile* p : Projectiles()) headings.push_back(p->heading);
    std::sort(headings.begin(), headings.end());
    if (n == 5) EXPECT_EQ(headings, (std::vector<int>{60, 80, 100, 120, 140}));
    else EXPECT_EQ(headings, (std::vector<int>{100}));
  }

  // Air support goes to the request queue with its kind.
  const int kinds[][2] = {{24, 0}, {64, 1}, {25, 2}, {63, 3}, {26, 4}};
  for (const auto& k : kinds)
    EXPECT_EQ(WeaponFire(NewWeapon(k[0], 1), &shooter->item, 8, 0, PackPoint(400, 410), 8, nullptr, 0), 1);
  ASSERT_EQ(AirSupport.count, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AirSupport.kinds[i], kinds[i][1]);
    EXPECT_EQ(AirSupport.targets[i], PackPoint(400, 410));
    EXPECT_EQ(AirSupport.requesters[i], shooter->item.Uid);
  }
  // Blows land from the side the blow comes from: a bite from the biter's
  // back, a touch from behind the reach.
  FreeKinds();
  testkit::DamageDealt().clear();
  Unit* victim = MakeUnit(kItemTypeTrooper, 1, 200, 160);
  const int32_t reach[4] = {-8, -8, 8, 8};
  std::memcpy(victim->item.Parts.collisionBox, reach, sizeof reach);
  WeaponInfo[43].range = 80;
  WeaponInfo[43].damage = 7;
  WeaponFire(NewWeapon(49), &shooter->item, 8, 0, PackPoint(200, 160), 8, &victim->item, 0);
  WeaponFire(NewWeapon(43), &shooter->item, 8, 0, PackPoint(200, 160), 8, &victim->item, 0);
  ASSERT_EQ(testkit::DamageDealt().size(), 2u);
  EXPECT_EQ(testkit::DamageDealt()[0].amount, 10);
  EXPECT_EQ(testkit::DamageDealt()[0].direction, 228);  // facing 100 + 128
  EXPECT_EQ(testkit::DamageDealt()[1].amount, 7);
  EXPECT_EQ(testkit::DamageDealt()[1].direction, 128);  // direction 0 + 128
  // Matches thrown with no target arc toward the aim point.
  WeaponInfo[104].speed = 100;
  EXPECT_EQ(WeaponFire(NewWeapon(104), &shooter->item, 8, 0, PackPoint(200, 120), 8, nullptr, 0), 0);
  // Types outside the table and types that do nothing use nothing.
  EXPECT_EQ(WeaponFire(NewWeapon(60, 1), &shooter->item, 8, 0, PackPoint(400, 410), 8, nullptr, 0), 0);
  EXPECT_EQ(WeaponFire(nullptr, &shooter->item, 8, 0, 0, 8, nullptr, 0), 0);
}

TEST_F(WeaponTest, MinesAndChargesAreLaidAheadAndHammerMinesAtTheAim) {
  testkit::OpenObjectImages({{29, 11, 0}, {29, 12, 9}});
  ASSERT_EQ(testkit::ReadObjectDefinitions("barrel 11 0 0 0x1 10 4 0 0 0 0 0\n"
                                           "barrel 12 9 0 0x1 10 4 0 0 0 0 0\n"),
            1);
  LocalArmy = 0;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 1, 200, 200);
  shooter->item.Facing = 64;  // towards -x
  shooter->item.Altitude = 12;
  GridItemChanged(&shooter->item);
  auto objects = [] {
    std::vector<Item*> out;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i)
      if (IsObjectItem(WorldItemIndex.entries[i].item) && !IsWeapon(WorldItemIndex.entries[i].item))
        out.push_back(WorldItemIndex.entries[i].item);
    return out;
  };
  struct Case {
    int type;
    ObjectId id;
    int x, y;
    bool concealed;  // from a local army not allied with the layer's
  } cases[] = {
      {11, MakeObjId(29, 11, 0), 190, 200, true},
      {12, MakeObjId(29, 12, 9), 190, 200, false},
      {69, MakeObjId(29, 11, 0), 320, 140, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(WeaponFire(NewWeapon(c.type, 2, 1), &shooter->item, 12, 64, PackPoint(320, 140), 0, nullptr, 0), 1);
    auto laid = objects();
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(ObjectIdOf(laid[0]), c.id);
    EXPECT_EQ(laid[0]->Army, 1);
    EXPECT_EQ(laid[0]->X, c.x);
    EXPECT_EQ(laid[0]->Y, c.y);
    EXPECT_EQ(laid[0]->Altitude, 12);
    EXPECT_EQ((laid[0]->Flags & kItemInvisible) != 0, c.concealed);
    FreeItem(laid[0], 1);
  }
  // An ally of the local army sees the mine it lays.
  SetArmyAlliance(0, 1, 1);
  SetArmyAlliance(1, 0, 1);
  EXPECT_EQ(WeaponFire(NewWeapon(11, 2, 1), &shooter->item, 12, 64, 0, 0, nullptr, 0), 1);
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_FALSE(objects()[0]->Flags & kItemInvisible);
  FreeItem(objects()[0], 1);

  // Wingmen come only with a copter; plastic explosive raises its event and
  // uses nothing.
  EXPECT_EQ(WeaponFire(NewWeapon(94, 1, 1), &shooter->item, 12, 64, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(WeaponFire(NewWeapon(95, 1, 1), &shooter->item, 12, 64, 0, 0, nullptr, 0), 0);
  EXPECT_TRUE(objects().empty());
}

TEST_F(WeaponTest, UnitFireRequestNeedsAnAimAndAReadyWeapon) {
  Unit* tank = MakeUnit(kItemTypeVehicle, 0, 200, 200);
  WeaponInfo[6].reload = 1000;
  WeaponInfo[6].speed = 200;
  Item* cannon = NewWeapon(6, 5);
  FireRequest req{};
  req.requested = 1;
  EXPECT_EQ(UnitFireWeapon(tank, cannon->Uid, &req), 0);  // neither point nor target
  Unit* enemy = MakeUnit(kItemTypeVehicle, 1, 400, 200);
  req.targetUid = enemy->item.Uid;
  EXPECT_EQ(UnitFireWeapon(tank, cannon->Uid, &req), 1);
  EXPECT_EQ(req.requested, 0);
  EXPECT_EQ(req.targetUid, enemy->item.Uid);  // a vehicle keeps its target
  req.requested = 1;
  EXPECT_EQ(UnitFireWeapon(tank, cannon->Uid, &req), 0);  // reloading
}

TEST_F(WeaponTest, TravelDistanceAlongAnAxis) {
  EXPECT_EQ(TravelDistance(PackPoint(100, 100), PackPoint(100, 100)), 0);
  EXPECT_NEAR(TravelDistance(PackPoint(100, 100), PackPoint(400, 100)), 300, 3);
  EXPECT_NEAR(TravelDistance(PackPoint(100, 400), PackPoint(100, 100)), 300, 3);
}

TEST_F(WeaponTest, BulletFliesHitsAnEnemyAndBursts) {
  WeaponInfo[9] = WeaponInfoRow{};
  WeaponInfo[9].speed = 400;
  WeaponInfo[9].range = 500;
  WeaponInfo[9].damage = 10;
  WeaponInfo[9].vehicleFactor = 2.0f;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 200, 300);
  Item* tower = Make(kItemTypeObject, 320, 300, {-8, -8, 8, 8}, kItemMap, 1);
  const int32_t box[4] = {-8, -8, 8, 8};
  std::memcpy(tower->Parts.collisionBox, box, sizeof box);
  tower->Health = tower->FullHealth = 100;
  tower->Height = 30;
  GridItemChanged(tower);
  Item* rifle = NewWeapon(9);
  Item* shot = FireProjectile(rifle, &shooter->item, tower, {200, 300, 10}, 192, {320, 300, 10}, 0, 200);
  ASSERT_NE(shot, nullptr);
  for (int frame = 0; frame < 10 && !(shot->State & kStateGone); ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(shot);
  }
  ASSERT_TRUE(shot->State & kStateGone);
  ASSERT_EQ(testkit::DamageDealt().size(), 1u);
  EXPECT_EQ(testkit::DamageDealt()[0].item, tower);
  EXPECT_EQ(testkit::DamageDealt()[0].amount, 10);
  EXPECT_EQ(testkit::DamageDealt()[0].kind, 2);
  // Flying east (192) it strikes from the west (64).
  EXPECT_EQ(testkit::DamageDealt()[0].direction, 64);
  auto blasts = Explosions();
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_EQ(blasts[0]->explosionType, 713);
  // An object with a burst of its own shows that instead.
  Item* crate = NewWeapon(4, 1, 1, 600, 300);
  ObjectFieldsOf(crate)->explosionType = 135;
  Projectile* second = AsProjectile(FireProjectile(rifle, &shooter->item, crate, {580, 300, 4}, 192, {600, 300, 4}, 0, 200));
  ProjectileImpact(second, 3, crate);
  EXPECT_EQ(Explosions().back()->explosionType, 135);

  // At 12 frames a second the same bullet leaves at half speed.
  FramesPerSecond = 12;
  Item* slow = FireProjectile(rifle, &shooter->item, nullptr, {200, 300, 10}, 0, {200, 100, 10}, 0, 0);
  EXPECT_EQ(AsProjectile(slow)->ownSpeed, 200);
}

// A shot saved in flight flies on after the load as without the break: the
// same places and heights frame by frame, the same end and the same burst.
TEST_F(WeaponTest, AShotSavedInFlightFliesOnAsWithoutTheBreak) {
  WeaponInfo[9] = WeaponInfoRow{};
  WeaponInfo[9].speed = 650;
  WeaponInfo[9].range = 200;
  WeaponInfo[4] = WeaponInfoRow{};
  WeaponInfo[4].speed = 400;
  WeaponInfo[4].range = 300;
  WeaponInfo[5] = WeaponInfoRow{};
  WeaponInfo[5].speed = 300;
  WeaponInfo[5].range = 400;
  WeaponInfo[5].climb = 200;
  WeaponInfo[5].minRange = 50;
  SetFrame(66);
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 300, 300);
  struct Case {
    int type;
    ProjectilePoint start;
    uint8_t direction;
    ProjectilePoint end;
    int savedAfter;
  };
  const Case cases[] = {
      {9, {300, 300, 24}, 41, {200, 380, 0}, 1},   // a rifle shot, down toward its aim
      {9, {300, 300, 24}, 41, {200, 380, 0}, 3},   // ... saved later
      {4, {300, 300, 40}, 200, {600, 420, 0}, 2},  // a rocket, its puffs on its own clock
      {5, {300, 300, 20}, 128, {300, 600, 0}, 2},  // a lobbed grenade
  };
  for (const Case& c : cases) {
    struct Place {
      int x, y, altitude, drawn;
      bool operator==(const Place&) const = default;
    };
    auto fly = [&](bool saved, Place* burst) {
      GameInfo.GameClockMs = 10000;
      Item* shot = FireProjectile(NewWeapon(c.type), &shooter->item, nullptr, c.start, c.direction, c.end, 0, 0);
      std::vector<Place> track;
      for (int frame = 0; frame < 40 && shot && !(shot->State & kStateGone); ++frame) {
        if (saved && frame == c.savedAfter) {
          SaveStream out;
          EXPECT_EQ(SaveProjectile(&out, shot), 1);
          const Item header = *shot;
          DestroyProjectile(shot, 1);
          SaveStream in;
          SaveStreamOpenRead(&in, out.data.data(), out.data.size());
          shot = LoadProjectile(&in, &header);
          if (!shot) break;
        }
        GameInfo.GameClockMs += 66;
        UpdateProjectile(shot);
        track.push_back({shot->X, shot->Y, shot->Altitude, AsProjectile(shot)->drawnHeight});
      }
      const auto blasts = Explosions();
      *burst = blasts.empty() ? Place{} : Place{blasts.back()->item.X, blasts.back()->item.Y, blasts.back()->item.Altitude, 0};
      FreeKinds();
      return track;
    };
    Place once{}, resumed{};
    const std::vector<Place> uninterrupted = fly(false, &once);
    const std::vector<Place> afterLoad = fly(true, &resumed);
    EXPECT_GT(uninterrupted.size(), static_cast<size_t>(c.savedAfter)) << c.type;
    EXPECT_TRUE(afterLoad == uninterrupted) << "type " << c.type << " saved after " << c.savedAfter;
    EXPECT_TRUE(resumed == once) << "type " << c.type;
  }
}

TEST_F(WeaponTest, ProjectilesEndAtTheMapEdgeAndOutOfRange) {
  WeaponInfo[4].speed = 1000;
  WeaponInfo[4].range = 100;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 500, 500);
  Item* bazooka = NewWeapon(4, 3);
  Item* shot = FireProjectile(bazooka, &shooter->item, nullptr, {500, 500, 10}, 192, {900, 500, 10}, 0, 0);
  for (int frame = 0; frame < 20 && !(shot->State & kStateGone); ++frame) {
    GameInfo.GameClockMs += 50;
    UpdateProjectile(shot);
  }
  // 100 a frame: past its range of 100 in the second frame, short of its aim.
  EXPECT_TRUE(shot->State & kStateGone);
  EXPECT_EQ(shot->X, 700);
  // Fired from a shooter moving at half its speed it reaches half again as far.
  WeaponInfo[4].range = 100;
  shooter->item.Speed = 500;
  Item* carried = FireProjectile(bazooka, &shooter->item, nullptr, {500, 600, 10}, 192, {900, 600, 10}, 0, 0);
  for (int frame = 0; frame < 20 && !(carried->State & kStateGone); ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(carried);
  }
  EXPECT_EQ(carried->X, 800);
  EXPECT_EQ(AsProjectile(carried)->travelled, 300);
  shooter->item.Speed = 0;
  WeaponInfo[4].range = 0;
  Item* edge = FireProjectile(bazooka, &shooter->item, nullptr, {1000, 500, 10}, 192, {1020, 500, 10}, 0, 0);
  GameInfo.GameClockMs += 100;
  UpdateProjectile(edge);
  EXPECT_TRUE(edge->State & kStateGone);
}

// A slanting flight is placed from its launch point by the time flown, so
// the steps' rounding never carries it off its line.
TEST_F(WeaponTest, StraightFlightsKeepToTheirLaunchLine) {
  WeaponInfo[4].speed = 350;
  WeaponInfo[4].range = 2000;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 600, 600);
  Item* shot = FireProjectile(NewWeapon(4, 3), &shooter->item, nullptr, {600, 600, 10}, 40, {200, 200, 10}, 0, 0);
  const int heading = AsProjectile(shot)->heading;
  const double ux = DirectionDX(heading), uy = DirectionDY(heading);
  for (int frame = 1; frame <= 7; ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(shot);
    ASSERT_FALSE(shot->State & kStateGone);
    const int along = static_cast<int>(0.1f * frame * 350.0f);
    EXPECT_NEAR(AsProjectile(shot)->travelled, along, 1) << frame;
    EXPECT_NEAR(shot->X, 600 + ux * along, 1) << frame;
    EXPECT_NEAR(shot->Y, 600 + uy * along, 1) << frame;
  }
}

// A shot aimed with the map's direction at a point flies through that point
// whatever way it goes (its walk is not squashed as the map's directions
// are).
TEST_F(WeaponTest, AShotFliesThroughItsAimPoint) {
  WeaponInfo[9] = WeaponInfoRow{};
  WeaponInfo[9].speed = 400;
  WeaponInfo[9].range = 2000;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 600, 600);
  const int16_t aims[][2] = {{500, 400}, {700, 450}, {740, 700}, {430, 760}, {600, 420}, {450, 590}};
  for (const auto& a : aims) {
    const uint8_t way = DirectionOfDelta(a[0] - 600, a[1] - 600);
    Item* shot = FireProjectile(NewWeapon(9), &shooter->item, nullptr, {600, 600, 10}, way, {a[0], a[1], 10}, 0, 0);
    int nearest = 1 << 30;
    for (int frame = 0; frame < 80 && !(shot->State & kStateGone); ++frame) {
      GameInfo.GameClockMs += 10;
      GameInfo.FrameStepMs = 10;
      GameInfo.FrameSeconds = 0.01f;
      UpdateProjectile(shot);
      nearest = std::min(nearest, OctDistance(shot->X - a[0], shot->Y - a[1]));
    }
    EXPECT_LE(nearest, 3) << a[0] << "," << a[1];
  }
}

TEST_F(WeaponTest, DropsOverUnevenGroundFall) {
  WeaponInfo[81].value8 = 800;
  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 300);
  copter->item.Altitude = 120;
  GridItemChanged(&copter->item);
  SetTileGroundHeight(PosToTileIndex(PackPoint(300, 300)), 0);
  SetTileGroundHeight(PosToTileIndex(PackPoint(340, 300)), 40);
  Item* bomb = NewWeapon(81, 2);
  Item* shot = FireProjectile(bomb, &copter->item, nullptr, {300, 300, 120}, 192, {340, 300, 1}, 0, 0);
  EXPECT_LT(shot->VerticalSpeed, 0.0f);
  // Released 20 above level ground it comes down at once.
  SetTileGroundHeight(PosToTileIndex(PackPoint(340, 300)), 0);
  Item* low = FireProjectile(bomb, &copter->item, nullptr, {300, 300, 20}, 192, {300, 300, 1}, 0, 0);
  EXPECT_FLOAT_EQ(AsProjectile(low)->flightTime, 0.001f);
}

// Gum spreads up to five tiles out and insecticide marks the tiles it
// crosses; every mark beyond the first touches another.
TEST_F(WeaponTest, GumAndSprayMarkTheTilesTheyReach) {
  GameRandSeed(7);
  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 300);
  Item* gum = FireProjectile(NewWeapon(89, 2), &copter->item, nullptr, {300, 300, 40}, 192, {300, 300, 1}, 0, 0);
  ProjectileImpact(AsProjectile(gum), 3, nullptr);
  EXPECT_TRUE(gum->State & kStateGone);
  const uint16_t centre = PosToTileIndex(PackPoint(300, 300));
  int gummed = 0;
  for (int32_t t = 0; t < MapState.Layers.TileCount; ++t) {
    if (!(MapState.Layers.Marks[t] & kMarkGummed)) continue;
    ++gummed;
    EXPECT_LE(std::max(std::abs(TileColumn(t) - TileColumn(centre)), std::abs(TileRow(t) - TileRow(centre))), 5);
    if (t != centre) {
      EXPECT_TRUE(TileFlagNear(static_cast<uint16_t>(t), kMarkGummed)) << t;
    }
    EXPECT_FALSE(MapState.Layers.Marks[t] & kMarkSprayed);
  }
  EXPECT_TRUE(MapState.Layers.Marks[centre] & kMarkGummed);
  EXPECT_GT(gummed, 1);
  EXPECT_LT(gummed, 121);

  WeaponInfo[96].speed = 200;
  WeaponInfo[96].range = 100;
  Item* spray = FireProjectile(NewWeapon(96, 2), &copter->item, nullptr, {200, 600, 10}, 192, {400, 600, 10}, 0, 0);
  for (int frame = 0; frame < 20 && !(spray->State & kStateGone); ++frame) {
    GameInfo.GameClockMs += 50;
    UpdateProjectile(spray);
  }
  for (int x = 210; x < 290; x += 16)
    EXPECT_TRUE(MapState.Layers.Marks[PosToTileIndex(PackPoint(x, 600))] & kMarkSprayed) << x;
  EXPECT_FALSE(MapState.Layers.Marks[PosToTileIndex(PackPoint(250, 700))] & kMarkSprayed);
}

// Food lies where it lands, then leaves a meal object that keeps the row's
// time stamp.
TEST_F(WeaponTest, FoodLandsAndLeavesAMeal) {
  testkit::AddObjectTemplate(MakeObjId(43, 909, 0), 10, 4);
  WeaponInfo[87].value8 = 4321;
  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 300);
  Item* food = FireProjectile(NewWeapon(87, 2), &copter->item, nullptr, {300, 300, 40}, 192, {300, 300, 1}, 0, 0);
  ProjectileImpact(AsProjectile(food), 3, nullptr);
  EXPECT_FALSE(food->State & kStateGone);
  EXPECT_EQ(food->Speed, 0);
  GameInfo.GameClockMs += 50;
  UpdateProjectile(food);
  EXPECT_TRUE(food->State & kStateGone);
  ASSERT_EQ(Explosions().size(), 1u);
  EXPECT_EQ(Explosions()[0]->explosionType, 147);
  Item* meal = nullptr;
  for (int32_t i = 0; i < WorldItemIndex.count; ++i)
    if (ObjectIdOf(WorldItemIndex.entries[i].item) == MakeObjId(43, 909, 0)) meal = WorldItemIndex.entries[i].item;
  ASSERT_NE(meal, nullptr);
  EXPECT_EQ(meal->X, 300);
  EXPECT_EQ(meal->Timer, 4321u);
  FreeItem(meal, 1);
}

// The torpedo runs on the sea and blows up on the shore; a sub-missile
// launched under water rises, breaks out with a burst and flies off; a
// depth charge sinks out of sight.
TEST_F(WeaponTest, SeaWeaponsKeepToTheWater) {
  for (int y = 0; y < kPixels; y += 16)
    for (int x = 0; x < 800; x += 16) {
      const uint16_t tile = PosToTileIndex(PackPoint(x, y));
      SetTileTrig(tile, kTrigWater);
      MapState.Layers.Move[tile] = 15;
    }
  for (int y = 0; y < kPixels; y += 16) SetTileGroundHeight(PosToTileIndex(PackPoint(800, y)), 10);
  WeaponInfo[91].speed = 200;
  WeaponInfo[91].value8 = 200;
  Unit* boat = MakeUnit(kItemTypeVehicle, 0, 400, 300);
  Item* torpedo = FireProjectile(NewWeapon(91, 2), &boat->item, nullptr, {400, 300, 5}, 192, {900, 300, 5}, 0, 0);
  for (int frame = 0; frame < 8; ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(torpedo);
  }
  EXPECT_FALSE(torpedo->State & kStateGone);
  EXPECT_EQ(torpedo->Altitude, 0);
  EXPECT_GT(torpedo->X, 500);
  for (int frame = 0; frame < 30 && !(torpedo->State & kStateGone); ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(torpedo);
  }
  EXPECT_TRUE(torpedo->State & kStateGone);
  EXPECT_GE(torpedo->X, 800);
  auto blasts = [this](int type) {
    int n = 0;
    for (Explosion* e : Explosions()) n += e->explosionType == type;
    return n;
  };
  EXPECT_EQ(blasts(711), 1);
  // At the map's edge its blast, 30 ahead, would lie off the map: none.
  Item* edge = FireProjectile(NewWeapon(91, 2), &boat->item, nullptr, {kPixels - 10, 300, 0}, 192,
                              {kPixels - 2, 300, 0}, 0, 0);
  ProjectileImpact(AsProjectile(edge), 3, nullptr);
  EXPECT_TRUE(edge->State & kStateGone);
  EXPECT_EQ(blasts(711), 1);

  WeaponInfo[106].speed = 300;
  WeaponInfo[106].climb = 20;
  Item* sub = FireProjectile(NewWeapon(106, 2), &boat->item, nullptr, {400, 500, -20}, 192, {700, 500, 50}, 0, 0);
  EXPECT_EQ(sub->Speed, 0);
  for (int frame = 0; frame < 10 && sub->Speed == 0; ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(sub);
  }
  EXPECT_EQ(sub->Speed, 90);
  EXPECT_EQ(sub->Altitude, 1);
  EXPECT_EQ(blasts(129), 1);
  for (int frame = 0; frame < 20 && sub->Altitude <= 29; ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(sub);
  }
  GameInfo.GameClockMs += 100;
  UpdateProjectile(sub);
  EXPECT_EQ(sub->Speed, 300);

  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 700);
  copter->item.Altitude = 60;
  GridItemChanged(&copter->item);
  Item* charge = FireProjectile(NewWeapon(92, 2), &copter->item, nullptr, {300, 700, 60}, 192, {300, 700, 1}, 0, 0);
  for (int frame = 0; frame < 20 && charge->Speed != 0; ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(charge);
  }
  EXPECT_FALSE(charge->State & kStateGone);
  EXPECT_LT(charge->VerticalSpeed, 0.0f);
}

// Green paint marks every trooper within its reach for its time.
TEST_F(WeaponTest, PaintBombColoursTroopersNearby) {
  WeaponInfo[88].value8 = 50;
  WeaponInfo[88].value6 = 7000;
  Unit* copter = MakeUnit(kItemTypeCopter, 1, 300, 300);
  Unit* near = MakeUnit(kItemTypeTrooper, 2, 330, 300);
  Unit* far = MakeUnit(kItemTypeTrooper, 2, 400, 300);
  for (Unit* u : {near, far}) u->DisguiseColor = kNoDisguise;
  Item* paint = FireProjectile(NewWeapon(88, 2, 1), &copter->item, nullptr, {300, 300, 40}, 192, {300, 300, 1}, 0, 0);
  ProjectileImpact(AsProjectile(paint), 3, nullptr);
  EXPECT_EQ(near->DisguiseColor, 0);
  EXPECT_EQ(near->Disguised, static_cast<int32_t>(GameInfo.GameClockMs + 7000));
  EXPECT_EQ(far->DisguiseColor, kNoDisguise);
  EXPECT_EQ(far->Disguised, 0);
}

// A beacon shot sets the army copter's own beacon out where it lands.
TEST_F(WeaponTest, BeaconShotSetsOutTheCoptersBeacon) {
  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 300);
  GameInfo.NetSlotUnits[0][0] = copter->item.Uid;
  Item* beacon = NewWeapon(100, 1, 0, 0, 0);
  GiveImage(beacon, Image(8, 8, 4, 4));
  copter->SlotUids[kSlotBeacon] = beacon->Uid;
  Item* shot = FireProjectile(NewWeapon(100, 1), &copter->item, nullptr, {300, 300, 40}, 192, {300, 300, 1}, 0, 0);
  shot->X = 420;
  shot->Y = 380;
  shot->Altitude = 6;
  GridItemChanged(shot);
  ProjectileImpact(AsProjectile(shot), 1, nullptr);
  EXPECT_TRUE(shot->State & kStateGone);
  EXPECT_EQ(beacon->FullHealth, -2);
  EXPECT_EQ(beacon->X, 420);
  EXPECT_EQ(beacon->Y, 380);
  EXPECT_EQ(beacon->Altitude, 38);
}

// A homing missile fired without a target finds one ahead once it is clear
// of its shooter; near the map edge nothing is searched.
TEST_F(WeaponTest, HomingMissilesSearchAheadForATarget) {
  WeaponInfo[80].speed = 300;
  WeaponInfo[80].range = 2000;
  WeaponInfo[80].value6 = 64;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 200, 300);
  Unit* enemy = MakeUnit(kItemTypeTrooper, 1, 520, 330);
  enemy->item.Health = enemy->item.FullHealth = 50;
  const int32_t box[4] = {-8, -8, 8, 8};
  std::memcpy(enemy->item.Parts.collisionBox, box, sizeof box);
  Item* shot = FireProjectile(NewWeapon(80, 3), &shooter->item, nullptr, {200, 300, 10}, 192, {900, 300, 10}, 0, 0);
  Projectile* p = AsProjectile(shot);
  for (int frame = 0; frame < 12 && p->targetUid == 0 && !(shot->State & kStateGone); ++frame) {
    GameInfo.GameClockMs += 100;
    UpdateProjectile(shot);
  }
  EXPECT_EQ(p->homingActive, 1);
  EXPECT_EQ(p->targetUid, enemy->item.Uid);
  EXPECT_EQ(FindTargetAhead(p, PackPoint(10, 300), 16, 64), nullptr);
  EXPECT_EQ(FindTargetAhead(p, PackPoint(520, 330), 16, 192), &enemy->item);
}

// Which shots leave which trail, how often and where: one shot per row,
// flying east over level ground, updated once after the given step.
TEST_F(WeaponTest, TrailsByWeaponType) {
  struct Case {
    int type, height, stepMs, puff;
  } cases[] = {
      {4, 10, 68, 121},  {4, 10, 66, 146},  {6, 10, 68, 121},  {77, 10, 68, 121}, {78, 10, 68, 121},
      {80, 10, 68, 121}, {96, 10, 68, 121}, {97, 10, 66, 146}, {101, 10, 68, 121}, {116, 10, 66, 146},
      {47, 10, 66, 150}, {79, 40, 66, 121}, {79, 0, 66, 0},     {104, 10, 66, 121}, {108, 10, 66, 125}, {109, 10, 66, 125},
      {106, 40, 103, 121}, {106, 40, 66, 0}, {106, 10, 103, 0},  // a sub-missile on its own 101 ms, high up
      {9, 10, 66, 0},    {72, 10, 66, 0},   {1, 10, 66, 0},
  };
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  for (const Case& c : cases) {
    WeaponInfo[c.type].speed = 100;
    WeaponInfo[c.type].range = 1000;
    GameInfo.GameClockMs = 10000;
    Item* shot =
        FireProjectile(NewWeapon(c.type, 2), &shooter->item, nullptr, {300, 500, static_cast<int16_t>(c.height)}, 192,
                       {900, 500, static_cast<int16_t>(c.height)}, 0, 0);
    ASSERT_NE(shot, nullptr) << c.type;
    GameInfo.GameClockMs += static_cast<uint32_t>(c.stepMs);
    UpdateProjectile(shot);
    std::vector<Explosion*> puffs = Explosions();
    if (c.puff == 0) {
      EXPECT_TRUE(puffs.empty()) << c.type;
    } else {
      ASSERT_EQ(puffs.size(), 1u) << c.type;
      EXPECT_EQ(puffs[0]->explosionType, c.puff) << c.type;
      EXPECT_EQ(puffs[0]->item.Army, -1) << c.type;
      EXPECT_EQ(puffs[0]->ownerUid, 0u) << c.type;
      EXPECT_EQ(puffs[0]->damage, -1) << c.type;
      // Left 32 behind the shot.
      EXPECT_NEAR(puffs[0]->item.X, shot->X - 32, 1) << c.type;
      EXPECT_NEAR(puffs[0]->item.Y, shot->Y, 1) << c.type;
    }
    FreeKinds();
  }

  // A rocket puffs at most every 31 ms; behind a shot at the map's edge the
  // puff stays on the map.
  GameInfo.GameClockMs = 10000;
  Item* rocket = FireProjectile(NewWeapon(4, 2), &shooter->item, nullptr, {300, 500, 10}, 192, {900, 500, 10}, 0, 0);
  for (uint32_t step : {66u, 20u, 15u}) {
    GameInfo.GameClockMs += step;
    UpdateProjectile(rocket);
  }
  EXPECT_EQ(Explosions().size(), 2u);
  FreeKinds();
  Item* edge = FireProjectile(NewWeapon(4, 2), &shooter->item, nullptr, {20, 500, 10}, 64, {0, 500, 10}, 0, 0);
  GameInfo.GameClockMs += 66;
  UpdateProjectile(edge);
  ASSERT_EQ(Explosions().size(), 1u);
  EXPECT_LT(Explosions()[0]->item.X, MapPixelWidth());
  EXPECT_GT(Explosions()[0]->item.X, edge->X);
}

// Flames fired within 350 ms of each other make a stream: the older one is
// pulled to 18 from the newer, a little to the side of its facing, and
// every flame burns out after its last trail picture.
TEST_F(WeaponTest, FlameStreamsFollowTheNozzleAndBurnOut) {
  GameRandSeed(3);
  WeaponInfo[3].speed = 60;
  WeaponInfo[3].range = 2000;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  Item* flamer = NewWeapon(3, 2);
  GameInfo.GameClockMs = 10000;
  Item* first = FireProjectile(flamer, &shooter->item, nullptr, {300, 500, 10}, 192, {600, 500, 10}, 0, 0);
  ASSERT_NE(ItemElement(first), nullptr);
  EXPECT_EQ(ItemElement(first)->anim, nullptr);
  EXPECT_EQ(ItemElement(first)->frameStart, 10000u);
  GameInfo.GameClockMs += 100;
  // The nozzle has swung round to face north.
  Item* second = FireProjectile(flamer, &shooter->item, nullptr, {300, 500, 10}, 0, {300, 200, 10}, 0, 0);
  EXPECT_EQ(static_cast<uint32_t>(AsProjectile(first)->homingActive), second->Uid);
  EXPECT_EQ(AsWeapon(flamer)->linkedFlame, second->Uid);
  first->X = 340;  // drifted more than 20 away
  GridItemChanged(first);
  GameInfo.GameClockMs += 66;
  UpdateProjectile(first);
  const int d = OctDistance(first->X - second->X, first->Y - second->Y);
  EXPECT_GE(d, 16);
  EXPECT_LE(d, 19);
  const int turn = std::abs(DirectionDelta(second->Facing, first->Facing));
  EXPECT_GE(turn, 2);
  EXPECT_LE(turn, 7);
  EXPECT_EQ(AsProjectile(first)->heading, first->Facing);

  // Fired 350 ms or more after the last one, or after it has gone, a flame
  // starts a stream of its own.
  GameInfo.GameClockMs += 350;
  Item* third = FireProjectile(flamer, &shooter->item, nullptr, {300, 500, 10}, 0, {300, 200, 10}, 0, 0);
  EXPECT_EQ(AsProjectile(second)->homingActive, 0);
  third->State |= kStateGone;
  GameInfo.GameClockMs += 10;
  FireProjectile(flamer, &shooter->item, nullptr, {300, 500, 10}, 0, {300, 200, 10}, 0, 0);
  EXPECT_EQ(AsProjectile(third)->homingActive, 0);

  // A flame older than 1000 ms keeps its place.
  GameInfo.GameClockMs = AsProjectile(first)->launchTime + 1000;
  AsProjectile(first)->homingActive = static_cast<int32_t>(second->Uid);
  first->X = 400;
  first->Y = 500;
  GridItemChanged(first);
  UpdateProjectile(first);
  EXPECT_GT(OctDistance(first->X - second->X, first->Y - second->Y), 20);

  // It burns for 1400 ms and leaves nothing behind.
  GameInfo.GameClockMs = AsProjectile(first)->launchTime + 1390;
  UpdateProjectile(first);
  EXPECT_FALSE(first->State & kStateGone);
  GameInfo.GameClockMs += 10;
  UpdateProjectile(first);
  EXPECT_TRUE(first->State & kStateGone);
  EXPECT_TRUE(Explosions().empty());

  // Restored from a saved game a flame is drawn as one and burns out.
  SaveStream out;
  ASSERT_EQ(SaveProjectile(&out, second), 1);
  const Item header = *second;
  DestroyProjectile(second, 1);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* restored = LoadProjectile(&in, &header);
  ASSERT_NE(restored, nullptr);
  ASSERT_NE(ItemElement(restored), nullptr);
  EXPECT_EQ(ItemElement(restored)->anim, nullptr);
  GameInfo.GameClockMs += 1400;
  UpdateProjectile(restored);
  EXPECT_TRUE(restored->State & kStateGone);
}

// A flame burns every trooper it passes and keeps going; a wall slows it.
// It tests for hits on its own 66 ms clock.
TEST_F(WeaponTest, FlameBurnsEveryoneItPassesOnItsOwnClock) {
  WeaponInfo[3] = WeaponInfoRow{};
  WeaponInfo[3].speed = 900;
  WeaponInfo[3].range = 2000;
  WeaponInfo[3].damage = 4;
  WeaponInfo[3].trooperFactor = 1.0f;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  const int32_t box[4] = {-8, -8, 8, 8};
  std::vector<Item*> row;
  for (int x : {320, 345, 405}) {
    Unit* t = MakeUnit(kItemTypeTrooper, 1, x, 500);
    t->item.Health = t->item.FullHealth = 50;
    std::memcpy(t->item.Parts.collisionBox, box, sizeof box);
    row.push_back(&t->item);
  }
  SetFrame(33);
  GameInfo.GameClockMs = 10000;
  Item* flame = FireProjectile(NewWeapon(3, 2), &shooter->item, nullptr, {300, 500, 10}, 192, {600, 500, 10}, 0, 0);
  GameInfo.GameClockMs += 33;
  UpdateProjectile(flame);  // past the first trooper between two hit tests
  EXPECT_GT(flame->X, 328);
  EXPECT_TRUE(testkit::DamageDealt().empty());
  for (int i = 0; i < 3; ++i) {
    GameInfo.GameClockMs += 33;
    UpdateProjectile(flame);
  }
  EXPECT_GT(flame->X, 413);
  std::vector<Item*> burnt;
  for (const auto& call : testkit::DamageDealt()) {
    EXPECT_EQ(call.kind, 1);
    EXPECT_GE(call.amount, 1);
    EXPECT_LE(call.amount, 5);
    burnt.push_back(call.item);
  }
  EXPECT_EQ(std::count(burnt.begin(), burnt.end(), row[0]), 0);
  EXPECT_GE(std::count(burnt.begin(), burnt.end(), row[1]), 1);
  EXPECT_GE(std::count(burnt.begin(), burnt.end(), row[2]), 1);
  EXPECT_EQ(flame->Speed, 900);

  Item* wall = Make(kItemTypeObject, 520, 500, {-8, -8, 8, 8}, kItemMap, 1);
  std::memcpy(wall->Parts.collisionBox, box, sizeof box);
  wall->Health = wall->FullHealth = 100;
  for (int i = 0; i < 12 && flame->Speed == 900; ++i) {
    GameInfo.GameClockMs += 33;
    UpdateProjectile(flame);
  }
  EXPECT_EQ(flame->Speed, 20);
  EXPECT_FALSE(flame->State & kStateGone);
}

// Records loaded with absurd vertical speeds keep 16-bit altitudes.
TEST_F(WeaponTest, AnyVerticalSpeedKeepsTheAltitudeInRange) {
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 300, 300);
  for (float speed : {-1e30f, 1e30f, std::numeric_limits<float>::infinity()}) {
    Item* shot = FireProjectile(NewWeapon(5, 2), &shooter->item, nullptr, {300, 300, 10}, 0, {300, 200, 10}, 0, 0);
    shot->VerticalSpeed = speed;
    shot->AltitudeRemainder = std::numeric_limits<float>::quiet_NaN();
    GameInfo.GameClockMs += 50;
    UpdateProjectile(shot);
    EXPECT_GE(shot->Altitude, -32768) << speed;
    // A falling pick-up likewise.
    Item* dropped = NewWeapon(4, 2, 0, 300, 300);
    dropped->VerticalSpeed = speed;
    ItemUpdate(dropped);
    EXPECT_GE(dropped->Altitude, -32768) << speed;
  }
}

TEST_F(WeaponTest, PassThroughValuesLetBulletsBy) {
  WeaponInfo[9].speed = 300;
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  Item* rifle = NewWeapon(9);
  Item* crate = NewWeapon(4, 1, 1, 200, 100);
  Projectile* p = AsProjectile(FireProjectile(rifle, &shooter->item, nullptr, {100, 100, 4}, 192, {300, 100, 4}, 0, 10));
  for (int pass : {11, 10}) {
    testkit::SetTemplatePassThrough(crate, pass);
    EXPECT_EQ(ProjectileCanHit(crate, 9, 0, crate->Altitude + 2, p), pass == 10 ? 1 : 0) << pass;
  }
  EXPECT_EQ(ProjectileCanHit(&shooter->item, 9, 0, 4, p), 0);  // never the shooter
}

TEST_F(WeaponTest, HitRulesForFriendsBalloonsAndTorpedoes) {
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  Projectile* p = AsProjectile(
      FireProjectile(NewWeapon(9), &shooter->item, nullptr, {100, 100, 4}, 192, {300, 100, 4}, 0, 255));
  Unit* friendTrooper = MakeUnit(kItemTypeTrooper, 0, 200, 100);
  Unit* maddened = MakeUnit(kItemTypeTrooper, 0, 200, 140);
  reinterpret_cast<Trooper*>(maddened)->M80Army = 2;
  Unit* lift = MakeUnit(kItemTypeBalloon, 1, 200, 180);
  Unit* balloon = MakeUnit(kItemTypeBalloon, 1, 200, 220);
  reinterpret_cast<Balloon*>(lift)->carriedUid = shooter->item.Uid;
  // A friendly object sunk below a raised sea bed, 20 under the surface.
  Item* wreck = Make(kItemTypeObject, 300, 300, {-8, -8, 8, 8}, kItemMap, 0);
  SetTileGroundHeight(wreck->Tile, 20);
  wreck->Height = 5;
  GridItemChanged(wreck);
  for (Unit* u : {friendTrooper, maddened, lift, balloon}) u->item.Health = u->item.FullHealth = 50;
  wreck->Health = 50;
  struct Case {
    Item* item;
    int type, altitude, expected;
    const char* what;
  } cases[] = {
      {&friendTrooper->item, 9, 0, 0, "a friendly trooper is spared"},
      {&friendTrooper->item, 3, 0, 1, "but not by a flame"},
      {&maddened->item, 9, 0, 1, "a trooper in the m80 state is not"},
      {&lift->item, 9, 0, 0, "the balloon carrying the shooter"},
      {&balloon->item, 9, 0, 1, "any other hostile balloon"},
      {wreck, 91, 20, 1, "a torpedo on the surface over something sunk"},
      {wreck, 91, 21, 0, "the same torpedo off the surface"},
  };
  for (const Case& c : cases) {
    p->item.Altitude = static_cast<int16_t>(c.altitude);
    GridItemChanged(&p->item);
    p->item.Tile = c.item->Tile;
    EXPECT_EQ(ProjectileCanHit(c.item, c.type, 0, c.altitude, p), c.expected) << c.what;
  }
}

// A shot homing on a decoy that hits something else still uses the decoy
// up, on every machine.
TEST_F(WeaponTest, ImpactElsewhereSpendsTheDecoyItHomedOn) {
  Unit* shooter = MakeUnit(kItemTypeCopter, 1, 100, 100);
  Unit* other = MakeUnit(kItemTypeVehicle, 0, 200, 100);
  Item* decoy = NewWeapon(85);
  Projectile* p = AsProjectile(
      FireProjectile(NewWeapon(80, 2, 1), &shooter->item, decoy, {100, 100, 40}, 192, {300, 100, 40}, 0, 0));
  ProjectileImpact(p, 3, &other->item);
  EXPECT_TRUE(p->item.State & kStateGone);
  ASSERT_EQ(testkit::DamageDealt().size(), 1u);
  const testkit::DamageCall& d = testkit::DamageDealt()[0];
  EXPECT_EQ(d.item, decoy);
  EXPECT_EQ(d.amount, 10000);
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.direction, 0);
  EXPECT_EQ(d.fromNetwork, 1);
}

TEST_F(WeaponTest, ExplosionDamagesItsBoxOnceAndKeepsToTheMap) {
  EXPECT_EQ(CreateExplosion(0, 100, 0, 140, 0, 0, 0, 50, 0, 0), nullptr);
  EXPECT_EQ(CreateExplosion(kPixels, 100, 0, 140, 0, 0, 0, 50, 0, 0), nullptr);
  Unit* near = MakeUnit(kItemTypeVehicle, 1, 520, 500);
  Unit* high = MakeUnit(kItemTypeCopter, 1, 500, 520);
  high->item.Altitude = 40;
  GridItemChanged(&high->item);
  Unit* far = MakeUnit(kItemTypeVehicle, 1, 700, 500);
  Item* e = CreateExplosion(500, 500, 0, 140, 0, 0, 0, 50, 0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(AsExplosion(e)->blastBox[0], 455);
  EXPECT_EQ(AsExplosion(e)->blastClass, 5);
  ExplosionItemUpdate(e);
  ExplosionItemUpdate(e);
  ASSERT_EQ(testkit::DamageDealt().size(), 1u);
  EXPECT_EQ(testkit::DamageDealt()[0].item, &near->item);
  EXPECT_EQ(testkit::DamageDealt()[0].amount, 50);
  (void)far;
  // A delayed blast waits.
  Item* later = CreateExplosion(500, 500, 0, 140, 0, 0, 0, 50, 300, 0);
  ExplosionItemUpdate(later);
  EXPECT_EQ(testkit::DamageDealt().size(), 1u);
  GameInfo.GameClockMs += 300;
  ExplosionItemUpdate(later);
  EXPECT_EQ(testkit::DamageDealt().size(), 2u);
  GameInfo.GameClockMs += 1000;
  ExplosionItemUpdate(later);
  EXPECT_TRUE(later->State & kStateGone);
}

TEST_F(WeaponTest, BlastsOutOfSightOnlyDoTheirHarm) {
  Unit* near = MakeUnit(kItemTypeVehicle, 1, 520, 500);
  MapState.VisibleRect = Rect{0, 0, 300, 300};
  Item* e = CreateExplosion(500, 500, 0, 140, 0, 0, 0, 50, 0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->State & kStateGone);
  ASSERT_EQ(testkit::DamageDealt().size(), 1u);
  EXPECT_EQ(testkit::DamageDealt()[0].item, &near->item);
  // In sight, a heavy blast in a struggling game likewise; a light one plays.
  MapState.VisibleRect = MapState.PlayArea;
  FramesPerSecond = 12;
  EXPECT_TRUE(CreateExplosion(500, 500, 0, 130, 0, 0, 0, 50, 0, 0)->State & kStateGone);
  EXPECT_FALSE(CreateExplosion(500, 500, 0, 140, 0, 0, 0, 50, 0, 0)->State & kStateGone);
  // A blast's direction of harm is random, never 0.
  for (const testkit::DamageCall& d : testkit::DamageDealt()) {
    EXPECT_GE(d.direction, 1);
    EXPECT_LE(d.direction, 255);
  }
}

TEST_F(WeaponTest, HeavyBlastsShakeSplashAndBurn) {
  EffectsInit();
  MapState.ScreenRect = Rect{500, 500, 1100, 1100};
  const uint16_t sea = PosToTileIndex(PackPoint(800, 800));
  SetTileTrig(sea, kTrigWater);
  MapState.Layers.Move[sea] = 15;
  // A light blast on the sea: no shake, no splash.
  ExplosionItemUpdate(CreateExplosion(800, 800, 0, 713, 0, 0, 0, 50, 0, 0));
  EXPECT_EQ(MapState.Shake.TimeLeft, 0);
  EXPECT_EQ(Explosions().size(), 1u);
  // A heavy one shakes the screen and splashes, the splash a moment later.
  ExplosionItemUpdate(CreateExplosion(800, 800, 0, 148, 0, 0, 0, 50, 0, 0));
  EXPECT_GT(MapState.Shake.TimeLeft, 0);
  int splashes = 0;
  for (Explosion* e : Explosions())
    if (e->explosionType == 144) {
      ++splashes;
      EXPECT_EQ(e->startTime, GameInfo.GameClockMs + 200);
    }
  EXPECT_EQ(splashes, 1);
  // Napalm from the air leaves one long fire, napalm shells four short ones.
  auto fires = [](int shortest, int longest) {
    int n = 0;
    for (int i = 1; i <= SmallEffects.used; ++i) {
      const EffectEntry& f = SmallEffects.entries[i];
      if (f.kind == kEffectBurningFire && f.interval >= shortest && f.interval <= longest) ++n;
    }
    return n;
  };
  Unit* bomber = MakeUnit(kItemTypeCopter, 0, 400, 400);
  ExplosionItemUpdate(CreateExplosion(400, 400, 0, 140, 0, bomber->item.Uid, 64, 0, 0, 0));
  EXPECT_EQ(fires(10000, 19999), 1);
  ExplosionItemUpdate(CreateExplosion(400, 400, 0, 140, 0, bomber->item.Uid, 52, 0, 0, 0));
  EXPECT_EQ(fires(250, 349), 4);
  FreeKinds();
  EffectsShutdown();
}

TEST_F(WeaponTest, BlastsAndGoodiesPlayTheirImages) {
  testkit::ScratchDataDir root;
  for (const char* name : {"explosions", "powerup", "weapon_sha"})
    root.Put(std::string("data/ani/") + name + ".ani", SquareAni(8, {140, 600, 601, 521}));
  ReadDataFrom(root);

  // A weapon dropped from above falls with its shadow shown and rests
  // without it.
  Item* w = WeaponCreate("", 0, TemplateIndexOfId(MakeObjId(45, 4, 0)), PackPoint(400, 400), 0, 2, 1, 0, 60);
  ASSERT_EQ(ItemElementCount(w), 2);
  EXPECT_LT(w->VerticalSpeed, 0.0f);
  GoodieUpdate(w);
  EXPECT_EQ(ItemElement(w)->command, 521);
  EXPECT_TRUE(DisplayElementIsShown(ItemElement2(w)));
  for (int i = 0; i < 60 && w->VerticalSpeed != 0.0f; ++i) GoodieUpdate(w);
  GoodieUpdate(w);
  EXPECT_EQ(ItemElement(w)->command, 600);
  EXPECT_FALSE(DisplayElementIsShown(ItemElement2(w)));
  LoadExplosionAnims();
  Item* e = CreateExplosion(500, 500, 12, 140, 0, 0, 0, -1, 0, 0);
  ASSERT_NE(ItemElement(e), nullptr);
  EXPECT_EQ(ItemElement(e)->lift, 12);
  // Drawn just in front of what stands at its altitude, by its height profile.
  EXPECT_EQ(ItemElement(e)->depth, ElevToDepth(12) + 2);
  EXPECT_TRUE(ItemElement(e)->flags & kDispHeightProfile);
  int frames = 0;
  for (; frames < 20 && !(e->State & kStateGone); ++frames) {
    GameInfo.GameClockMs += 100;
    ExplosionItemUpdate(e);
  }
  EXPECT_GE(frames, 3);
  EXPECT_LT(frames, 20);
  FreeImages();
}

// A pick-up covers its resting picture's footprint and 30 more around it
// (38 below), and wears its template's colours.
TEST_F(WeaponTest, PickupsCoverTheirFootprintAndWearTheirTemplatesColours) {
  testkit::ScratchDataDir root;
  root.Put("data/ani/powerup.ani", SquareAni(8, {600, 601, 521}));
  root.Put("data/ani/medKit.ani", SquareAni(48, {600, 601, 521}));
  root.Put("data/ani/weapon_sha.ani", SquareAni(8, {601}));
  ReadDataFrom(root);
  ObjectTemplateAt(TemplateIndexOfId(MakeObjId(45, 22, 0)))->remap = ArmyRemap[2];

  // A small picture stands on one cell at its hot spot.
  Item* small = NewWeapon(4);
  const Rect box = GoodieFootprintRect(4);
  EXPECT_EQ(box.left, -30);
  EXPECT_EQ(box.top, -30);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 38);
  EXPECT_EQ(small->BoxLeft, 270);
  EXPECT_EQ(small->BoxTop, 270);
  EXPECT_EQ(small->BoxRight, 330);
  EXPECT_EQ(small->BoxBottom, 338);
  // The 48-pixel one has cells from 16 left of its hot spot and 39 above it.
  Item* big = NewWeapon(22);
  EXPECT_EQ(big->BoxLeft, 300 - 46);
  EXPECT_EQ(big->BoxTop, 300 - 69);
  EXPECT_EQ(GoodieFootprintRect(22).left, -46);

  ASSERT_EQ(ItemElementCount(big), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ItemElementAt(big, i)->remap, ArmyRemap[2]);
    EXPECT_EQ(ItemElementAt(small, i)->remap, nullptr);
  }
  FreeImages();
  EXPECT_EQ(GoodieFootprintRect(22).left, -8);
}

// A blast drifts with its speed, its picture along, with or without
// animation data.
TEST_F(WeaponTest, BlastsDriftAsTheyAreMoved) {
  testkit::ScratchDataDir root;
  root.Put("data/ani/explosions.ani", SquareAni(8, {140}));
  ReadDataFrom(root);
  for (bool pictured : {true, false}) {
    SCOPED_TRACE(pictured);
    if (pictured) LoadExplosionAnims();
    Item* e = CreateExplosion(500, 500, 12, 140, 0, 0, 0, -1, 0, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(ItemElementCount(e), pictured ? 1 : 0);
    e->Facing = 192;  // east
    e->Speed = 200;
    ExplosionItemUpdate(e);
    EXPECT_EQ(e->X, 520);  // 200 a second over a 100 ms frame
    EXPECT_EQ(e->Y, 500);
    EXPECT_EQ(e->Tile, PosToTileIndex(PackPoint(520, 500)));
    EXPECT_EQ(e->Altitude, 12);
    if (pictured) {
      EXPECT_EQ(ItemElement(e)->position, PackPoint(520, 500));
    }
    FreeImages();
  }
}

// A disguise hides its wearer only from the sides its army deceives.
TEST_F(WeaponTest, DisguisesHideTroopersFromTheEnemyOnly) {
  ConcealmentOff = 0;  // as in a network game
  SetArmyAlliance(0, 2, 1);
  const struct {
    int shooterArmy;
    int type;
    bool hidden;
  } cases[] = {{0, 36, false}, {2, 35, false}, {1, 38, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shooterArmy);
    Unit* shooter = MakeUnit(kItemTypeTrooper, c.shooterArmy, 200, 200);
    shooter->DisguiseColor = kNoDisguise;
    EXPECT_EQ(WeaponFire(NewWeapon(c.type, 2), &shooter->item, 8, 0, PackPoint(200, 100), 8, nullptr, 0),
              WeaponTypeIsConsumable(c.type) ? 1 : 0);
    EXPECT_EQ(shooter->DisguiseColor, c.type - 35);
    EXPECT_EQ(shooter->Remap, c.type - 35);
    EXPECT_EQ((shooter->item.Flags & kItemInvisible) != 0, c.hidden);
    // Already in that colour: nothing more happens.
    shooter->item.Flags &= ~kItemInvisible;
    EXPECT_EQ(WeaponFire(NewWeapon(c.type, 2), &shooter->item, 8, 0, PackPoint(200, 100), 8, nullptr, 0), 0);
    EXPECT_FALSE(shooter->item.Flags & kItemInvisible);
  }
  ConcealmentOff = 1;
}

// A sonar buoy come down on the sea joins the radar, starts sounding and
// stays; the splash of anything else ends it.
TEST_F(WeaponTest, SonarBuoyOnTheSeaStartsSounding) {
  plat::Init(plat::Backend::Test);
  testkit::ScratchDataDir root;
  testkit::AniFile a;
  a.frames.push_back(testkit::AniBlock(8, 8, 20));
  for (int command : {637, 638}) a.commands.push_back(testkit::AniSequence(command, 0, 1, 1, 100, 0, false));
  root.Put("data/ani/missile.ani", testkit::WriteAni(a));
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  LoadMissileAnim();
  DashboardStateReset();
  Unit* copter = MakeUnit(kItemTypeCopter, 0, 300, 300);
  Item* buoy = FireProjectile(NewWeapon(93, 2), &copter->item, nullptr, {300, 300, 40}, 192, {300, 300, 1}, 0, 0);
  ASSERT_EQ(ItemElement(buoy)->command, 637);
  ProjectileImpact(AsProjectile(buoy), 2, nullptr);
  EXPECT_FALSE(buoy->State & kStateGone);
  EXPECT_EQ(ItemElement(buoy)->command, 638);
  ASSERT_EQ(SonarBuoys.count, 1);
  EXPECT_EQ(SonarBuoys.entries[0].buoy, buoy);
  // Only once.
  ProjectileImpact(AsProjectile(buoy), 2, nullptr);
  EXPECT_EQ(SonarBuoys.count, 1);
  Item* bomb = FireProjectile(NewWeapon(81, 2), &copter->item, nullptr, {300, 300, 40}, 192, {300, 300, 1}, 0, 0);
  ProjectileImpact(AsProjectile(bomb), 2, nullptr);
  EXPECT_TRUE(bomb->State & kStateGone);
  ASSERT_FALSE(Explosions().empty());
  EXPECT_EQ(Explosions().back()->explosionType, 144);
  FreeKinds();
  FreeMissileAnim();
  FreeAnimFrames();
  FileioReset();
}

TEST_F(WeaponTest, SavedProjectilesAndExplosionsRoundTripAndBadOnesAreRefused) {
  Item* e = CreateExplosion(300, 300, 0, 148, 2, 77, 4, -1, 0, 0);
  SaveStream out;
  ASSERT_EQ(SaveExplosion(&out, e), 1);
  ASSERT_EQ(out.data.size(), kExplosionSavedSize);
  const Item eh = *e;
  FreeExplosion(e, 1);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  Item* eb = LoadExplosion(&in, &eh);
  ASSERT_NE(eb, nullptr);
  EXPECT_EQ(AsExplosion(eb)->explosionType, 148);
  EXPECT_EQ(AsExplosion(eb)->cause, 4);
  EXPECT_EQ(AsExplosion(eb)->ownerUid, 77u);
  // Loaded out of sight, a blast still to do its harm does it once.
  Unit* victim = MakeUnit(kItemTypeVehicle, 1, 600, 600);
  Item* pending = CreateExplosion(600, 600, 0, 148, 0, 77, 0, 40, 300, 0);
  SaveStream pendingOut;
  ASSERT_EQ(SaveExplosion(&pendingOut, pending), 1);
  const Item pendingHeader = *pending;
  FreeExplosion(pending, 1);
  MapState.VisibleRect = Rect{0, 0, 100, 100};
  SaveStream pendingIn;
  SaveStreamOpenRead(&pendingIn, pendingOut.data.data(), pendingOut.data.size());
  Item* reloaded = LoadExplosion(&pendingIn, &pendingHeader);
  ASSERT_NE(reloaded, nullptr);
  GameInfo.GameClockMs += 400;
  ExplosionItemUpdate(reloaded);
  ExplosionItemUpdate(reloaded);
  int hits = 0;
  for (const testkit::DamageCall& d : testkit::DamageDealt()) hits += d.item == &victim->item;
  EXPECT_EQ(hits, 1);
  MapState.VisibleRect = MapState.PlayArea;
  std::vector<uint8_t> bad = out.data;
  bad[4] = 200;  // cause beyond the weapon rows
  SaveStream s;
  SaveStreamOpenRead(&s, bad.data(), bad.size());
  Item h = eh;
  h.Uid = 0;
  EXPECT_EQ(LoadExplosion(&s, &h), nullptr);

  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  Item* p = FireProjectile(NewWeapon(5, 1), &shooter->item, nullptr, {100, 100, 4}, 0, {100, 50, 4}, 0, 0);
  SaveStream po;
  ASSERT_EQ(SaveProjectile(&po, p), 1);
  ASSERT_EQ(po.data.size(), kProjectileSavedSize);
  const Item ph = *p;
  DestroyProjectile(p, 1);
  SaveStream pi;
  SaveStreamOpenRead(&pi, po.data.data(), po.data.size());
  Item* pb = LoadProjectile(&pi, &ph);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(AsProjectile(pb)->weaponType, 5);
  EXPECT_EQ(AsProjectile(pb)->rangeScaled, 1);
  // A header with speeds no shot has (a damaged file) loads a shot that
  // only falls where it is.
  DestroyProjectile(pb, 1);
  Item wild = ph;
  wild.Speed = std::numeric_limits<int32_t>::max();
  wild.VerticalSpeed = std::numeric_limits<float>::infinity();
  SaveStreamOpenRead(&pi, po.data.data(), po.data.size());
  pb = LoadProjectile(&pi, &wild);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->Speed, 0);
  EXPECT_EQ(pb->VerticalSpeed, 0.0f);
  GameInfo.GameClockMs += 100;
  UpdateProjectile(pb);
  // So does a distance flown far past any map, either way.
  for (const int32_t flown : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    DestroyProjectile(pb, 1);
    std::vector<uint8_t> far = po.data;
    std::memcpy(&far[far.size() - 4], &flown, sizeof flown);
    SaveStreamOpenRead(&pi, far.data(), far.size());
    pb = LoadProjectile(&pi, &ph);
    ASSERT_NE(pb, nullptr) << flown;
    GameInfo.GameClockMs += 100;
    UpdateProjectile(pb);
  }
  bad = po.data;
  bad[0] = 117;
  SaveStream pbad;
  SaveStreamOpenRead(&pbad, bad.data(), bad.size());
  Item ph2 = ph;
  ph2.Uid = 0;
  EXPECT_EQ(LoadProjectile(&pbad, &ph2), nullptr);
}

TEST_F(WeaponTest, AirSupportQueuesFliesAndDropsItsLoad) {
  Unit* caller = MakeUnit(kItemTypeTrooper, 0, 100, 100);
  for (int i = 0; i < kAirMaxRequests; ++i) EXPECT_EQ(DoAirSupport(kAirRecon, PackPoint(500, 500), caller->item.Uid), 1);
  EXPECT_EQ(DoAirSupport(kAirRecon, PackPoint(500, 500), caller->item.Uid), 0);  // the 31st
  AirFreeSprites();

  // A strike flies its pass, reveals near the point and bombs it.
  Unit* enemy = MakeUnit(kItemTypeVehicle, 1, 520, 500);
  ASSERT_EQ(DoAirSupport(kAirStrike, PackPoint(500, 500), caller->item.Uid), 1);
  EXPECT_EQ(AirSupport.bomberProgress, 1);
  for (int frame = 0; frame < 30 && AirSupport.count; ++frame) {
    GameInfo.GameClockMs += 100;
    AirSupportUpdate();
  }
  EXPECT_EQ(AirSupport.count, 0);
  EXPECT_EQ(Explosions().size(), 19u);
  EXPECT_GT(enemy->item.RevealEnd, 0u);
  for (Explosion* e : Explosions()) EXPECT_EQ(e->cause, 24);

  // An enemy anti-aircraft gun near the point intercepts; the attack plays
  // out in full and drops nothing, while the gun fires through its frames
  // and comes to rest on its first.
  FreeKinds();
  testkit::OpenObjectImages({{31, 0, 0}, {31, 0, 1}, {31, 0, 2}, {31, 0, 3}});
  ASSERT_EQ(testkit::ReadObjectDefinitions("aagun 0 0 0 0x1 10 4 0 0 0 0 0\n"
                                           "aagun 0 1 0 0x1 10 4 0 0 0 0 0\n"
                                           "aagun 0 2 0 0x1 10 4 0 0 0 0 0\n"
                                           "aagun 0 3 0 0x1 10 4 0 0 0 0 0\n"),
            1);
  Item* gun = MakeObject("", 1, MakeObjId(31, 0, 0), PackPoint(700, 500), 0, 0, 0);
  ASSERT_NE(gun, nullptr);
  ASSERT_EQ(DoAirSupport(kAirNapalm, PackPoint(500, 500), caller->item.Uid), 1);
  EXPECT_EQ(AirSupport.kinds[0], kAirIntercepted);
  EXPECT_EQ(AirSupport.guns[0], gun->Uid);
  EXPECT_EQ(AirSupport.attackProgress, 1);
  std::vector<int> frames;
  for (int frame = 0; frame < 30 && AirSupport.count; ++frame) {
    GameInfo.GameClockMs += 101;
    AirSupportUpdate();
    frames.push_back(ObjectFieldsOf(gun)->animVariant);
  }
  EXPECT_EQ(AirSupport.count, 0);
  EXPECT_TRUE(Explosions().empty());
  EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 5), (std::vector<int>{1, 2, 3, 0, 1}));
  EXPECT_EQ(frames.back(), 0);
  FreeItem(gun, 1);
}

TEST_F(WeaponTest, AirSupportSaveRoundTripsAndBadCountsAreRefused) {
  DoAirSupport(kAirParatroopers, PackPoint(300, 300), 0);
  DoAirSupport(kAirStrike, PackPoint(400, 300), 0);
  SaveStream out;
  ASSERT_EQ(AirSave(&out), 1);
  ASSERT_EQ(out.data.size(), 4u + 764u);
  const AirSupportState before = AirSupport;
  AirFreeSprites();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(AirLoad(&in), 1);
  EXPECT_EQ(std::memcmp(&before, &AirSupport, sizeof before), 0);
  struct Bad {
    size_t offset;
    uint8_t value;
  } bads[] = {{0, 0x11}, {4 + 8, 31}, {4 + 8 + 3, 0x80}, {4 + 492, 9}, {4 + 576, 0xFF}, {4 + 132, 6}};
  for (const Bad& b : bads) {
    std::vector<uint8_t> bytes = out.data;
    bytes[b.offset] = b.value;
    SaveStream s;
    SaveStreamOpenRead(&s, bytes.data(), bytes.size());
    EXPECT_EQ(AirLoad(&s), 0) << b.offset;
  }
  // Clocks no pass or drop reaches (a damaged file) load held at their
  // ends, and the frames drawn from them run without overflowing.
  std::vector<uint8_t> wild = out.data;
  const auto put = [&](size_t offset, int32_t value) { std::memcpy(&wild[4 + offset], &value, sizeof value); };
  put(offsetof(AirSupportState, bomberProgress), std::numeric_limits<int32_t>::max());
  put(offsetof(AirSupportState, attackProgress), std::numeric_limits<int32_t>::min());
  put(offsetof(AirSupportState, gunTimer), std::numeric_limits<int32_t>::max());
  put(offsetof(AirSupportState, paraTimers), -2147480748);
  put(offsetof(AirSupportState, paraTimers) + 4, std::numeric_limits<int32_t>::max());
  SaveStream s;
  SaveStreamOpenRead(&s, wild.data(), wild.size());
  ASSERT_EQ(AirLoad(&s), 1);
  EXPECT_EQ(AirSupport.bomberProgress, 2500);
  EXPECT_EQ(AirSupport.attackProgress, 0);
  EXPECT_EQ(AirSupport.gunTimer, 1000);
  EXPECT_EQ(AirSupport.paraTimers[0], 0);
  EXPECT_EQ(AirSupport.paraTimers[1], 3000);
  for (int frame = 0; frame < 5; ++frame) {
    GameInfo.GameClockMs += 100;
    AirSupportUpdate();
  }
}

}  // namespace

namespace {

// The item a shot at the point keeps, taken as the hit test took it before
// it reused its first walk: the point's chain backwards, then the chain of
// a second walk for the items one may hit from above.
Item* KeptByTwoWalks(Projectile* p, uint32_t point) {
  Item* self = &p->item;
  Item* shooter = ItemFromUid(p->shooterUid);
  Item* kept = nullptr;
  auto consider = [&](Item* it) {
    if (it == shooter || it == self || !ProjectileCanHit(it, p->weaponType, self->Army, self->Altitude, p)) return;
    if (!kept || it->Y + it->Altitude >= kept->Y + kept->Altitude) kept = it;
  };
  std::vector<Item*> chain;
  for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it && chain.size() < 400; it = it->QueryNext)
    chain.push_back(it);
  for (size_t i = chain.size(); i-- > 0;) consider(chain[i]);
  chain.clear();
  for (Item* it = GridItemsAtPoint(point, &MapWorldGrid); it && chain.size() < 400; it = it->QueryNext)
    chain.push_back(it);
  for (Item* it : chain)
    if (it->Flags & kItemTargetTop) consider(it);
  return kept;
}

}  // namespace

TEST_F(WeaponTest, AShotsHitTestKeepsWhatTwoWalksOfItsPointKept) {
  uint32_t seed = 2024;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // A crowd of units and objects, some of them tops to stand on, at
  // heights around the shots'.
  for (int i = 0; i < 150; ++i) {
    const int x = 100 + next(200), y = 100 + next(200);
    Item* item = next(3) == 0 ? Make(kItemTypeObject, x, y, {-8, -8, 8, 8}, kItemMap, next(2))
                              : &MakeUnit(kItemTypeTrooper, next(2), x, y)->item;
    const int32_t box[4] = {-8, -8, 8, 8};
    std::memcpy(item->Parts.collisionBox, box, sizeof box);
    item->Health = item->FullHealth = 50;
    item->Altitude = static_cast<int16_t>(next(40));
    item->Height = static_cast<int16_t>(4 + next(30));
    if (next(4) == 0) item->Flags |= kItemTargetTop;
    GridItemChanged(item);
  }
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 40, 40);
  int kept = 0, cases = 0;
  for (int type : {9, 4, 2, 91, 104}) {
    WeaponInfo[type].speed = 400;
    WeaponInfo[type].range = 500;
    WeaponInfo[type].damage = 1;
    Item* gun = NewWeapon(type);
    for (int shot = 0; shot < 12; ++shot) {
      const int16_t altitude = static_cast<int16_t>(next(50));
      Projectile* p = AsProjectile(FireProjectile(gun, &shooter->item, nullptr, {40, 40, altitude},
                                                  static_cast<uint8_t>(next(256)), {300, 300, altitude}, 0, 200));
      ASSERT_NE(p, nullptr);
      p->weaponType = type;
      // Every other shot gathers through an area walk over the crowd, as a
      // shot's steps do.
      GridAreaWalk walk;
      GridAreaWalkBegin(&walk, &MapWorldGrid, Rect{100, 100, 300, 300}, -100, 10000);
      for (int i = 0; i < 40; ++i) {
        const uint32_t point = PackPoint(100 + next(200), 100 + next(200));
        Item* expected = KeptByTwoWalks(p, point);
        Item* hit = nullptr;
        const int result = ProjectileHitTest(p, point, &hit, shot % 2 ? &walk : nullptr);
        EXPECT_EQ(hit, expected) << "type " << type << " shot " << shot << " point " << i;
        if (expected) {
          EXPECT_EQ(result, 3);
        }
        kept += expected != nullptr;
        ++cases;
      }
    }
  }
  EXPECT_GT(kept, cases / 10);
  EXPECT_LT(kept, cases);
}

// A shot's steps gather only the items within reach of the altitudes they
// pass through: what the hit test keeps must be what the whole walks keep,
// at every altitude of the flight, with items just inside and just outside
// its reach, friends, the dead and vehicles hit through their pictures.
TEST_F(WeaponTest, AShotsStepsGatherOnlyWhatItsAltitudesCanHit) {
  uint32_t seed = 77;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<Item*> crowd;
  for (int i = 0; i < 120; ++i) {
    const int x = 100 + next(120), y = 100 + next(120);
    const int kind = next(12);
    Item* item = kind < 3    ? Make(kItemTypeObject, x, y, {-8, -8, 8, 8}, kItemMap, next(2))
                 : kind < 8  ? &MakeUnit(kItemTypeTrooper, next(2), x, y)->item
                 : kind < 10 ? &MakeUnit(kItemTypeCopter, next(2), x, y)->item
                             : &MakeUnit(kItemTypeVehicle, next(2), x, y)->item;
    const int32_t box[4] = {-8, -8, 8, 8};
    std::memcpy(item->Parts.collisionBox, box, sizeof box);
    if (IsVehicle(item)) {
      // A vehicle is hit through its picture.
      const Rect rect = {0, 0, 16, 16};
      InitItemParts(&item->Parts, 1, &rect, x, y, {-8, -8, 8, 8}, nullptr, item);
      ItemElement(item)->image = Image(16, 16, 8, 8);
    }
    // Some dead, some only their own army's shots hit.
    item->FullHealth = 1000;
    item->Health = next(8) == 0 ? 0 : 1000;
    if (next(10) == 0) item->Flags |= 0x800000;
    item->Altitude = static_cast<int16_t>(next(260) - 60);
    item->Height = static_cast<int16_t>(next(40));
    if (next(4) == 0) item->Flags |= kItemTargetTop;
    GridItemChanged(item);
    crowd.push_back(item);
  }
  Unit* shooter = MakeUnit(kItemTypeTrooper, 0, 40, 40);
  int kept = 0, cases = 0;
  for (int type : {9, 4, 2, 52, 91, 104}) {
    WeaponInfo[type].speed = 400;
    WeaponInfo[type].range = 500;
    WeaponInfo[type].damage = 1;
    Item* gun = NewWeapon(type);
    for (int shot = 0; shot < 200; ++shot) {
      // The flight's lowest or highest altitude lies by one of the edges of
      // an item's reach, and the shot is tested there, over that item.
      const Item* near = crowd[static_cast<size_t>(next(static_cast<int>(crowd.size())))];
      const int top = near->Altitude + near->Height;
      const int edge = next(2) ? top + 14 + next(3) : near->Altitude - 17 + next(3);
      const int other = edge + next(41) - 20;
      // A torpedo running on the surface reaches down to what lies under it.
      const bool surface = type == 91 && shot % 2;
      const int from = surface ? 0 : next(2) ? edge : other, to = from == edge ? other : edge;
      Projectile* p = AsProjectile(FireProjectile(gun, &shooter->item, nullptr, {40, 40, static_cast<int16_t>(from)},
                                                  static_cast<uint8_t>(next(256)), {300, 300, static_cast<int16_t>(to)},
                                                  0, 200));
      ASSERT_NE(p, nullptr);
      p->weaponType = type;
      int32_t low = 0, high = 0;
      ProjectileReachBand(type, from, to, &low, &high);
      GridAreaWalk walk;
      GridAreaWalkBegin(&walk, &MapWorldGrid, Rect{90, 90, 230, 230}, low, high);
      for (int i = 0; i < 6; ++i) {
        const int lowest = std::min(from, to), highest = std::max(from, to);
        p->item.Altitude = static_cast<int16_t>(i == 0 || surface ? lowest
                                                : i == 1   ? highest
                                                           : lowest + next(highest - lowest + 1));
        p->shotRoll = static_cast<uint8_t>(next(256));
        const uint32_t point = i < 3 ? PackPoint(near->X - 7 + next(15), near->Y - 7 + next(15))
                                     : PackPoint(100 + next(120), 100 + next(120));
        Item* expected = KeptByTwoWalks(p, point);
        Item* hit = nullptr;
        ProjectileHitTest(p, point, &hit, &walk);
        ASSERT_EQ(hit, expected) << "type " << type << " from " << from << " to " << to << " at " << p->item.Altitude;
        kept += expected != nullptr;
        ++cases;
      }
    }
  }
  EXPECT_GT(kept, cases / 5);
  EXPECT_LT(kept, cases);
}
