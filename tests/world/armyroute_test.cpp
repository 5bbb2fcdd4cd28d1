#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "itemkind_fixture.h"
#include "net/comm.h"
#include "shell/endian.h"
#include "units/troopermsg.h"
#include "world/item.h"
#include "world/itemmsg.h"

namespace {

// A client running army 1, with the host in slot 0 and a hostile peer in
// slot 2; slot 3 takes no part. Messages about items go through the
// army-message router as they would from the flow layer.
class ArmyRoute : public ItemKindTest {
 protected:
  static constexpr int kHost = 0, kMe = 1, kHostile = 2;
  void SetUp() override {
    ItemKindTest::SetUp();
    HostNetworkGame();
    gpComm->isHost = 0;
    gpComm->players[0].remote = 1;
    gpComm->players[1].remote = 0;
    gpComm->players[2].dpId = 4;
    gpComm->players[2].inUse = 1;
    gpComm->players[2].remote = 1;
    gpComm->numPlayers = 3;
    LocalArmy = 1;
    mine_ = Trooper(1, 200, 200);
    theirs_ = Trooper(2, 300, 300);
    absent_ = Trooper(3, 400, 400);
    ASSERT_TRUE(mine_ && theirs_ && absent_);
  }
  static std::vector<uint8_t> Deploy(const Item* item, int x, int y) {
    std::vector<uint8_t> m(kItemDeployMsgSize);
    WriteItemDeployMessage(m.data(), item, 0);
    WriteLe16(m.data() + 8, static_cast<uint16_t>(x));
    WriteLe16(m.data() + 10, static_cast<uint16_t>(y));
    return m;
  }
  static std::vector<uint8_t> Simple(size_t size, uint16_t kind, uint32_t uid) {
    std::vector<uint8_t> m(size, 0);
    WriteLe16(m.data(), static_cast<uint16_t>(size));
    WriteLe16(m.data() + 2, kind);
    WriteLe32(m.data() + 4, uid);
    return m;
  }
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

  Item* mine_ = nullptr;
  Item* theirs_ = nullptr;
  Item* absent_ = nullptr;
};

TEST_F(ArmyRoute, PeersChangeOnlyTheArmiesTheyRun) {
  struct Case {
    const char* what;
    int sender;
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
  EXPECT_EQ(RaisedTypes(), std::vector<int32_t>{kEventControl});
}

TEST_F(ArmyRoute, ItemAnswersComeOnlyFromTheHost) {
  Item* weapon = Weapon(3, 5, 4, 210, 200);
  ASSERT_NE(weapon, nullptr);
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

}  // namespace
