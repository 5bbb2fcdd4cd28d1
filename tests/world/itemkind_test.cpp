#include <cstring>
#include <string>
#include <vector>

#include "testkit/armycapture.h"
#include "itemkind_fixture.h"
#include "shell/endian.h"
#include "shell/memory.h"
#include "shell/savestream.h"
#include "units/selection.h"
#include "testkit/items.h"
#include "units/copter.h"
#include "units/trooper.h"
#include "units/vehicle.h"
#include "world/force.h"
#include "world/occupancy.h"
#include "world/object.h"

namespace {

using ItemUpdates = ItemKindTest;

// Who hit, in the order of the hits.
std::vector<uint32_t> Hitters(const std::vector<ItemKindTest::Raised>& raised) {
  std::vector<uint32_t> uids;
  for (const ItemKindTest::Raised& r : raised)
    if (r.type == kEventItemHit) uids.push_back(r.secondUid);
  return uids;
}

// Blasts 1004, 1000 and 1002 stand over trees of their own; a blast hits on
// its first update, so the hits tell the order of the pass. A script
// hearing of the hit of 1002 makes blasts 1001 and 1003 while it updates.
TEST_F(ItemUpdates, PassGoesInUidOrderAndTakesItemsMadeAfterTheCursor) {
  auto x = [](uint32_t uid) { return 100 + 150 * static_cast<int>(uid - 1000); };
  for (uint32_t uid = 1000; uid <= 1004; ++uid)
    ASSERT_NE(MakeObject("", 0, MakeObjId(22, 1, 0), PackPoint(x(uid), 300), kItemMap, 1, uid + 3000), nullptr);
  for (uint32_t uid : {1004u, 1000u, 1002u}) ASSERT_NE(Blast(0, x(uid), 300, uid, 1), nullptr);
  // A reveal time that is up is cleared by the next update of the item:
  // set on the new blasts and on 1002 once it has updated.
  onRaised_ = [&](const Raised& r) {
    if (r.type != kEventItemHit || r.secondUid != 1002) return;
    for (uint32_t uid : {1001u, 1003u}) Blast(0, x(uid), 300, uid, 1);
    for (uint32_t uid : {1001u, 1002u, 1003u}) ItemFromUid(uid)->RevealEnd = 1;
  };
  GameInfo.GameClockMs = 10;
  ItemsUpdateAll();
  onRaised_ = nullptr;
  // 1003 came after the cursor; 1001 before it, and 1002, pushed up past
  // the cursor, was not updated twice.
  EXPECT_EQ(Hitters(raised_), (std::vector<uint32_t>{1000, 1002, 1003, 1004}));
  EXPECT_EQ(ItemFromUid(1001)->RevealEnd, 1u);
  EXPECT_EQ(ItemFromUid(1002)->RevealEnd, 1u);
  EXPECT_EQ(ItemFromUid(1003)->RevealEnd, 0u);
  raised_.clear();
  ItemsUpdateAll();
  EXPECT_EQ(Hitters(raised_), (std::vector<uint32_t>{1001}));
  for (int32_t i = 0; i < WorldItemIndex.count; ++i) EXPECT_EQ(WorldItemIndex.entries[i].updateStamp, ItemUpdatePass);
}

TEST_F(ItemUpdates, WhatIsLeftOutOfAPass) {
  // The creature stands on spray, which costs it health each second it
  // updates; the blast's first update spends its damage.
  Item* trooper = Trooper(0, 200, 200);
  Item* creature = Creature(0, 400, 400);
  Item* shot = Blast(0, 800, 800, 0, 5);
  ASSERT_TRUE(trooper && creature && shot);
  creature->Health = creature->FullHealth = 1000000;
  std::fill_n(MapState.Layers.Marks, MapState.Layers.TileCount, uint8_t{1});  // wherever it walks
  struct Updated {
    bool creature, shot;
    bool operator==(const Updated&) const = default;
  };
  auto pass = [&] {
    GameInfo.GameClockMs += 1000;
    const int32_t health = creature->Health;
    AsExplosion(shot)->damage = 5;
    ItemsUpdateAll();
    return Updated{creature->Health < health, AsExplosion(shot)->damage == -1};
  };
  shot->Flags |= kItemUndeployed;
  trooper->Flags |= kItemUndeployed;  // troopers update off the map too
  trooper->RevealEnd = shot->RevealEnd = 1;
  EXPECT_EQ(pass(), (Updated{true, false}));
  EXPECT_EQ(trooper->RevealEnd, 0u);
  EXPECT_EQ(shot->RevealEnd, 1u);
  shot->RevealEnd = 0;
  shot->Flags &= ~kItemUndeployed;

  struct Case {
    const char* what;
    void (*set)();
    Updated expected;
  };
  const Case cases[] = {
      {"a plain pass", [] {}, {true, true}},
      {"no frame step", [] { GameInfo.FrameStepMs = 0; }, {false, false}},
      {"mission ending: units wait", [] { MissionEndRequest = 1; }, {false, true}},
      {"AI suspended", [] { GameInfo.AiSuspended = 1; }, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(pass(), c.expected);
    SetFrame(100);
    MissionEndRequest = 0;
    GameInfo.AiSuspended = 0;
  }
  // An awake item keeps updating while the AI is suspended.
  creature->State |= kStateAwake;
  GameInfo.AiSuspended = 1;
  EXPECT_EQ(pass(), (Updated{true, false}));
  EXPECT_EQ(creature->PrevX, creature->X);
}

TEST_F(ItemUpdates, ARevealedEnemyIsConcealedAgainWhenItsTimeIsUp) {
  SetConcealment(1);
  Item* enemy = Weapon(3, 1, 1, 200, 200);
  Item* friendly = Weapon(3, 1, 0, 300, 300);
  for (Item* i : {enemy, friendly}) {
    // Revealed: shown on the map, not concealed.
    i->Flags = (i->Flags | kItemStratMap) & ~kItemInvisible;
    i->RevealEnd = 500;
  }
  GameInfo.GameClockMs = 400;
  ItemsUpdateAll();
  EXPECT_EQ(enemy->RevealEnd, 500u);
  GameInfo.GameClockMs = 501;
  ItemsUpdateAll();
  EXPECT_EQ(enemy->RevealEnd, 0u);
  EXPECT_EQ(enemy->Flags & (kItemStratMap | kItemInvisible), kItemInvisible);
  EXPECT_EQ(friendly->Flags & (kItemStratMap | kItemInvisible), kItemStratMap);
}

TEST_F(ItemUpdates, GoneItemsAreFreedAfterThePassAndToldToTheOthers) {
  HostNetworkGame();
  Item* rock = MakeObject("", 0, MakeObjId(20, 1, 0), PackPoint(50, 50), kItemMap, 0, 0);
  Item* trooper = Unit(kItemTypeTrooper, 0);
  Item* kept = Unit(kItemTypeTrooper, 0);
  Item* remote = Unit(kItemTypeTrooper, 1);
  const uint32_t rockUid = rock->Uid, trooperUid = trooper->Uid;
  for (Item* i : {rock, trooper, kept, remote}) i->State |= kStateGone;
  kept->State |= kStateKeep;
  ItemsUpdateAll();
  EXPECT_EQ(ItemFromUid(rockUid), rock);
  RemoveGoneItems();
  EXPECT_EQ(ItemFromUid(rockUid), nullptr);
  EXPECT_EQ(ItemFromUid(trooperUid), nullptr);
  EXPECT_EQ(ItemFromUid(kept->Uid), kept);
  EXPECT_EQ(WorldItemIndex.count, 1);
  // Gone messages for items of types 1 to 5 run here, last collected
  // first; none for another army's items.
  ASSERT_EQ(ArmyMessagesSent().size(), 2u);
  EXPECT_EQ(ReadLe16(&ArmyMessagesSent()[0][2]), kMsgItemGone);
  EXPECT_EQ(ReadLe32(&ArmyMessagesSent()[0][4]), trooperUid);
  EXPECT_EQ(ReadLe32(&ArmyMessagesSent()[1][4]), rockUid);
}

using ItemDamageTest = ItemKindTest;

TEST_F(ItemDamageTest, DamageHitsThenKillsOnceWithItsEvents) {
  Item* shooter = Trooper(0);
  Item* target = Creature(1, 300, 300);
  ASSERT_TRUE(shooter && target);
  const int32_t full = target->Health;
  ItemDamage(target, 60, 2, shooter->Uid, 32, 0);
  EXPECT_LT(target->Health, full);
  EXPECT_GT(target->Health, 0);
  EXPECT_EQ(AsUnit(target)->HitDirection, 32);  // the direction reaches the kind
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemHit}));
  ItemDamage(target, 60, 2, shooter->Uid, 32, 0);
  EXPECT_LE(target->Health, 0);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemHit, kEventItemHit, kEventItemDestroyed}));
  EXPECT_EQ(raised_.back().uid, target->Uid);
  EXPECT_EQ(raised_.back().secondUid, shooter->Uid);
  // A dead item only reports the hit; its kind is not asked again.
  ItemDamage(target, 60, 2, shooter->Uid, 96, 0);
  EXPECT_EQ(AsUnit(target)->HitDirection, 32);
  EXPECT_EQ(RaisedTypes().back(), kEventItemHit);
  EXPECT_EQ(raised_.size(), 4u);
}

TEST_F(ItemDamageTest, WhatTakesNoDamage) {
  Item* creature = Creature(1, 600, 600);
  ASSERT_NE(creature, nullptr);
  struct Case {
    const char* what;
    Item* item;
    bool byCreature;
  };
  Item* offMap = Trooper(0, 100, 100);
  offMap->Flags |= kItemUndeployed;
  Item* invincible = Creature(0, 200, 100);
  invincible->Flags |= kItemInvincible;
  const Case cases[] = {
      {"off the map", offMap, false},
      {"invincible", invincible, false},
      {"a weapon other than the decoy", Weapon(3, 1, 0, 300, 100), false},
      {"the decoy bitten by a creature", Weapon(85, 1, 0, 400, 100), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.item, nullptr);
    const int32_t health = c.item->Health;
    ItemDamage(c.item, 10, 2, c.byCreature ? creature->Uid : 0, 0, 0);
    EXPECT_EQ(c.item->Health, health);
    EXPECT_TRUE(raised_.empty());
  }
  Item* decoy = Weapon(85, 1, 0, 500, 100);
  decoy->Health = decoy->FullHealth = 200;  // as a network game makes it
  const int32_t health = decoy->Health;
  ItemDamage(decoy, 5, 2, 0, 0, 0);
  EXPECT_LT(decoy->Health, health);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemHit}));
}

TEST_F(ItemDamageTest, OnlyTheAttackersMachineDecidesDamage) {
  HostNetworkGame();
  Item* tree = MakeObject("", 4, MakeObjId(22, 1, 0), PackPoint(200, 200), 0, 1, 0);
  Item* remoteShot = Blast(1, 10, 10, 1u << 21 | 1000);
  ASSERT_TRUE(tree && remoteShot);
  const int32_t full = tree->Health;
  ItemDamage(tree, 10, 2, remoteShot->Uid, 0, 0);
  EXPECT_EQ(tree->Health, full);
  EXPECT_TRUE(SentKinds().empty());
  // The owner's machine sends message 17, and here it is applied.
  ItemDamage(tree, 10, 2, remoteShot->Uid, 0, 1);
  EXPECT_LT(tree->Health, full);
  EXPECT_TRUE(SentKinds().empty());
  // Damage decided here is told to the others.
  Item* localShot = Blast(0, 10, 10);
  ItemDamage(tree, 10, 2, localShot->Uid, 0, 0);
  EXPECT_EQ(SentKinds(), (std::vector<uint16_t>{kMsgItemDamage}));
}

TEST_F(ItemDamageTest, AKillInANetworkGameIsSentAndRespawnsAsTheOptionsSay) {
  HostNetworkGame();
  MpOptions.options1 = 0x4 | 0x20;
  MpOptions.unitRespawnSeconds = 5;
  Item* shooter = Unit(kItemTypeVehicle, 0);
  Item* trooper = Unit(kItemTypeTrooper, 0);
  Item* keeper = Unit(kItemTypeVehicle, 0);
  keeper->Flags |= kItemNoRespawn;
  ArmyMessagesSent().clear();  // the vehicles' weapons were announced
  GameInfo.GameClockMs = 1000;
  ItemDamage(trooper, 500, 3, shooter->Uid, 0, 0);
  ItemDamage(keeper, 500, 3, shooter->Uid, 0, 0);
  EXPECT_EQ(SentKinds(), (std::vector<uint16_t>{kMsgItemDamage, kMsgItemKill, kMsgItemDamage, kMsgItemKill}));
  // Delayed Control events: the trooper respawn after 3 s and the unit
  // respawn after the option's 5 s; none for the keeper.
  raised_.clear();
  GameInfo.GameClockMs = 4100;
  TimersTick();
  GameInfo.GameClockMs = 6200;
  TimersTick();
  std::vector<uint32_t> respawned;
  for (const Raised& r : raised_)
    if (r.type == kEventControl) respawned.push_back(r.uid);
  EXPECT_EQ(respawned, (std::vector<uint32_t>{trooper->Uid, trooper->Uid}));
}

TEST_F(ItemDamageTest, ThePlayersCopterCanBeKeptAliveOutsideNetworkGames) {
  Item* copter = Unit(kItemTypeCopter, 0);
  AsCopter(copter)->flightState = 1;
  AsCopter(copter)->isPlayerCopter = 1;
  InfiniteLifeOption = 1;
  ItemDamage(copter, 500, 0, 0, 0, 0);
  EXPECT_LE(copter->Health, 0);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemHit}));
}

TEST_F(ItemDamageTest, ADeadUnitLeavesTheSelectionAndTheLeaderComesBack) {
  Item* hero = Unit(kItemTypeTrooper, 0);
  GameInfo.HeroUid = hero->Uid;
  Item* picked = Unit(kItemTypeTrooper, 0);
  SelectionAdd(picked, 0);
  ItemDamage(picked, 500, 2, 0, 0, 0);
  int count = 0;
  const uint32_t* members = SelectionGet(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(members[0], hero->Uid);
  EXPECT_FALSE(picked->State & kStateSelected);
  SelectionClear();
}

TEST_F(ItemDamageTest, DamageStopsWhenTheItemIsGoneOrTheChainLoops) {
  // A script that removes what it hears is hit: no use of the freed record
  // after the hit, and no death for it.
  Item* doomed = Creature(0, 300, 300);
  ASSERT_NE(doomed, nullptr);
  onRaised_ = [](const Raised& r) {
    if (r.type == kEventItemHit) FreeItem(ItemFromUid(r.uid), 1);
  };
  ItemDamage(doomed, 5000, 2, 0, 0, 0);
  onRaised_ = nullptr;
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemHit}));
  EXPECT_EQ(WorldItemIndex.count, 0);

  // Balloons carrying each other: the burst of one bursts the other, whose
  // burst comes back to the first; each dies once.
  Item* a = Balloon(0, 400, 400);
  Item* b = Balloon(0, 420, 400);
  ASSERT_TRUE(a && b);
  BalloonAttachCargo(a, b);
  BalloonAttachCargo(b, a);
  raised_.clear();
  ItemDamage(a, a->Health, 3, 0, 0, 0);
  EXPECT_EQ(a->Health, 0);
  EXPECT_EQ(b->Health, 0);
  std::vector<uint32_t> destroyed;
  for (const Raised& r : raised_)
    if (r.type == kEventItemDestroyed) destroyed.push_back(r.uid);
  EXPECT_EQ(destroyed, (std::vector<uint32_t>{b->Uid, a->Uid}));

  // A kill message for an item already flagged gone does nothing.
  Item* gone = Creature(0, 500, 500);
  gone->State |= kStateGone;
  const int32_t health = gone->Health;
  raised_.clear();
  TriggerItemDestroyed(gone, 2, 0);
  ItemDamage(gone, 5, 2, 0, 0, 0);
  EXPECT_TRUE(raised_.empty());
  EXPECT_EQ(gone->Health, health);
}

TEST_F(ItemDamageTest, AKillFromTheNetworkRunsTheKindsDeath) {
  Item* trooper = Unit(kItemTypeTrooper, 1);
  Item* vehicle = Unit(kItemTypeVehicle, 1);
  TriggerItemDestroyed(trooper, 3, 1234);
  TriggerItemDestroyed(vehicle, 3, 1234);
  EXPECT_EQ(trooper->Health, 0);
  // Each kind's death began: the trooper's death action, the wreck.
  EXPECT_EQ(AsTrooper(trooper)->Command.Held, 1);
  EXPECT_EQ(AsVehicle(vehicle)->Control.Action, kVehicleDying);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemDestroyed, kEventItemDestroyed}));
}

using ItemHealTest = ItemKindTest;

TEST_F(ItemHealTest, HealingByKind) {
  Item* dead = Unit(kItemTypeTrooper, 0);
  dead->Health = 0;
  ItemHeal(dead, 50, nullptr);
  EXPECT_EQ(dead->Health, 0);
  EXPECT_TRUE(raised_.empty());

  Item* hurt = Unit(kItemTypeTrooper, 0);
  hurt->Health = 50;
  ItemHeal(hurt, 30, dead);
  EXPECT_EQ(hurt->Health, 80);
  ItemHeal(hurt, 500, nullptr);  // clamped to 100 percent, capped at full
  EXPECT_EQ(hurt->Health, 100);
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[0].type, kEventItemHealed);
  EXPECT_EQ(raised_[0].secondUid, dead->Uid);

  // A damaged object goes back to its undamaged look and full health.
  Item* wall = MakeObject("", 4, MakeObjId(26, 2, 0), PackPoint(40, 40), kItemMap, 0, 0);
  ASSERT_EQ(SetObjectFrame(wall, 26, 2, 3, 0), 1);
  wall->Health = 0;
  ItemHeal(wall, 0, nullptr);
  EXPECT_EQ(ObjectDamageVariant(wall), 0);
  EXPECT_EQ(wall->Parts.graphicSet->id, MakeObjId(26, 2, 0));
  EXPECT_EQ(wall->Health, 40);
  EXPECT_EQ(raised_.size(), 3u);
  // One without a damage frame at full health: nothing, no event.
  ItemHeal(wall, 100, nullptr);
  EXPECT_EQ(raised_.size(), 3u);
}

using ItemDeployTest = ItemKindTest;

TEST_F(ItemDeployTest, DeployAndUndeployByKind) {
  HostNetworkGame();
  Item* balloon = Balloon(0, 100, 100);
  ASSERT_NE(balloon, nullptr);
  const int32_t height = balloon->BoxBottom - balloon->BoxTop;
  SelectionAdd(balloon, 0);
  AsUnit(balloon)->Destination = PackPoint(500, 500);
  ItemUndeploy(balloon);
  EXPECT_TRUE(balloon->Flags & kItemUndeployed);
  EXPECT_FALSE(balloon->State & kStateSelected);
  EXPECT_EQ(AsUnit(balloon)->Destination, 0u);  // the kind's undeploy ran
  ASSERT_EQ(ArmyMessagesSent().size(), 1u);
  EXPECT_EQ(ReadLe16(&ArmyMessagesSent()[0][2]), kMsgItemUndeploy);

  // Back at its old position: an item off the map is placed, by its kind.
  balloon->Health = 3;
  AsBalloon(balloon)->swayTime = 9;
  ItemDeploy(balloon, PackPoint(100, 100), 1, 0, kGroundAltitude, 64);
  EXPECT_FALSE(balloon->Flags & kItemUndeployed);
  EXPECT_EQ(balloon->Health, balloon->FullHealth);
  EXPECT_EQ(balloon->Facing, 64);
  EXPECT_EQ(AsBalloon(balloon)->swayTime, 0u);
  EXPECT_EQ(ReadLe16(&ArmyMessagesSent().back()[2]), kMsgItemDeploy);
  // Again to the same point: nothing at all.
  const size_t sent = ArmyMessagesSent().size();
  ItemDeploy(balloon, PackPoint(100, 100), 0, 0, kGroundAltitude, 0);
  EXPECT_EQ(ArmyMessagesSent().size(), sent);
  EXPECT_EQ(balloon->Facing, 64);

  // Elsewhere: undeployed first, then placed there with its box.
  ItemDeploy(balloon, PackPoint(300, 120), 0, 0, kGroundAltitude, -1);
  EXPECT_EQ(balloon->X, 300);
  EXPECT_EQ(balloon->Y, 120);
  EXPECT_EQ(balloon->BoxBottom - balloon->BoxTop, height);
  EXPECT_EQ(GridQueryPoint(PackPoint(300, 120), &MapWorldGrid), balloon);

  // Another army's item moves only by its own machine's message.
  Item* remote = Creature(1, 50, 50);
  ASSERT_NE(remote, nullptr);
  ItemDeploy(remote, PackPoint(60, 60), 0, 0, kGroundAltitude, -1);
  EXPECT_EQ(remote->X, 50);
  ItemDeploy(remote, PackPoint(60, 60), 0, 1, kGroundAltitude, -1);
  EXPECT_EQ(remote->X, 60);
}

TEST_F(ItemDeployTest, GenericPlacementTakesTheAltitudeAndTheWeaponsHome) {
  // A pick-up whose picture is missing from the data is placed all the same.
  for (const bool picture : {true, false}) {
    SCOPED_TRACE(picture ? "with its picture" : "without a picture");
    const int x = picture ? 80 : 280;
    Item* weapon = Weapon(3, 1, 4, 40, 40);
    ASSERT_NE(weapon, nullptr);
    if (picture) GiveImage(weapon, Image(8, 8, 4, 4));
    ASSERT_EQ(ItemElementCount(weapon) != 0, picture);
    ItemUndeploy(weapon);
    ItemDeploy(weapon, PackPoint(x, 90), 0, 0, 25, -1);
    EXPECT_EQ(weapon->X, x);
    EXPECT_EQ(weapon->Y, 90);
    EXPECT_EQ(weapon->Tile, PosToTileIndex(PackPoint(x, 90)));
    EXPECT_EQ(weapon->Altitude, 25);
    EXPECT_EQ(AsWeapon(weapon)->spawnPoint, PackPoint(x, 90));
    // On the grid again at its new place.
    EXPECT_EQ(GridQueryPoint(PackPoint(x, 90), &MapWorldGrid), weapon);
  }
}

TEST_F(ItemDeployTest, ALoopingLinkChainIsUndeployedOnce) {
  HostNetworkGame();
  Item* base = MakeObject("", 0, MakeObjId(27, 1, 0), PackPoint(60, 60), kItemMap, 0, 0);
  Item* child = MakeObject("", 0, MakeObjId(27, 2, 0), PackPoint(70, 60), kItemMap, 0, 0);
  ObjectFieldsOf(base)->firstChild = child->Uid;
  ObjectFieldsOf(child)->firstChild = base->Uid;  // loops both ways
  ObjectFieldsOf(child)->nextSibling = child->Uid;
  ItemUndeploy(base);
  EXPECT_TRUE(child->Flags & kItemUndeployed);
  EXPECT_EQ(ArmyMessagesSent().size(), 2u);
}

using ItemSave = ItemKindTest;

// An object, a unit, a notice and a winchable, with a force on the unit: each kind's own
// section has its own tests with the kind, so this covers the section's
// framing, the headers and the forces.
// A truck: a vehicle with no weapons of its own.
constexpr int kTruck = 3;

std::vector<Item*> MakeOneOfEach() {
  std::vector<Item*> made;
  uint32_t uid = 1000;
  for (uint32_t type : {1u, 3u, 8u, 13u}) {
    const uint32_t at = PackPoint(40 + 20 * type, 300 - 10 * type);
    const int army = static_cast<int>(type % 4);
    Item* item = type == kItemTypeObject       ? MakeObject(nullptr, army, MakeObjId(20, 1, 0), at, kItemMap, 1, uid)
                 : type == kItemTypeNotice     ? MakeNoticeItem(at, 0, army, 0, 0, uid)
                 : type == kItemTypeWinchable ? ItemKindTest::Winchable(army, PointX(at), PointY(at), uid)
                                               : VehicleCreate(kTruck, nullptr, PointX(at), PointY(at), army, army, kItemMap,
                                                           1, uid, 0, kGroundAltitude);
    uid += 7;
    item->Health = 10 + static_cast<int>(type);
    item->Facing = static_cast<uint8_t>(type * 9);
    item->Timer = 1000 * type;
    item->VerticalSpeed = -1.5f * static_cast<float>(type);
    // Settled as a load leaves them: footprint stamped, heights applied.
    StampItemFootprint(item);
    ItemSetAltitude(item, item->Altitude);
    made.push_back(item);
  }
  auto* force = static_cast<ForceRecord*>(TrackedCalloc(1, sizeof(ForceRecord)));
  force->kind = 2;
  force->strength = 77;
  force->xRemainder = 0.25f;
  made[1]->Force = force;
  return made;
}

TEST_F(ItemSave, TheItemsSectionRoundTrips) {
  MakeOneOfEach();
  // Every item in the index, the vehicle's weapons too.
  std::vector<std::vector<uint8_t>> headers;
  for (int32_t k = 0; k < WorldItemIndex.count; ++k) {
    const auto* b = reinterpret_cast<const uint8_t*>(WorldItemIndex.entries[k].item);
    headers.emplace_back(b, b + kItemSavedSize);
  }
  SaveStream out;
  ASSERT_EQ(SaveItems(&out), 1);
  FreeAllItemsKeepIds();
  EXPECT_EQ(WorldItemIndex.count, 0);

  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadItems(&in), 1);
  EXPECT_EQ(SaveStreamRemaining(&in), 0u);
  ASSERT_EQ(WorldItemIndex.count, static_cast<int32_t>(headers.size()));
  for (size_t k = 0; k < headers.size(); ++k) {
    Item* item = WorldItemIndex.entries[k].item;
    SCOPED_TRACE(item->Type);
    const auto* now = reinterpret_cast<const uint8_t*>(item);
    for (size_t b = 0; b < kItemSavedSize; ++b) EXPECT_EQ(now[b], headers[k][b]) << "byte " << b;
    if (IsUnit(item)) {
      EXPECT_EQ(UnitSubtype(item), kTruck);
    }
  }
  const Item* vehicle = ItemFromUid(1007);
  ASSERT_NE(vehicle->Force, nullptr);
  EXPECT_EQ(vehicle->Force->strength, 77);
  EXPECT_EQ(vehicle->Force->xRemainder, 0.25f);
  // Saved again, the bytes are the same.
  SaveStream again;
  ASSERT_EQ(SaveItems(&again), 1);
  EXPECT_EQ(again.data, out.data);
}

TEST_F(ItemSave, ACreaturesWeaponsComeBackOnce) {
  Item* roach = Creature(4, 300, 300, 0, kInsectMutantRoach);
  ASSERT_NE(roach, nullptr);
  const uint32_t uid = roach->Uid;
  const int32_t count = WorldItemIndex.count;  // the creature and its bite (the test types have no weapon)
  ASSERT_EQ(count, 2);
  const uint32_t bite = AsUnit(roach)->SlotUids[1];
  EXPECT_EQ(WeaponTypeOf(ItemFromUid(bite)), 49);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SaveStream out;
    ASSERT_EQ(SaveItems(&out), 1);
    SaveStream in;
    SaveStreamOpenRead(&in, out.data.data(), out.data.size());
    ASSERT_EQ(LoadItems(&in), 1);
    EXPECT_EQ(WorldItemIndex.count, count);
    ASSERT_NE(ItemFromUid(uid), nullptr);
    EXPECT_EQ(AsUnit(ItemFromUid(uid))->SlotUids[1], bite);
    EXPECT_EQ(WeaponTypeOf(ItemFromUid(bite)), 49);
  }
}

TEST_F(ItemSave, ALoadLeavesTheCountersWhereTheSaveHadThem) {
  GameInfo.NextUidSerial[0] = 1400;
  for (int i = 0; i < 5; ++i) Unit(kItemTypeVehicle, 0);  // 1400..1404
  Unit(kItemTypeVehicle, 2, 10, 10, 2u << 21 | 3000);
  GameInfo.NextUidSerial[2] = 1000;  // a save whose counter is behind a serial in use
  SaveStream out;
  ASSERT_EQ(SaveItems(&out), 1);
  FreeAllItemsKeepIds();
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadItems(&in), 1);
  EXPECT_EQ(GameInfo.NextUidSerial[0], 1405);
  EXPECT_EQ(GameInfo.NextUidSerial[2], 3001);
}

TEST_F(ItemSave, ADoubleBlastResumesAsItWasSaved) {
  Item* blast = CreateExplosion(300, 300, 0, 133, 0, 0, 0, -1, 0, 0);
  ASSERT_NE(blast, nullptr);
  ASSERT_EQ(WorldItemIndex.count, 2);  // with its under-layer
  const uint32_t uid = blast->Uid;
  const int16_t y = blast->Y;
  SaveStream first;
  ASSERT_EQ(SaveItems(&first), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SaveStream in;
    SaveStreamOpenRead(&in, first.data.data(), first.data.size());
    ASSERT_EQ(LoadItems(&in), 1);
    EXPECT_EQ(WorldItemIndex.count, 2) << "no second under-layer";
    ASSERT_NE(ItemFromUid(uid), nullptr);
    EXPECT_EQ(ItemFromUid(uid)->Y, y);
    SaveStream again;
    ASSERT_EQ(SaveItems(&again), 1);
    EXPECT_EQ(again.data, first.data);
  }
}

TEST_F(ItemSave, NoItemsAreTwoTags) {
  SaveStream out;
  ASSERT_EQ(SaveItems(&out), 1);
  EXPECT_EQ(out.data, (std::vector<uint8_t>{0x07, 0x00, 0x66, 0x06, 0x01, 0x00, 0x66, 0x06}));
}

// A section of two items (an object, then a trooper with no force), as
// bytes, for corrupting.
std::vector<uint8_t> TwoItemSection() {
  MakeObject(nullptr, 0, MakeObjId(20, 1, 0), PackPoint(60, 60), kItemMap, 1, 1500);
  ItemKindTest::Trooper(1, 70, 70, 1u << 21 | 1200);
  SaveStream out;
  SaveItems(&out);
  FreeAllItemsKeepIds();
  return out.data;
}

// Only a wrong section tag or a record of a kind that has no loader fails
// the section, leaving nothing behind; a record its kind refuses is left
// out, and any word other than a record tag ends the section there.
TEST_F(ItemSave, ABadRecordCostsItselfAndABadSectionEverything) {
  const std::vector<uint8_t> good = TwoItemSection();
  // Layout: tag, then per record: tag, 152 header bytes, the kind's
  // section (the object's 64 bytes, the trooper's blocks), (trooper) the
  // force flag byte; then the end tag.
  const size_t first = 4, second = first + 4 + kItemSavedSize + kObjectSectionSize;
  const size_t secondHeader = second + 4;
  ASSERT_GT(good.size(), second + 4 + kItemSavedSize + 1 + 4);
  struct Case {
    const char* what;
    size_t offset;  // SIZE_MAX: cut instead
    std::vector<uint8_t> bytes;
    size_t cutTo;
    int result, items;
  };
  const size_t kCut = SIZE_MAX;
  auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  const Case cases[] = {
      {"wrong section tag", 0, le32(0x06660008), 0, 0, 0},
      {"type without a loader", secondHeader, le32(12), 0, 0, 0},
      {"type 0", secondHeader, le32(0), 0, 0, 0},
      {"type beyond the kinds", secondHeader, le32(15), 0, 0, 0},
      {"another word for the second record tag", second, le32(0x12345678), 0, 1, 1},
      {"another word for the end tag", good.size() - 4, le32(0), 0, 1, 2},
      {"a kind that refuses the bytes (a trooper's read as a weapon's)", secondHeader, le32(kItemTypeWeapon), 0, 1, 1},
      {"uid below 1000", secondHeader + 4, le32(999), 0, 1, 1},
      {"uid with army bits 5", secondHeader + 4, le32(5u << 21 | 1000), 0, 1, 1},
      {"uid given twice", secondHeader + 4, le32(1500), 0, 1, 1},
      {"army beyond 4", secondHeader + 20, {9}, 0, 1, 1},
      {"vertical speed not a number", secondHeader + 88, le32(0x7FC00000), 0, 1, 1},
      {"a remainder beyond 16 bits", secondHeader + 96, le32(0x4F000000), 0, 1, 1},
      {"box offset beyond 16 bits", secondHeader + 36, le32(0x7FFFFFF0), 0, 1, 1},
      {"box narrower than nothing", secondHeader + 52, le32(0x80000000), 0, 1, 1},
      {"box past the 16-bit edge", secondHeader + 52, le32(0x8000), 0, 1, 1},
      {"bad force flag", good.size() - 5, {2}, 0, 1, 1},
      {"cut in a header", kCut, {}, second + 50, 1, 1},
      {"cut before the end tag", kCut, {}, good.size() - 4, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.offset == kCut) bytes.resize(c.cutTo);
    else std::memcpy(bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
    const int32_t counters[2] = {GameInfo.NextUidSerial[0], GameInfo.NextUidSerial[1]};
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    EXPECT_EQ(LoadItems(&in), c.result);
    ASSERT_EQ(WorldItemIndex.count, c.items);
    if (c.items > 0) {
      EXPECT_EQ(ItemFromUid(1500)->Type, kItemTypeObject);
    }
    if (c.items > 1) {
      EXPECT_TRUE(IsTrooper(ItemFromUid(1u << 21 | 1200)));
    }
    if (c.result == 0) {
      EXPECT_EQ(GameInfo.NextUidSerial[1], counters[1]);
    }
    // What stays saves and loads to itself.
    SaveStream once, twice;
    ASSERT_EQ(SaveItems(&once), 1);
    SaveStreamOpenRead(&in, once.data.data(), once.data.size());
    ASSERT_EQ(LoadItems(&in), 1);
    ASSERT_EQ(SaveItems(&twice), 1);
    EXPECT_EQ(twice.data, once.data);
    FreeAllItemsKeepIds();
  }
}

TEST_F(ItemSave, SeedSectionsReachTheReader) {
  for (const auto& [name, bytes] : testkit::ItemFuzzSeeds("itemsection")) {
    SCOPED_TRACE(name);
    SaveStream in;
    SaveStreamOpenRead(&in, bytes.data(), bytes.size());
    const bool good = name.rfind("bad-", 0) != 0;
    ASSERT_EQ(LoadItems(&in), good ? 1 : 0);
    if (!good) continue;
    // What loaded saves, loads and saves again to the same bytes.
    SaveStream first, second;
    ASSERT_EQ(SaveItems(&first), 1);
    SaveStreamOpenRead(&in, first.data.data(), first.data.size());
    ASSERT_EQ(LoadItems(&in), 1);
    ASSERT_EQ(SaveItems(&second), 1);
    EXPECT_EQ(second.data, first.data);
  }
  EXPECT_EQ(WorldItemIndex.count, 0);  // the last seed is refused
}

TEST_F(ItemSave, NameRecords) {
  Item* named = Trooper(0, 10, 10, 0, 0, "Sarge");
  Item* plain = Unit(kItemTypeTrooper, 0);
  SaveStream out;
  ASSERT_EQ(SaveItemName(&out, named), 1);
  ASSERT_EQ(SaveItemName(&out, plain), 1);
  const std::vector<uint8_t> expected = {0x69, 0x06, 0x66, 0x06, 6, 0, 0, 0, 's', 'a', 'r', 'g', 'e', 0,
                                         0x70, 0x06, 0x66, 0x06};
  EXPECT_EQ(out.data, expected);
  Item* other = Unit(kItemTypeTrooper, 0);
  SaveStream in;
  SaveStreamOpenRead(&in, out.data.data(), out.data.size());
  ASSERT_EQ(LoadItemName(&in, other), 1);
  EXPECT_STREQ(NameTableAt(other->NameIndex)->name, "sarge_1");
  ASSERT_EQ(LoadItemName(&in, other), 1);
  EXPECT_EQ(other->NameIndex, -1);

  // Longer than the reader's buffer, or unterminated: refused or cut.
  std::vector<uint8_t> bad = {0x69, 0x06, 0x66, 0x06, 0x01, 0x01, 0, 0};
  bad.resize(bad.size() + 257, 'x');
  SaveStreamOpenRead(&in, bad.data(), bad.size());
  EXPECT_EQ(LoadItemName(&in, other), 0);
  std::vector<uint8_t> open = {0x69, 0x06, 0x66, 0x06, 3, 0, 0, 0, 'a', 'b', 'c'};
  SaveStreamOpenRead(&in, open.data(), open.size());
  ASSERT_EQ(LoadItemName(&in, other), 1);
  EXPECT_STREQ(NameTableAt(other->NameIndex)->name, "ab");
}

using ItemReset = ItemKindTest;

TEST_F(ItemReset, AMissionPartStartClearsTransientState) {
  Item* copter = Copter(0, 200, 200);
  Item* deadCopter = Copter(0, 300, 200);
  Item* weapon = Weapon(3, 1, 0, 400, 200);
  Item* creature = Creature(0, 500, 200);
  Item* offMap = Creature(0, 600, 200);
  Item* balloon = Balloon(0, 700, 200);
  ASSERT_TRUE(copter && deadCopter && weapon && creature && offMap && balloon);
  deadCopter->Health = 0;
  offMap->Flags |= kItemUndeployed;
  auto* force = static_cast<ForceRecord*>(TrackedCalloc(1, sizeof(ForceRecord)));
  force->kind = 1;
  force->stepX = 4;
  FreeItemForce(copter);
  copter->Force = force;
  AsCopter(copter)->burnTime = AsCopter(deadCopter)->burnTime = 9;
  AsWeapon(weapon)->lastFireTime = 5000;
  AsCreature(creature)->feedCooldown = AsCreature(offMap)->feedCooldown = 8;
  AsBalloon(balloon)->swayTime = 7;
  for (Item* i : {copter, weapon}) {
    i->Timer = 5;
    i->RevealEnd = 6;
    i->QueryStamp = 7;
  }
  ResetItemsForLoad();
  EXPECT_EQ(copter->Timer + copter->RevealEnd + copter->QueryStamp, 0u);
  EXPECT_EQ(weapon->Timer, 0u);
  EXPECT_EQ(force->kind, 0);
  EXPECT_EQ(force->stepX, 0);
  EXPECT_EQ(AsWeapon(weapon)->lastFireTime, 0u);
  // Living items on the map reset by kind; a dead copter's wreck burns on
  // and a creature off the map keeps its state.
  EXPECT_EQ(AsCopter(copter)->burnTime, 0u);
  EXPECT_EQ(AsCopter(deadCopter)->burnTime, 9u);
  EXPECT_EQ(AsCreature(creature)->feedCooldown, 0u);
  EXPECT_EQ(AsCreature(offMap)->feedCooldown, 8u);
  EXPECT_EQ(AsBalloon(balloon)->swayTime, 0u);
}

TEST_F(ItemReset, ClassMasks) {
  SetArmyColor(1, 2);  // army 1 plays blue
  Item* hero = Trooper(1, 100, 100, 0, 25);
  ASSERT_NE(hero, nullptr);
  TrooperMakeHero(hero);
  AsUnit(hero)->AiControlled = 0;
  Item* npc = Trooper(0, 150, 100);
  AsUnit(npc)->AiControlled = 1;
  Item* boat = Unit(kItemTypeVehicle, 3);
  AsVehicle(boat)->VehicleType = 4;
  Item* tank = Unit(kItemTypeVehicle, 3);
  AsVehicle(tank)->VehicleType = 1;
  for (Item* v : {boat, tank}) AsUnit(v)->AiControlled = 0;
  Item* mosquito = Creature(4, 300, 300, 0, 4);
  ASSERT_NE(mosquito, nullptr);
  mosquito->OffGround = 1;
  AsUnit(mosquito)->AiControlled = 0;
  Item* weapon = Weapon(3, 1, 4);
  Item* puck = Puck(4, 400, 400);
  ASSERT_NE(puck, nullptr);
  AsUnit(puck)->AiControlled = 0;
  struct Case {
    Item* item;
    uint32_t mask;
  };
  const Case cases[] = {
      {hero, 0x80000000u | 0x20000 | 0xE},
      {npc, 0x80000000u | 0x4000 | 0xC | 0x2000},
      {boat, 0x80000000u | 0x10000 | 0x24 | 0x100000 | 0x800},
      {tank, 0x80000000u | 0x10000 | 0x24 | 0x1000 | 0x10},
      {mosquito, 0x80000000u | 0x4 | 0x200000 | 0x400000 | 0x10000000},
      {weapon, 0x80000000u | 0x2000000 | 0x1000000},
      {puck, 0x80000000u | 0x4 | 0x800000},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemClassMask(c.item), c.mask) << c.item->Type;
}

TEST_F(ItemReset, FreeingEverythingLeavesACleanGrid) {
  GameInfo.NextUidSerial[0] = 4000;
  Unit(kItemTypeTrooper, 0, 100, 100);
  Unit(kItemTypeTrooper, 0, 100, 100);
  FreeAllItemsKeepIds();
  EXPECT_EQ(GameInfo.NextUidSerial[0], 4002);
  // The cells no longer reach the freed links: a new item links and is
  // found alone.
  Item* fresh = Unit(kItemTypeTrooper, 0, 100, 100);
  Item* found[kMaxQueryArray];
  ASSERT_EQ(QueryToArray(GridQueryRectAll(Rect{100, 100, 110, 110}, &MapWorldGrid), found), 1);
  EXPECT_EQ(found[0], fresh);
  FreeAllItems();
  EXPECT_EQ(GameInfo.NextUidSerial[0], 1000);
  EXPECT_EQ(WorldItemIndex.entries, nullptr);
}

TEST_F(ItemReset, AWinchableFreedWithEverythingLeavesItsNeighboursLinksAlone) {
  // A lower uid in the log's cell is freed first; the log must not unlink
  // itself through the freed link records after it.
  ASSERT_NE(Unit(kItemTypeTrooper, 0, 100, 100), nullptr);
  Item* log = Winchable(4, 110, 100);
  ASSERT_NE(log, nullptr);
  ASSERT_NE(log->GridLinks, nullptr);
  FreeAllItemsKeepIds();
  EXPECT_EQ(WorldItemIndex.count, 0);
  Item* fresh = Winchable(4, 100, 100);
  Item* found[kMaxQueryArray];
  ASSERT_EQ(QueryToArray(GridQueryRectAll(Rect{100, 100, 110, 110}, &MapWorldGrid), found), 1);
  EXPECT_EQ(found[0], fresh);
  // Freed on its own it leaves the cells.
  ASSERT_EQ(FreeItem(fresh, 1), 1);
  EXPECT_EQ(GridQueryRectAll(Rect{100, 100, 110, 110}, &MapWorldGrid), nullptr);
}

}  // namespace
