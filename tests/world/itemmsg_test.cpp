#include <cstring>
#include <string>
#include <vector>

#include "testkit/armycapture.h"
#include "itemkind_fixture.h"
#include "shell/endian.h"
#include "testkit/items.h"
#include "units/copter.h"
#include "units/trooper.h"
#include "world/path.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Golden = testkit::ArmyMsgFixture;

class ItemMessages : public ItemKindTest {
 protected:
  void SetUp() override {
    ItemKindTest::SetUp();
    HostNetworkGame();
  }

  Bytes LastSent() const { return ArmyMessagesSent().empty() ? Bytes{} : ArmyMessagesSent().back(); }

  static int Receive(const Bytes& m) { return itemMessageReceive(m.data(), m.size(), 1); }

  // A create message from army 1's machine, for the refusal table.
  static Golden TrooperCreate(uint32_t uid) {
    Golden g(108);
    g.head(kMsgItemCreate, uid).u16(72, kItemTypeTrooper).u16(74, 300).u16(76, 310).u32(80, kItemMap);
    g.u16(84, 3).u8(101, 2).u32(104, 5);
    return g;
  }
};

TEST_F(ItemMessages, EveryKindIsWrittenToItsLayout) {
  Item* vehicle = Unit(kItemTypeVehicle, 0, 0x123, 0x234);
  AsVehicle(vehicle)->VehicleType = 8;
  AsUnit(vehicle)->SlotUids[0] = 0x1111;
  AsUnit(vehicle)->SlotUids[1] = 0x2222;
  AsUnit(vehicle)->SlotUids[2] = 0x3333;
  vehicle->Facing = 0x40;
  vehicle->Altitude = -5;
  vehicle->VerticalSpeed = -12.75f;
  vehicle->Flags = 0x800001;
  const uint32_t u = vehicle->Uid;
  Item* trooper = Trooper(0, 7, 9, 0, 25, "Ace");
  ASSERT_NE(trooper, nullptr);
  TrooperMakeHero(trooper);
  AsUnit(trooper)->StatsGrade = 3;
  AsUnit(trooper)->Group = 11;
  Item* weapon = Weapon(86, 6, 0, 1, 2);  // a kind that is counted
  ASSERT_NE(weapon, nullptr);

  struct Case {
    const char* what;
    void (*send)(Item*);
    Item* item;
    Bytes expected;
  };
  const Case cases[] = {
      {"gone", [](Item* i) { itemGoneMessageSend(i); }, weapon, Golden(8).head(14, weapon->Uid).b},
      {"deploy", [](Item* i) { itemDeployMessageSend(i, 1); }, vehicle,
       Golden(24).head(15, u).u16(8, 0x123).u16(10, 0x234).u8(12, 0x40).u16(14, 0xFFFB).u8(16, 1).u16(20, 0xFFF4).b},
      {"deploy of a weapon carries its count", [](Item* i) { itemDeployMessageSend(i, 0); }, weapon,
       Golden(24).head(15, weapon->Uid).u16(8, 1).u16(10, 2).u16(18, 6).b},
      {"undeploy", [](Item* i) { itemUnDeployMessageSend(i); }, vehicle, Golden(8).head(16, u).b},
      {"damage", [](Item* i) { itemDamageMessageSend(i, 0x400400, 300, 3, PackPoint(-2, 70), 0); }, vehicle,
       Golden(20).head(17, u).u32(8, 0x400400).u16(12, 0xFFFE).u16(14, 70).u16(16, 300).u8(18, 3).b},
      {"kill", [](Item* i) { itemKillMessageSend(i, 0x400400, 6); }, vehicle,
       Golden(16).head(35, u).u32(8, 0x400400).u8(12, 6).b},
      {"create: vehicle", [](Item* i) { itemCreateMessageSend(i); }, vehicle,
       Golden(108).head(18, u).u16(72, 3).u16(74, 0x123).u16(76, 0x234).u16(78, 0xFFFB).u32(80, 0x800001)
           .u16(84, 8).u32(88, 0x1111).u32(92, 0x2222).u32(96, 0x3333).b},
      {"create: trooper", [](Item* i) { itemCreateMessageSend(i); }, trooper,
       Golden(108).head(18, trooper->Uid).u8(8, 'a').u8(9, 'c').u8(10, 'e').u16(72, 2).u16(74, 7).u16(76, 9)
           .u32(80, trooper->Flags).u16(84, 25).u8(101, 3).u32(104, 11).b},
      {"create: weapon", [](Item* i) { itemCreateMessageSend(i); }, weapon,
       Golden(108).head(18, weapon->Uid).u16(72, 5).u16(74, 1).u16(76, 2).u32(80, weapon->Flags).u16(84, 86)
           .u32(88, 6).b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArmyMessagesSent().clear();
    c.send(c.item);
    EXPECT_EQ(LastSent(), c.expected);
  }
  // The event message, and nothing at all outside a network game.
  ArmyMessagesSent().clear();
  EventMessageNetSend(7, 12, 0x1234, -5, 3, 0x4567, 9, 1);
  EXPECT_EQ(LastSent(), Golden(40).head(32, 0).u8(8, 7).u32(12, 12).u32(16, 0x1234).u32(20, uint32_t(-5))
                            .u32(24, 3).u32(28, 0x4567).u32(32, 9).u32(36, 1).b);
  GameInfo.NetworkMode = 0;
  ArmyMessagesSent().clear();
  itemCreateMessageSend(vehicle);
  itemKillMessageSend(vehicle, 0, 0);
  EXPECT_TRUE(ArmyMessagesSent().empty());
  // Gone is told only for kinds 1 to 5, create only for 1 to 5 and 9.
  GameInfo.NetworkMode = 1;
  Item* shot = Blast(0);
  itemGoneMessageSend(shot);
  itemCreateMessageSend(shot);
  EXPECT_TRUE(ArmyMessagesSent().empty());
}

TEST_F(ItemMessages, ReceiversApplyEachKind) {
  // This machine's trooper, as the other machines tell of it.
  Item* trooper = Trooper(0, 100, 100);
  ASSERT_NE(trooper, nullptr);
  trooper->Facing = 9;
  const int32_t full = trooper->Health;
  // Deploy to where it is: nothing, not even the facing.
  EXPECT_EQ(Receive(Golden(24).head(15, trooper->Uid).u16(8, 100).u16(10, 100).u8(12, 77).b), 1);
  EXPECT_EQ(trooper->Facing, 9);
  // Elsewhere: placed, facing and vertical speed from the message.
  Receive(Golden(24).head(15, trooper->Uid).u16(8, 150).u16(10, 160).u8(12, 77).u16(14, 0).u16(20, 0xFFF6).b);
  EXPECT_EQ(trooper->X, 150);
  EXPECT_EQ(trooper->Y, 160);
  EXPECT_EQ(trooper->Facing, 77);
  EXPECT_EQ(trooper->VerticalSpeed, -10.0f);
  // Damage from a point west of it reaches the kind with that direction;
  // the attacker is unknown here and counts as army 4.
  Receive(Golden(20).head(17, trooper->Uid).u32(8, 0x7777).u16(12, 100).u16(14, 160).u16(16, 30).u8(18, 2).b);
  EXPECT_LT(trooper->Health, full);
  EXPECT_EQ(AsUnit(trooper)->HitDirection, DirectionBetween(PackPoint(100, 160), PackPoint(150, 160)));
  // A kill runs the kind's death; an undeploy then leaves the dead unit.
  Receive(Golden(16).head(35, trooper->Uid).u32(8, 0x7777).u8(12, 3).b);
  EXPECT_EQ(trooper->Health, 0);
  EXPECT_EQ(AsTrooper(trooper)->Command.Held, 1);
  Receive(Golden(8).head(16, trooper->Uid).b);
  EXPECT_FALSE(trooper->Flags & kItemUndeployed);
  // Gone: flagged now, freed after the frame.
  Receive(Golden(8).head(14, trooper->Uid).b);
  EXPECT_TRUE(trooper->State & kStateGone);
  RemoveGoneItems();
  EXPECT_EQ(WorldItemIndex.count, 0);
  // Unknown uids and other kinds are left alone.
  EXPECT_EQ(Receive(Golden(8).head(16, 0x5555).b), 1);
  EXPECT_EQ(Receive(Golden(12).head(40, 0x5555).b), 0);
}

TEST_F(ItemMessages, DamageBeyondSixteenBitsGoesAsTheMostAndANegativeAmountIsRefused) {
  Item* sturdy = Trooper(0, 100, 100);
  Item* other = Trooper(0, 200, 100);
  ASSERT_TRUE(sturdy && other);
  sturdy->FullHealth = sturdy->Health = 30000;
  other->Health = 10;
  ArmyMessagesSent().clear();
  itemDamageMessageSend(sturdy, 0, 40000, 2, PackPoint(100, 100), 0);
  const Bytes sent = LastSent();
  ASSERT_EQ(sent.size(), 20u);
  EXPECT_EQ(ReadLe16(&sent[16]), 32767);
  // Received, it still kills what a 40000 hit would.
  Receive(sent);
  EXPECT_LE(sturdy->Health, 0);
  // What the old sender wrote for 40000 would have healed.
  Receive(Golden(20).head(17, other->Uid).u16(12, 200).u16(14, 100).u16(16, 40000).u8(18, 2).b);
  EXPECT_EQ(other->Health, 10);
}

TEST_F(ItemMessages, CreateMessagesMakeEachKindOnce) {
  const uint32_t blue = 2u << 21;
  struct Case {
    const char* what;
    Bytes message;
    uint32_t type;
  };
  const Case cases[] = {
      {"hero trooper", TrooperCreate(blue | 1000).u16(74, 50).u16(76, 60).u16(84, 25).b, kItemTypeTrooper},
      {"vehicle", Golden(108).head(18, blue | 1001).u16(72, 3).u16(74, 50).u16(76, 60).u16(84, 8)
                      .u32(88, 0x99).u32(96, 0x77).b, kItemTypeVehicle},
      {"copter", Golden(108).head(18, blue | 1002).u16(72, 4).u16(74, 50).u16(76, 60).u16(84, 3).b,
       kItemTypeCopter},
      {"creature", Golden(108).head(18, blue | 1003).u16(72, 9).u16(74, 50).u16(76, 60).u16(84, 7).b,
       kItemTypeCreature},
      {"weapon", Golden(108).head(18, blue | 1004).u16(72, 5).u16(74, 50).u16(76, 60).u16(84, 86).u32(88, 4).b,
       kItemTypeWeapon},
      {"object", Golden(108).head(18, blue | 1005).u16(72, 1).u16(74, 50).u16(76, 60).u32(88, MakeObjId(43, 3, 5)).b,
       kItemTypeObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Receive(c.message), 1);
    const uint32_t uid = ReadLe32(&c.message[4]);
    Item* item = ItemFromUid(uid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Type, c.type);
    EXPECT_EQ(item->Army, 2);
    EXPECT_EQ(item->X, 50);
    EXPECT_EQ(item->Y, 60);
    EXPECT_EQ(LastCreatedItem, uid);
    // The same message again makes nothing more.
    const int32_t count = WorldItemIndex.count;
    Receive(c.message);
    EXPECT_EQ(WorldItemIndex.count, count);
  }
  Item* hero = ItemFromUid(blue | 1000);
  EXPECT_TRUE(TrooperIsHero(hero));
  EXPECT_EQ(TrooperTypeOf(hero), 25);
  EXPECT_EQ(AsUnit(ItemFromUid(blue | 1001))->SlotUids[2], 0x77u);
  EXPECT_EQ(UnitSubtype(ItemFromUid(blue | 1002)), 3);
  EXPECT_EQ(UnitSubtype(ItemFromUid(blue | 1003)), 7);
  EXPECT_EQ(WeaponTypeOf(ItemFromUid(blue | 1004)), 86);
  EXPECT_EQ(WeaponCount(ItemFromUid(blue | 1004)), 4);
  EXPECT_EQ(ObjectIdOf(ItemFromUid(blue | 1005)), MakeObjId(43, 3, 5));
}

TEST_F(ItemMessages, AWeaponMadeHereIsToldToTheOthers) {
  Item* made = WeaponCreate(nullptr, 0, TemplateIndexOfId(MakeObjId(45, 86, 0)), PackPoint(40, 50), kItemMap, 7, 0);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(SentKinds(), (std::vector<uint16_t>{kMsgItemCreate}));
  Bytes told = LastSent();
  // The other machine makes the same weapon from it.
  FreeItem(made, 1);
  ArmyMessagesSent().clear();
  ASSERT_EQ(Receive(told), 1);
  Item* copy = ItemFromUid(ReadLe32(&told[4]));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(WeaponTypeOf(copy), 86);
  EXPECT_EQ(WeaponCount(copy), 7);
  EXPECT_EQ(PackPoint(copy->X, copy->Y), PackPoint(40, 50));
  // Made for another machine's army, or forced (loaded, received): not told.
  WeaponCreate(nullptr, 1, TemplateIndexOfId(MakeObjId(45, 86, 0)), PackPoint(60, 50), kItemMap, 7, 1);
  WeaponCreate(nullptr, 0, TemplateIndexOfId(MakeObjId(45, 86, 0)), PackPoint(80, 50), kItemMap, 7, 1);
  EXPECT_TRUE(ArmyMessagesSent().empty());
}

TEST_F(ItemMessages, AnEnemyMineIsConcealed) {
  SetConcealment(1);
  const uint32_t uid = 1u << 21 | 1000;
  Receive(Golden(108).head(18, uid).u16(72, 1).u16(74, 200).u16(76, 200).u32(88, MakeObjId(29, 11, 0)).b);
  Item* mine = ItemFromUid(uid);
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->Flags & kItemInvisible);
  // An allied army's mine stays in sight.
  GameInfo.Alliance[0][2] = GameInfo.Alliance[2][0] = 1;
  Receive(Golden(108).head(18, 2u << 21 | 1000).u16(72, 1).u16(74, 210).u16(76, 200).u32(88, MakeObjId(29, 11, 0)).b);
  EXPECT_FALSE(ItemFromUid(2u << 21 | 1000)->Flags & kItemInvisible);
}

TEST_F(ItemMessages, AHostilePeersMessagesChangeNothing) {
  Item* mine = Trooper(1, 100, 100, 1u << 21 | 1000);
  ASSERT_NE(mine, nullptr);
  const uint32_t u = mine->Uid;
  const Bytes header(reinterpret_cast<const uint8_t*>(mine), reinterpret_cast<const uint8_t*>(mine) + kItemSavedSize);
  struct Case {
    const char* what;
    Bytes message;
    size_t size;  // 0: the message's own size
  };
  Bytes unterminated = TrooperCreate(1u << 21 | 1500).b;
  std::memset(unterminated.data() + 8, 'z', 64);
  const Case cases[] = {
      {"shorter than its length says", Golden(20).head(17, u).u16(16, 50).b, 19},
      {"length not the kind's size", Golden(24).head(17, u).u16(16, 50).b, 0},
      {"deploy with a length too small", Golden(16).head(15, u).u16(8, 300).b, 0},
      {"damage of an unknown kind", Golden(20).head(17, u).u16(16, 50).u8(18, 7).b, 0},
      {"kill of an unknown kind", Golden(16).head(35, u).u8(12, 200).b, 0},
      {"deploy off the map", Golden(24).head(15, u).u16(8, 5000).u16(10, 5).b, 0},
      {"create: uid below 1000", TrooperCreate(999).b, 0},
      {"create: army bits 5", TrooperCreate(5u << 21 | 1000).b, 0},
      {"create: bits above the armies", TrooperCreate(0x01000000u | 1000).b, 0},
      {"create: uid in use", TrooperCreate(u).b, 0},
      {"create: trooper type 26", TrooperCreate(1u << 21 | 1500).u16(84, 26).b, 0},
      {"create: negative trooper type", TrooperCreate(1u << 21 | 1500).u16(84, 0xFFFF).b, 0},
      {"create: grade 4", TrooperCreate(1u << 21 | 1500).u8(101, 4).b, 0},
      {"create: group 13", TrooperCreate(1u << 21 | 1500).u32(104, 13).b, 0},
      {"create: vehicle type 17", TrooperCreate(1u << 21 | 1500).u16(72, 3).u16(84, 17).b, 0},
      {"create: copter type 4", TrooperCreate(1u << 21 | 1500).u16(72, 4).u16(84, 4).b, 0},
      {"create: creature type 8", TrooperCreate(1u << 21 | 1500).u16(72, 9).u16(84, 8).b, 0},
      {"create: weapon type 117", TrooperCreate(1u << 21 | 1500).u16(72, 5).u16(84, 117).b, 0},
      {"create: object id beyond its bits", TrooperCreate(1u << 21 | 1500).u16(72, 1).u32(88, 1u << 26).b, 0},
      {"create: a kind that is never sent", TrooperCreate(1u << 21 | 1500).u16(72, 6).b, 0},
      {"create: off the map", TrooperCreate(1u << 21 | 1500).u16(74, 0x8000).b, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raised_.clear();
    itemMessageReceive(c.message.data(), c.size ? c.size : c.message.size(), 1);
    EXPECT_EQ(WorldItemIndex.count, 1);
    EXPECT_EQ(std::memcmp(mine, header.data(), kItemSavedSize), 0);
    EXPECT_TRUE(raised_.empty());
  }
  // An unterminated name is cut at the buffer's end, not read past it.
  EXPECT_EQ(Receive(unterminated), 1);
  Item* named = ItemFromUid(1u << 21 | 1500);
  ASSERT_NE(named, nullptr);
  const std::string name = NameTableAt(named->NameIndex)->name;
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 63u);
  EXPECT_EQ(name, std::string(name.size(), 'z'));
  // Grade 0 is what scenario armies are made with: their peers take them.
  EXPECT_EQ(Receive(TrooperCreate(1u << 21 | 1600).u8(101, 0).b), 1);
  ASSERT_NE(ItemFromUid(1u << 21 | 1600), nullptr);
  EXPECT_EQ(AsUnit(ItemFromUid(1u << 21 | 1600))->StatsGrade, 0);

  // The dispatcher hands the host's event to the bus, which refuses types
  // past 15.
  HostNetworkGame();
  raised_.clear();
  Bytes event = Golden(40).head(32, 0).u8(8, 16).u32(12, uint32_t(-1)).b;
  ReceiveArmyMsg(event.data(), event.size(), 0, 0);
  event[8] = kEventItemHit;
  ReceiveArmyMsg(event.data(), event.size(), 0, 0);
  EXPECT_EQ(RaisedTypes(), (std::vector<int32_t>{kEventItemHit}));
}

// Two machines in one process: the globals of a world are swapped in and
// out, and the messages one sends are handed to the other.
class TwoWorlds : public ItemKindTest {
 protected:
  struct Side {
    WorldItemIndexRecord index{};
    WorldGrid grid{};
    GameInfoRecord info{};
    int localArmy = 0;
    int host = 0;
  };

  void SetUp() override {
    ItemKindTest::SetUp();
    HostNetworkGame();
    sides_[1].info = GameInfo;
    sides_[1].info.NextUidSerial[1] = 1000;
    sides_[1].localArmy = 1;
    WorldGridInit(&sides_[1].grid, kPixels, kPixels);
    current_ = 0;
  }

  void TearDown() override {
    // The kinds' record lists are one for the process: machine 1 frees
    // only what its index holds.
    Use(1);
    while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
    ItemIndexReset();
    Use(0);
    WorldGridFree(&sides_[1].grid);
    ItemKindTest::TearDown();
  }

  void Use(int side) {
    if (side == current_) return;
    Side& out = sides_[current_];
    out.index = WorldItemIndex;
    out.grid = MapWorldGrid;
    out.info = GameInfo;
    out.localArmy = LocalArmy;
    out.host = gpComm->isHost;
    const Side& in = sides_[side];
    WorldItemIndex = in.index;
    MapWorldGrid = in.grid;
    GameInfo = in.info;
    LocalArmy = in.localArmy;
    gpComm->isHost = in.host;
    current_ = side;
  }

  // Hands what this side sent to the other, which takes it in and ends its
  // frame; that side stays current.
  void Pass() {
    std::vector<Bytes> sent = ArmyMessagesSent();
    ArmyMessagesSent().clear();
    Use(1 - current_);
    for (const Bytes& m : sent) ReceiveArmyMsg(m.data(), m.size(), 1 - current_, 0);
    RemoveGoneItems();
  }

  struct Seen {
    uint32_t uid, type;
    int x, y, health, army;
    bool onMap;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> Snapshot() const {
    std::vector<Seen> all;
    for (int32_t i = 0; i < WorldItemIndex.count; ++i) {
      const Item* it = WorldItemIndex.entries[i].item;
      // Dead is dead: the killer's hook and the kill message may leave
      // different amounts below zero.
      all.push_back({it->Uid, it->Type, it->X, it->Y, it->Health > 0 ? it->Health : 0, it->Army,
                     !(it->Flags & kItemUndeployed)});
    }
    return all;
  }

  Side sides_[2];
  int current_ = 0;
};

TEST_F(TwoWorlds, MessagesKeepBothWorldsInStep) {
  // Machine 0 makes a trooper and a crate, machine 1 a trooper of its own.
  // Machine 0's trooper is of grade 2 and group 3.
  Item* trooper = CreateTrooper(nullptr, 100, 100, GetArmyColor(0), 0, kItemMap, 0, 0, 0, -1, 0, 2, 3, kGroundAltitude);
  ASSERT_NE(trooper, nullptr);
  AsUnit(trooper)->AiControlled = 1;
  Item* crate = MakeObject("", 0, MakeObjId(43, 3, 0), PackPoint(140, 100), kItemMap, 0, 0);
  itemCreateMessageSend(crate);
  Pass();
  Item* rival = CreateTrooper(nullptr, 300, 300, GetArmyColor(1), 1, kItemMap, 0, 0, 0, -1, 0, 1, 0, kGroundAltitude);
  ASSERT_NE(rival, nullptr);
  const uint32_t rivalUid = rival->Uid;
  Pass();

  // Machine 0 shoots the rival twice (the second kills it on its own
  // machine, which tells the kill), moves its trooper and clears the crate.
  ItemDamage(ItemFromUid(rivalUid), 30, 2, trooper->Uid, 0, 0);
  ItemDamage(ItemFromUid(rivalUid), 30000, 2, trooper->Uid, 0, 0);
  ItemDeploy(trooper, PackPoint(400, 420), 0, 0, kGroundAltitude, -1);
  crate->State |= kStateGone;
  RemoveGoneItems();
  Pass();
  Pass();
  // The rival died on its own machine, whose kill message ran its death here.
  EXPECT_EQ(ItemFromUid(rivalUid)->Health, 0);
  EXPECT_EQ(AsTrooper(ItemFromUid(rivalUid))->Command.Held, 1);

  // Machine 1 makes a creature and takes it off the map again.
  Use(1);
  Item* roach = Creature(1, 500, 200);
  ASSERT_NE(roach, nullptr);
  itemCreateMessageSend(roach);
  ItemUndeploy(roach);
  Pass();

  const std::vector<Seen> here = Snapshot();
  Use(1);
  const std::vector<Seen> there = Snapshot();
  EXPECT_EQ(here, there);
  ASSERT_EQ(here.size(), 3u);
  EXPECT_EQ(here[0].x, 400);
  EXPECT_EQ(AsUnit(ItemFromUid(here[0].uid))->StatsGrade, 2);
  EXPECT_EQ(UnitGetGroup(AsUnit(ItemFromUid(here[0].uid))), 3);
  EXPECT_EQ(here[1].uid, rivalUid);
  EXPECT_EQ(here[1].health, 0);
  EXPECT_FALSE(here[2].onMap);
}

}  // namespace
