/*
 * Gives trooper tests a complete small game: map, armies, stats, animation files in a scratch
 * directory, a network flow and weapon templates. SetUp builds these from the base world upwards,
 * and TearDown destroys the troopers first and then what they refer to. Troopers made through
 * Create are held in made_, which decides what TearDown destroys, so a test that destroys or loads
 * one itself has to keep that list right.
 */
#pragma once
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/armycapture.h"
#include "net/comm.h"
#include "net/netglobal.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/fileio.h"
#include "testkit/ani.h"
#include "testkit/combat.h"
#include "testkit/datadir.h"
#include "tests/world/world_fixture.h"
#include "units/trooper.h"
#include "testkit/weapons.h"
#include "units/unitdefs.h"
#include "units/weapon.h"
#include "world/objdefs.h"

// A flat map, the four armies, an animation file for every trooper type and
// trooper stats whose health tells the key apart: 100 + 10 x type + grade,
// plus 1000 for the local army's difficulty 3.
class TrooperTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    plat::Init(plat::Backend::Test);
    FileioReset();
    ArmyReset();
    CreateArmyForces();
    for (int a = 0; a < 4; ++a) SetArmyAlliance(a, a, 1);
    UnitDefsReset();
    for (int type = 0; type < kTrooperTypes; ++type)
      for (int d = 0; d < 4; ++d)
        for (int g = 0; g < 3; ++g) {
          TroopStatsRow& row = TroopStats[TroopStatsRowIndex(type, d, g)];
          // Only difficulty 3 adds the 1000; difficulties 0 to 2 give equal health, so a test that
          // must tell those apart has to read StatsDifficulty.
          row.health = 100 + 10 * type + g + (d == 3 ? 1000 : 0);
          row.animSpeed = 100;
        }
    testkit::AniFile file;
    for (int i = 0; i < 3; ++i) file.frames.push_back(testkit::AniBlock(8, 8, 20));
    // Command ids 1 to 70 share the same three pictures, so tests can play different actions with
    // identical timing.
    for (int id = 1; id <= 70; ++id) file.commands.push_back(testkit::AniSequence(id, 0, 3, 1, 100, 0, false));
    const std::vector<uint8_t> bytes = testkit::WriteAni(file);
    for (int type = 0; type < kTrooperTypes; ++type)
      root.Put(std::string("data/ani/") + TrooperAnimFile(type), bytes);
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    SetSendSeq(100);
    gpComm->unitSyncInterval = 4;
    FreeObjectRegistries();
    testkit::AddWeaponTemplates();
    // Comes last, so that messages sent while the world was built do not count towards a test's
    // own.
    ArmyMessagesSent().clear();
  }
  void TearDown() override {
    // Troopers go first, while the registries, animation frames and army forces freed below still
    // exist.
    for (Item* t : made_) DestroyTrooper(t, 1);
    made_.clear();
    testkit::FreeCombatItems();
    FreeObjectRegistries();
    TrooperReset();
    FreeAnimFrames();
    UnitDefsReset();
    GameInfo.NetworkMode = 0;
    gpComm->connected = 0;
    gpComm->unitSyncInterval = 0;
    Net().DestroyFlow(kLocalFlowId);
    Net().session.localId = 0;
    gpComm->isHost = 0;
    FreeArmyForces();
    ArmyReset();
    FileioReset();
    WorldTest::TearDown();
  }
  Item* Create(int type, int army = 0, int x = 320, int y = 320, const char* name = "", int grade = 0,
               uint32_t flags = 0) {
    Item* t = CreateTrooper(name, x, y, 1, army, flags, 0, 0, 0, 0, type, grade, 0, kGroundAltitude);
    // A refused creation gives null, which is returned but not listed for destruction.
    if (t) made_.push_back(t);
    return t;
  }
  // A weapon item of the type and count in the trooper's slot.
  Item* Give(Item* trooper, int slot, int type, int count = 1) {
    Item* w = MakeTestWeapon(type, count, trooper->Army, trooper->X, trooper->Y, kItemMap | kItemUndeployed);
    // Writes the uid straight into the slot, past the pick-up rules; an item already there is
    // neither removed nor freed.
    AsTrooper(trooper)->unit.SlotUids[slot] = w->Uid;
    return w;
  }
  // A weapon record that fires, in the trooper's slot.
  Item* GiveReal(Item* trooper, int slot, int type, int count = 1) {
    Item* w = testkit::MakeWeapon(type, count, trooper->Army, trooper->X, trooper->Y, kItemUndeployed);
    // When no weapon is made the slot keeps its old uid and the caller gets null.
    if (w) AsTrooper(trooper)->unit.SlotUids[slot] = w->Uid;
    return w;
  }
  void Network(bool connected = true) {
    GameInfo.NetworkMode = 1;
    gpComm->connected = connected;
  }
  // The local flow's next sequence number, as the army packets count it.
  static constexpr uint32_t kLocalFlowId = 0x5eed;
  void SetSendSeq(uint32_t seq) {
    NetContext& net = Net();
    net.session.localId = kLocalFlowId;
    // The flow has to exist before its sequence number can be set through LocalFlow.
    net.CreateFlowQ(kLocalFlowId);
    net.LocalFlow()->nxtSeq = seq;
  }
  // Takes the trooper off the list without destroying it. Needed after a test's own
  // DestroyTrooper, or TearDown would destroy it a second time.
  void Forget(Item* t) { std::erase(made_, t); }

  testkit::ScratchDataDir root;
  std::vector<Item*> made_;
};
