/*
 * Builds item and event messages by hand and feeds them to ReceiveArmyMsg together with a chosen
 * sender slot, then looks at the items to see whether the message took effect. What counts is who
 * sent a message, whose unit it names and whether the named unit could have done what it says.
 * Most tests pair refused messages with an accepted one, so a router that dropped everything would
 * fail as well. The fixture borrows one row of the global weapon table and turns a hosted game
 * into a client's before it places the troopers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "itemkind_fixture.h"
#include "net/comm.h"
#include "shell/endian.h"
#include "units/troopermsg.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/trooper.h"
#include "units/unitdefs.h"
#include "world/item.h"
#include "world/itemmsg.h"

namespace {

// A client running army 1, with the host in slot 0 and a hostile peer in
// slot 2; slot 3 takes no part. Messages about items go through the
// army-message router as they would from the flow layer. The peer's
// troopers carry a gun of reach 100 (within reach: 4 x 100 + 600) that
// deals at most 20 x 1.5 + 10 a hit.
class ArmyRoute : public ItemKindTest {
 protected:
  // These numbers serve both as player slots for the sender and as army numbers for the units, so
  // slot 2 runs army 2.
  static constexpr int kHost = 0, kMe = 1, kHostile = 2;
  static constexpr int kGun = 10;
  void SetUp() override {
    ItemKindTest::SetUp();
    saved_ = WeaponInfo[kGun];
    // The row is cleared first, so that nothing of the table's own gun remains in the fields not
    // set below.
    WeaponInfo[kGun] = WeaponInfoRow{};
    WeaponInfo[kGun].type = kGun;
    WeaponInfo[kGun].range = 100;
    WeaponInfo[kGun].damage = 20;
    WeaponInfo[kGun].trooperFactor = 1.5f;
    WeaponInfo[kGun].maxCarried = 10;
    HostNetworkGame();
    // HostNetworkGame leaves this machine as host; the lines from here on make it a client in slot
    // 1.
    gpComm->isHost = 0;
    gpComm->players[0].remote = 1;
    gpComm->players[1].remote = 0;
    gpComm->players[2].dpId = 4;
    gpComm->players[2].inUse = 1;
    gpComm->players[2].remote = 1;
    gpComm->numPlayers = 3;
    LocalArmy = 1;
    mine_ = Trooper(1, 200, 200);
    theirs_ = Armed(300, 300);
    absent_ = Trooper(3, 400, 400);
    ASSERT_TRUE(mine_ && theirs_ && absent_);
  }
  void TearDown() override {
    // WeaponInfo is global, so the row must go back or later tests would see this gun.
    WeaponInfo[kGun] = saved_;
    ItemKindTest::TearDown();
  }
  // Returns null if either item could not be made, which callers must check. The gun is made on
  // the map at the trooper's feet, then taken off the display and carried in slot 0.
  Item* Armed(int x, int y) {
    Item* t = EmptyHanded(Trooper(kHostile, x, y));
    Item* gun = t ? Weapon(kGun, 10, kHostile, x, y) : nullptr;
    if (!gun) return nullptr;
    ItemRemoveFromDisplay(gun);
    // Slots hold uids, not pointers.
    AsUnit(t)->SlotUids[0] = gun->Uid;
    return t;
  }
  static std::vector<uint8_t> Kill(const Item* item, uint32_t killer) {
    std::vector<uint8_t> m(kItemKillMsgSize);
    WriteItemKillMessage(m.data(), item, killer, 2);
    return m;
  }
  // Writes the item's present state, then replaces the position at bytes 8 and 10, so the message
  // asks for a move while the item itself stays put.
  static std::vector<uint8_t> Deploy(const Item* item, int x, int y) {
    std::vector<uint8_t> m(kItemDeployMsgSize);
    WriteItemDeployMessage(m.data(), item, 0);
    WriteLe16(m.data() + 8, static_cast<uint16_t>(x));
    WriteLe16(m.data() + 10, static_cast<uint16_t>(y));
    return m;
  }
  // Only size, kind and uid are filled in; the rest of the body stays zero.
  static std::vector<uint8_t> Simple(size_t size, uint16_t kind, uint32_t uid) {
    std::vector<uint8_t> m(size, 0);
    WriteLe16(m.data(), static_cast<uint16_t>(size));
    WriteLe16(m.data() + 2, kind);
    WriteLe32(m.data() + 4, uid);
    return m;
  }
  // The attacking unit's uid travels inside the message, apart from the slot it is sent from, so a
  // test can make the two disagree.
  static std::vector<uint8_t> Damage(const Item* item, const Item* attacker, int amount) {
    std::vector<uint8_t> m(kItemDamageMsgSize);
    WriteItemDamageMessage(m.data(), item, attacker->Uid, amount, 2, PackPoint(item->X, item->Y));
    return m;
  }
  static std::vector<uint8_t> Event() {
    std::vector<uint8_t> m(kEventNetMessageSize);
    EventNetMessageWrite(m.data(), kEventControl, 77, 0, 0, 0, 0, 0, 0);
    return m;
  }
  static void Route(const std::vector<uint8_t>& m, int slot) { ReceiveArmyMsg(m.data(), m.size(), slot, 1); }

  WeaponInfoRow saved_{};
  Item* mine_ = nullptr;
  Item* theirs_ = nullptr;
  Item* absent_ = nullptr;
};

// The cases share the same troopers and nothing is reset between them, so a message that wrongly
// gets through can fail later cases too.
TEST_F(ArmyRoute, PeersChangeOnlyTheArmiesTheyRun) {
  struct Case {
    const char* what;
    int sender;
    // A function, so that the message is built when its case runs, from the item as it then
    // stands.
    std::function<std::vector<uint8_t>()> message;
    std::function<bool()> changed;
  };
  Item* mine = mine_;
  Item* theirs = theirs_;
  Item* absent = absent_;
  const int health = mine->Health;
  const Case cases[] = {
      {"peer moves my trooper", kHostile, [&] { return Deploy(mine, 260, 260); }, [&] { return mine->X != 200; }},
      {"host moves my trooper", kHost, [&] { return Deploy(mine, 260, 260); }, [&] { return mine->X != 200; }},
      {"peer takes my trooper away", kHostile,
       [&] { return Simple(kItemUndeployMsgSize, kMsgItemUndeploy, mine->Uid); },
       [&] { return (mine->Flags & kItemUndeployed) != 0; }},
      {"peer removes my trooper", kHostile, [&] { return Simple(kItemGoneMsgSize, kMsgItemGone, mine->Uid); },
       [&] { return (mine->State & kStateGone) != 0; }},
      {"peer hurts my trooper in my name", kHostile, [&] { return Damage(mine, mine, 10); },
       [&] { return mine->Health != health; }},
      {"defunct army's trooper moved by the host", kHost, [&] { return Deploy(absent, 460, 460); },
       [&] { return absent->X != 400; }},
      {"deploy one byte short", kHostile,
       [&] {
         std::vector<uint8_t> m = Deploy(theirs, 360, 360);
         // The size field is lowered along with the buffer, so the two agree and only the length
         // expected of a deploy message is missed.
         WriteLe16(m.data(), kItemDeployMsgSize - 1);
         m.pop_back();
         return m;
       },
       [&] { return theirs->X != 300; }},
      {"peer grants my trooper an item", kHostile,
       [&] { return Simple(kTroopMsgSize, kTroopMsgItemGranted, mine->Uid); }, [&] { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Route(c.message(), c.sender);
    EXPECT_FALSE(c.changed());
  }
  EXPECT_EQ(mine->X, 200);
  EXPECT_EQ(mine->Health, health);

  // What each machine does decide still comes through.
  Route(Deploy(theirs, 360, 360), kHostile);
  EXPECT_EQ(theirs->X, 360);
  Route(Damage(mine, theirs, 10), kHostile);  // damage is the attacker's call
  EXPECT_LT(mine->Health, health);
}

TEST_F(ArmyRoute, EventsComeOnlyFromTheHost) {
  Route(Event(), kHostile);
  EXPECT_TRUE(RaisedTypes().empty());
  Route(Event(), kHost);
  // Comparing the whole list also shows that the peer's earlier event was not kept and raised
  // late.
  EXPECT_EQ(RaisedTypes(), std::vector<int32_t>{kEventControl});
}

TEST_F(ArmyRoute, ItemAnswersComeOnlyFromTheHost) {
  Item* weapon = Weapon(3, 5, 4, 210, 200);
  ASSERT_NE(weapon, nullptr);
  // The same bytes are sent twice below, so the sender's slot is the only difference between the
  // two outcomes.
  std::vector<uint8_t> m(kTroopMsgSize, 0);
  WriteLe16(m.data(), kTroopMsgSize);
  WriteLe16(m.data() + 2, kTroopMsgWantItem);
  WriteLe32(m.data() + 4, mine_->Uid);
  WriteLe32(m.data() + 8, weapon->Uid);
  WriteLe32(m.data() + 16, kDoPickup);
  WriteLe32(m.data() + 20, 5);
  WriteLe32(m.data() + 24, 0xFFFFFFFFu);
  Route(m, kHostile);
  EXPECT_EQ(WeaponPickupTime(weapon), 0u);
  Route(m, kHost);  // the host's answer holds the item for the pick-up
  EXPECT_GT(WeaponPickupTime(weapon), GameInfo.GameClockMs);
}

TEST_F(ArmyRoute, PeersHitsThatNoUnitOfTheirsCouldDealAreRefused) {
  Item* mine = mine_;
  Item* gunner = theirs_;  // 141 from my trooper
  const int health = mine->Health;
  Item* far = Armed(1000, 1000);  // 1131 from it
  // About 45 from my trooper, well within reach, so distance cannot be the reason its hit is
  // refused.
  Item* fallen = Armed(240, 220);
  ASSERT_TRUE(far && fallen);
  fallen->Health = 0;
  ItemUndeploy(fallen);
  std::vector<uint8_t> unknown = Damage(mine, gunner, 10);
  // Replaces the attacking unit's uid, which sits at byte 8 of a damage message.
  WriteLe32(unknown.data() + 8, UidToNet(gunner->Uid + 77));  // an army 2 uid that is no item
  const struct {
    const char* what;
    std::vector<uint8_t> message;
  } forged[] = {
      {"an attacker that does not exist", unknown},
      {"a fallen attacker off the map", Damage(mine, fallen, 10)},
      {"an attacker across the map", Damage(mine, far, 10)},
      {"more than its gun deals", Damage(mine, gunner, 41)},
      {"a kill by the attacker's machine", Kill(mine, gunner->Uid)},
  };
  for (const auto& c : forged) {
    SCOPED_TRACE(c.what);
    Route(c.message, kHostile);
    // The last case is refused although the sender runs the gunner: a peer may report a hit on my
    // trooper, but not its death.
    EXPECT_EQ(mine->Health, health);
  }

  // What the gunner can deal still lands.
  Route(Damage(mine, gunner, 40), kHostile);
  // 20 x 1.5 + 10 = 40 is the highest damage accepted; the 41 above is one too many.
  EXPECT_EQ(mine->Health, health - 40);
}

TEST_F(ArmyRoute, AUnitKilledOnItsOwnersMachineDiesHereToo) {
  // The host's units, killed there: the kill message makes each die here as
  // a kill of this machine's own would, not stand on as it stood.
  const struct {
    const char* what;
    uint32_t type;
    // Each kind shows its dying in a different field, so each brings its own check.
    std::function<bool(Item*)> dying;
  } kinds[] = {
      {"creature", kItemTypeCreature,
       [](Item* it) { return (it->State & kStateKind80) && AsCreature(it)->flyer.control.bankMode >= kCreatureModeBurning; }},
      {"copter", kItemTypeCopter, [](Item* it) { return AsCopter(it)->flightState == kCrashing; }},
      {"balloon", kItemTypeBalloon, [](Item* it) { return AsBalloon(it)->flyer.control.deadFlag != 0; }},
      {"trooper", kItemTypeTrooper,
       [](Item* it) { return AsTrooper(it)->Command.Action >= 32 && AsTrooper(it)->Command.Action <= 36; }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    Item* unit = Unit(k.type, kHost, 500, 500);
    ASSERT_NE(unit, nullptr);
    // The host runs army 0 and sends the message itself, so this is an owner reporting its own
    // unit's death.
    Route(Kill(unit, 0), kHost);
    EXPECT_EQ(unit->Health, 0);
    // Zero health alone would also fit a unit left standing, hence the second check.
    EXPECT_TRUE(k.dying(unit));
  }
}

}  // namespace
