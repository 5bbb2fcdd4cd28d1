/*
 * Gives the copter tests a known starting state and the helpers they share. SetUp resets the
 * globals the flight code reads, registers the copter definitions and writes small animation files
 * into a scratch folder. Create lists each copter it makes in copters_, and TearDown frees that
 * list before the registries, armies and definitions go. Time is driven by hand: Frames moves the
 * game clock and updates one copter, leaving other items where they are.
 */
#pragma once
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <vector>

#include "testkit/objects.h"
#include "testkit/items.h"
#include "net/comm.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/platform.h"
#include "shell/army.h"
#include "shell/fileio.h"
#include "shell/gameframe.h"
#include "shell/input.h"
#include "testkit/ani.h"
#include "testkit/combat.h"
#include "testkit/datadir.h"
#include "tests/world/world_fixture.h"
#include "ui/dashboard.h"
#include "ui/options.h"
#include "units/CopParse.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/trooper.h"
#include "units/weapon.h"
#include "world/weaponslots.h"
#include "units/unitdefs.h"
#include "units/copterglobals.h"
#include "world/objdefs.h"
#include "world/object.h"
#include "world/mapview.h"
#include "world/objdefs.h"
#include "units/weapon.h"

// A flat map, a scratch data root with the copter animations, and the four
// copter types defined (scout with 8 slots, the attack type with 16).
class CopterTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    plat::Init(plat::Backend::Test);
    plat::MsgBoxReset();
    FileioReset();
    plat::SetCurrentDir(root.Path());
    InitBasePath();
    UnitDefsReset();
    CopterReset();
    DashboardStateReset();
    AutoCombatOption = 1;
    InfiniteLifeOption = 0;
    PlayerInvulnerable = 0;
    InputStateReset();
    // Hold looks up scan codes in DefaultKeyBindings, so the active bindings must match them or a
    // held key would mean another action.
    std::copy(std::begin(DefaultKeyBindings), std::end(DefaultKeyBindings), KeyBindings);
    testkit::ResetObjects();
    // An object template for every weapon item the copters make.
    FreeObjectRegistries();
    testkit::AddWeaponTemplates();
    FramesPerSecond = 30;
    gpComm->connected = 0;
    gpComm->isHost = 0;
    CreateArmyForces();
    for (int t = 0; t < kCopterTypeCount; ++t) AddCopterDef(Def(t));
    // A test that adds a definition later has to sort again before it creates a copter, as
    // CreationRefusals does.
    SortCopterDefs();
    root.Put("data/ani/body.ani", BodyAni());
    root.Put("data/ani/body_sha.ani", BodyAni());
    // This is the nose gun named in Def. With a range of 300 an enemy 150 away is reached and one
    // 380 away is not.
    WeaponInfo[72].range = 300;
    WeaponInfo[73].value8 = 0;
  }
  void TearDown() override {
    for (Copter* c : copters_) CopterFree(c, 1);
    copters_.clear();
    testkit::FreeCombatItems();
    FreeObjectRegistries();
    FreeArmyForces();
    CopterReset();
    FreeCopterDefs();
    UnitDefsReset();
    // A failed ASSERT leaves a test before its own reset lines, so the network state is put back
    // here too.
    GameInfo.NetworkMode = 0;
    gpComm->connected = 0;
    gpComm->isHost = 0;
    LocalArmy = 0;
    WorldTest::TearDown();
    FreeAnimFrames();
    FileioReset();
  }

  static CopterDef Def(int type) {
    // Round rates keep the expected values easy to work out: 100 a second is 10 in a 100 ms frame.
    CopterDef d{};
    d.type = type;
    d.slotCount = type == kCopterAttack ? 16 : 8;
    d.coastTurnRate = 64;
    d.maxSpeed = 200;
    d.brakeRate = 100;
    d.climbRate = 50;
    d.accelRate = 100;
    d.turnRate = 128;
    d.health = 200;
    d.collisionDamage = 5;
    d.weaponType = 72;
    d.height = 32;
    d.clearance = 40;
    d.thrustTurnRate = 128;
    std::snprintf(d.bodyAni, sizeof d.bodyAni, "body.ani");
    return d;
  }

  // One 16 x 16 frame under every body command.
  static std::vector<uint8_t> BodyAni() {
    testkit::AniFile file;
    file.frames.push_back(testkit::AniBlock(16, 16, 20));
    for (int id : {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 313, 315, 316, 500, 610})
      file.commands.push_back(testkit::AniSequence(id, 0, 1, 1, 100, 0, false));
    return testkit::WriteAni(file);
  }

  Copter* Create(const char* name = "captain", int x = 400, int y = 400, int altitude = 0, int army = 0,
                 int type = kCopterScout) {
    Copter* c = CopterCreate(type, name, x, y, altitude, army, army, kItemMap, 0, 0, 0);
    // A refused creation gives null, which is returned but not listed.
    if (c) copters_.push_back(c);
    return c;
  }
  // Does not free the copter. A test that calls CopterFree itself must also call this, or TearDown
  // frees it a second time.
  void Forget(Copter* c) { copters_.erase(std::remove(copters_.begin(), copters_.end(), c), copters_.end()); }

  // A weapon item off the map with its type and count.
  Item* Weapon(int type, int count, int x = 0, int y = 0) {
    const ObjectId id = MakeObjId(45, type, 0);
    int templ = TemplateIndexOfId(id);
    // The template is added on the first use of a type; later calls find its index.
    if (templ < 0) templ = testkit::AddObjectTemplate(id, 1, 8);
    return WeaponCreate(nullptr, 0, templ, PackPoint(x, y), kItemMap, count, 1);
  }

  static void Hold(int action, bool down) { KeysNow[DefaultKeyBindings[action].scanCode] = down ? 0x80 : 0; }

  // Runs n frames of the given length on the game clock.
  static void Frames(Copter* c, int n, uint32_t ms = 100) {
    SetFrame(ms);
    for (int i = 0; i < n; ++i) {
      // The clock moves before the update, so the first update already sees the time one frame
      // later.
      GameInfo.GameClockMs += ms;
      CopterUpdate(c);
    }
  }

  testkit::ScratchDataDir root;
  std::vector<Copter*> copters_;
};
