#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <vector>

#include "itemkind_fixture.h"
#include "netgame_fixture.h"
#include "net/flow.h"
#include "net/gamemsg.h"
#include "net/netglobal.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/enetsession.h"
#include "platform/netsession.h"
#include "shell/gameframe.h"
#include "shell/timer.h"
#include "shell/winmain.h"
#include "testkit/armycapture.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/orders.h"
#include "units/trooper.h"
#include "units/troopermsg.h"
#include "units/vehicle.h"
#include "units/vehiclemsg.h"

void CommSyncNet();

namespace {

// Game instances in one process, each a world of its own swapped into the
// globals in turn, in one session of the in-process provider. Each frame an
// instance runs its items and its unit senders; what it queued for its
// peers travels over its session endpoint and is taken in by the others
// at the start of their turn, as the flow layer would hand it over.
class NetGame : public ItemKindTest {
 protected:
  struct Instance {
    WorldItemIndexRecord index{};
    WorldGrid grid{};
    GameInfoRecord info{};
    Comm comm{};
    int localArmy = 0;
    UidList* forces[4] = {};
    std::unique_ptr<plat::NetConnection> connection;
    plat::NetEndpoint* endpoint = nullptr;
    bool gone = false;
    uint32_t sendSeq = 1;  // its flow's next sequence
    size_t awaited = 0, arrived = 0;  // army messages the others sent it, and those it took in
    std::vector<uint32_t> posted;  // window messages the provider's news made
  };

  void Start(int count) {
    // The same game whatever ran before.
    GameRandSeed(1);
    plat::TestClockSet(100000);
    FramesPerSecond = 10;  // frames of 100 ms
    GameInfo.NetworkMode = 1;
    GameInfo.GameMode = kModeGame;
    GameInfo.GameClockMs = 1000;
    // A new level: the units' network slots are numbered afresh.
    std::memset(GameInfo.NetSlotUnits, 0, sizeof GameInfo.NetSlotUnits);
    std::memset(GameInfo.NextNetSlot, 0, sizeof GameInfo.NextNetSlot);
    instances_.resize(count);
    for (int i = 0; i < count; ++i) {
      Instance& in = instances_[i];
      in.connection = enet_ ? plat::EnetConnect(enetPort_) : sessions_.Connect();
      if (i == 0) {
        plat::NetSessionDesc d;
        d.name = "game";
        d.flags = plat::kNetSessionMigrateHost;
        ASSERT_TRUE(in.connection->CreateSession(d));
      } else {
        // Over ENet other sessions on this machine may answer too.
        plat::NetSessionDesc ours;
        ASSERT_TRUE(instances_[0].connection->GetSessionDesc(&ours));
        // Over ENet the answers may come late on a busy machine: ask again.
        std::vector<plat::NetSessionDesc> list;
        for (int ask = 0; ask < 20 && list.empty(); ++ask) {
          list = in.connection->EnumSessions();
          std::erase_if(list, [&](const plat::NetSessionDesc& d) { return d.instance != ours.instance; });
        }
        ASSERT_EQ(list.size(), 1u);
        ASSERT_TRUE(in.connection->JoinSession(list[0].instance));
      }
      in.endpoint = in.connection->CreatePlayer(("p" + std::to_string(i)).c_str());
      ASSERT_NE(in.endpoint, nullptr);
    }
    // The host hears of its joiners a moment later over ENet.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (static_cast<int>(instances_[0].connection->Players().size()) < count &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::vector<plat::NetPlayerInfo> players = instances_[0].connection->Players();
    ASSERT_EQ(static_cast<int>(players.size()), count);
    // Every instance's records as the session set-up leaves them; the
    // joins were told already.
    for (int i = 0; i < count; ++i) {
      Instance& in = instances_[i];
      Comm c{};
      c.connected = c.sessionOpen = c.directPlay = 1;
      c.numPlayers = count;
      c.isHost = i == 0;
      c.hostId = static_cast<int32_t>(players[0].id);
      c.localId = static_cast<int32_t>(players[i].id);
      c.localSlot = i;
      for (int s = 0; s < count; ++s) {
        c.players[s].dpId = static_cast<int32_t>(players[s].id);
        c.players[s].inUse = 1;
        c.players[s].remote = s != i;
        c.players[s].team = c.players[s].colour = s;
        std::strncpy(c.players[s].name, players[s].name.c_str(), sizeof c.players[s].name - 1);
      }
      in.comm = c;
      in.localArmy = i;
      in.info = GameInfo;
      if (i == 0) {
        in.index = WorldItemIndex;
        in.grid = MapWorldGrid;
        for (int a = 0; a < 4; ++a) in.forces[a] = ArmyForces[a];
      } else {
        WorldGridInit(&in.grid, kPixels, kPixels);
      }
      uint8_t buffer[plat::kNetMaxMessage];
      uint32_t from = 0, to = 0, size = sizeof buffer;
      while (in.endpoint->Receive(&from, &to, buffer, &size)) size = sizeof buffer;
    }
    current_ = 0;
    Load(0);
    for (int i = 1; i < count; ++i) {
      Use(i);
      CreateArmyForces();
    }
    Use(0);
  }

  void TearDown() override {
    for (int i = static_cast<int>(instances_.size()) - 1; i > 0; --i) {
      Use(i);
      while (WorldItemIndex.count > 0) FreeItem(WorldItemIndex.entries[WorldItemIndex.count - 1].item, 1);
      ItemIndexReset();
      FreeArmyForces();
      WorldGridFree(&MapWorldGrid);
    }
    if (!instances_.empty()) {
      Use(0);
      Net().DestroyFlow(static_cast<uint32_t>(gpComm->localId));
    }
    for (Instance& in : instances_)
      if (in.connection) in.connection->Close();
    ItemKindTest::TearDown();
  }

  // What the instance queued in the one outgoing packet goes out from its
  // own endpoint before another instance queues anything.
  void Ship(int i) {
    std::vector<std::vector<uint8_t>>& sent = ArmyMessagesSent();
    for (const auto& m : sent) kindsSent_.insert(m[2] | m[3] << 8);
    if (instances_[i].gone) sent.clear();
    for (const auto& m : sent)
      EXPECT_EQ(instances_[i].endpoint->Send(0, plat::kNetGuaranteed, m.data(), static_cast<uint32_t>(m.size())),
                  plat::NetSendResult::Ok);
    for (int j = 0; j < static_cast<int>(instances_.size()); ++j)
      if (j != i && !instances_[j].gone) instances_[j].awaited += sent.size();
    sent.clear();
  }
  // The process has one flow layer: it holds the current instance's own
  // flow, whose sequence paces the unit senders.
  void Save(int i) {
    Ship(i);
    Instance& out = instances_[i];
    if (FlowQ* l = Net().LocalFlow()) out.sendSeq = l->nxtSeq;
    Net().DestroyFlow(static_cast<uint32_t>(gpComm->localId));
    out.index = WorldItemIndex;
    out.grid = MapWorldGrid;
    out.info = GameInfo;
    out.comm = *gpComm;
    out.localArmy = LocalArmy;
    for (int a = 0; a < 4; ++a) out.forces[a] = ArmyForces[a];
  }
  void Load(int i) {
    const Instance& in = instances_[i];
    WorldItemIndex = in.index;
    MapWorldGrid = in.grid;
    GameInfo = in.info;
    *gpComm = in.comm;
    LocalArmy = in.localArmy;
    for (int a = 0; a < 4; ++a) ArmyForces[a] = in.forces[a];
    CommSyncNet();
    Net().CreateFlowQ(static_cast<uint32_t>(gpComm->localId));
    // None when the instance never got into the session.
    if (FlowQ* l = Net().LocalFlow()) {
      l->nxtSeq = in.sendSeq;
      l->active = 1;
    }
  }
  void Use(int i) {
    if (i == current_) return;
    Save(current_);
    Load(i);
    current_ = i;
  }

  // Takes in what reached this instance: army messages by their sender's
  // slot, and the provider's news as the window procedure gets it.
  void TakeIn() {
    Instance& in = instances_[current_];
    uint8_t buffer[plat::kNetMaxMessage];
    uint32_t from = 0, to = 0, size = sizeof buffer;
    // Over ENet what the others shipped is still on its way: it is awaited,
    // so that each instance takes in the same as over the in-process
    // provider.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (!in.endpoint->Receive(&from, &to, buffer, &size)) {
        if (!enet_ || in.arrived >= in.awaited) break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "what the others sent did not arrive in time";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (from != 0) ++in.arrived;
      if (from == 0) {
        plat::MessagesReset();
        ReceiveSystemMsg(buffer, size, to);
        plat::AppMsg m;
        while (plat::PeekAppMessage(&m)) {
          in.posted.push_back(m.message);
          MainWndProc(m.message, m.wParam, m.lParam);
        }
      } else {
        const int slot = FindPlayerSlot(static_cast<int32_t>(from));
        if (slot >= 0) ReceiveArmyMsg(buffer, size, slot, 0);
      }
      size = sizeof buffer;
    }
  }

  // One frame of every instance still in the game.
  void Frame() {
    plat::TestClockAdvance(GameInfo.FrameStepMs);
    for (int i = 0; i < static_cast<int>(instances_.size()); ++i) {
      if (instances_[i].gone) continue;
      Use(i);
      TakeIn();
      GameInfo.GameClockMs += GameInfo.FrameStepMs;
      ItemsUpdateAll();
      NetworkFrameUpdate();
      RemoveGoneItems();
      // What it queued leaves as one flow packet, the next in its sequence,
      // as the frame's flush sends it.
      if (!ArmyMessagesSent().empty()) {
        Ship(i);
        uint8_t packet[kFlowHeaderBytes] = {};
        Net().FlowBroadcast(packet);
        gpComm->lastFlushTime = Net().Now();
      }
    }
  }

  // Each instance's army: a trooper, a creature, a vehicle and a copter,
  // each told to the others as it is made.
  void Raise(int i) {
    Use(i);
    netgame::RaiseArmy(i);
  }
  void Order(int i, int step) {
    Use(i);
    netgame::OrderArmy(i, step);
  }

  struct Seen {
    uint32_t uid, type;
    int x, y, army;
    bool alive;
  };
  std::vector<Seen> Snapshot(int i) {
    Use(i);
    std::vector<Seen> all;
    for (int32_t k = 0; k < WorldItemIndex.count; ++k) {
      const Item* it = WorldItemIndex.entries[k].item;
      if (IsUnit(it) && !(it->Flags & kItemUndeployed))
        all.push_back({it->Uid, it->Type, it->X, it->Y, it->Army, it->Health > 0});
    }
    return all;
  }

  // Every instance of `who` sees the units of the armies in `armies` as
  // their own machine has them: the same units, alive or dead alike, within
  // the 8 pixels a unit may drift before its machine corrects it (a
  // copter's health is its own machine's alone). A copter is sent only when
  // it changes on its own machine: one come to rest leaves its copies where
  // their motion after its last state took them, a little further; one
  // rammed by other copters (insects that really chase now drive them
  // together) may rest a few pixels further still.
  void ExpectInStep(const std::vector<int>& who, const std::vector<int>& armies) {
    auto wanted = [&](const Seen& s) { return std::find(armies.begin(), armies.end(), s.army) != armies.end(); };
    std::vector<std::vector<Seen>> views;
    for (int i : who) {
      std::vector<Seen> v = Snapshot(i);
      std::erase_if(v, [&](const Seen& s) { return !wanted(s); });
      views.push_back(std::move(v));
    }
    ASSERT_EQ(views[0].size(), 4 * armies.size());
    for (size_t k = 1; k < views.size(); ++k) {
      ASSERT_EQ(views[k].size(), views[0].size()) << "instance " << who[k];
      for (size_t u = 0; u < views[0].size(); ++u) {
        const Seen &a = views[0][u], &b = views[k][u];
        SCOPED_TRACE(testing::Message() << "instance " << who[k] << " unit " << std::hex << a.uid);
        EXPECT_EQ(a.uid, b.uid);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.army, b.army);
        EXPECT_EQ(a.alive, b.alive);
        const int slack = a.type == kItemTypeCopter ? 24 : 8;
        EXPECT_LE(std::abs(a.x - b.x), slack);
        EXPECT_LE(std::abs(a.y - b.y), slack);
      }
    }
  }

  // Plays frames with new orders every six seconds; for the last twelve
  // seconds the armies are at peace and nobody is told anything, so that
  // every unit comes to rest.
  void Play(int frames, int firstOrder = 0) {
    for (int frame = 0; frame < frames; ++frame) {
      if (frame % 60 == 0 && frame + 120 < frames)
        for (int i = 0; i < static_cast<int>(instances_.size()); ++i)
          if (!instances_[i].gone) Order(i, firstOrder + frame / 60);
      if (frame + 120 == frames)
        for (int i = 0; i < static_cast<int>(instances_.size()); ++i) {
          Use(i);
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) SetArmyAlliance(a, b, 1);
        }
      Frame();
      ASSERT_FALSE(HasFatalFailure());
    }
  }

  bool enet_ = false;  // the session over ENet on this machine, not in-process
  // Game ports of this test's own, apart from other runs and the game's.
  uint16_t enetPort_ = static_cast<uint16_t>(29000 + (getpid() % 1000) * 4);
  std::set<int> kindsSent_;
  plat::LoopbackNet hub_{nullptr};
  plat::LoopbackSessions sessions_{&hub_};
  std::vector<Instance> instances_;
  int current_ = 0;
};

// Every unit kind sends its states through the frame's update: after a few
// hundred frames of orders, fighting included, both instances see every
// army's units alike.
TEST_F(NetGame, TwoInstancesKeepEveryUnitKindInStep) {
  Start(2);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 2; ++i) Raise(i);
  Play(300);
  ExpectInStep({0, 1}, {0, 1});
  for (int kind : {int{kTroopMsgState}, int{kVehicleMsgState}, int{kCopterStateMsg}, int{kCreatureMsgKind}})
    EXPECT_TRUE(kindsSent_.count(kind)) << kind;
}

// The same over ENet on this machine.
TEST_F(NetGame, TwoInstancesOverEnetKeepEveryUnitKindInStep) {
  enet_ = true;
  Start(2);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 2; ++i) Raise(i);
  Play(300);
  ExpectInStep({0, 1}, {0, 1});
}

TEST_F(NetGame, FourInstancesKeepEveryUnitKindInStep) {
  Start(4);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 4; ++i) Raise(i);
  Play(300);
  ExpectInStep({0, 1, 2, 3}, {0, 1, 2, 3});
}

// The host leaves mid-game: every other instance hears it and ends the
// mission as a host's leaving does, the earliest joiner becomes the host,
// and the others play on in step.
TEST_F(NetGame, TheHostLeavesMidGameAndTheFirstJoinerTakesOver) {
  Start(3);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 3; ++i) Raise(i);
  Play(150);
  const int32_t oldHost = instances_[1].comm.hostId;
  Use(0);
  instances_[0].gone = true;
  instances_[0].connection->Close();
  Play(200, 3);
  for (int i : {1, 2}) {
    Use(i);
    SCOPED_TRACE(i);
    const std::vector<uint32_t>& posted = instances_[i].posted;
    EXPECT_EQ(std::count(posted.begin(), posted.end(), kNetPlayerLeft), 1);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), kNetBecameHost), i == 1 ? 1 : 0);
    EXPECT_EQ(gpComm->isHost, i == 1);
    EXPECT_EQ(FindPlayerSlot(oldHost), -1);
    EXPECT_EQ(gpComm->hostId, instances_[1].comm.localId);  // every machine knows the new host
    EXPECT_EQ(GameInfo.MenuState, 13);  // the mission ended: the host left
  }
  Use(1);
  EXPECT_EQ(gpComm->hostId, gpComm->localId);
  ExpectInStep({1, 2}, {1, 2});
}

}  // namespace
