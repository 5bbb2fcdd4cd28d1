// The demo's definition files as mkdemo writes them: every file reads
// whole, and every type the game looks up has its row.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/harness.h"
#include "tests/units/units_fixture.h"
#include "shell/anim.h"
#include "units/CopParse.h"
#include "units/copter.h"
#include "units/creature.h"
#include "units/copterglobals.h"
#include "units/TrpParse.h"
#include "units/actions.h"
#include "units/trooper.h"
#include "units/WeapParse.h"
#include "shell/anim.h"

namespace {

class DemoDefs : public DefsTest {
 protected:
  void SetUp() override {
    DefsTest::SetUp();
    demo = testkit::MakeTempDir("demodefs");
    ASSERT_EQ(std::system((std::string(SKYVANE_MKDEMO) + " " + demo).c_str()), 0);
    plat::SetCurrentDir(demo);
    InitBasePath();
  }
  void TearDown() override {
    DefsTest::TearDown();
    std::filesystem::remove_all(demo);
  }
  std::string demo;
};

TEST_F(DemoDefs, EveryFileReadsWholeAndFillsItsTable) {
  ASSERT_EQ(ChangeToDataDir("aai"), 1);
  for (const char* name : {"Troop.aai", "Weapon.aai", "vehicle.aai", "copter.aai", "insect.aai"})
    EXPECT_EQ(DefParseInfoFile(name), 1) << name;
  LoadAaiFiles();

  for (int row = 1; row < kTroopStatsRows; ++row) {
    EXPECT_GT(TroopStats[row].health, 0) << row;
    EXPECT_GT(TroopStats[row].animSpeed, 0) << row;
    EXPECT_GE(TroopStats[row].reloadFactor, 1.0f) << row;
  }
  for (int type = 0; type < kVehicleTypeCount; ++type) {
    const VehicleDef* v = FindVehicleDef(type);
    ASSERT_NE(v, nullptr) << type;
    EXPECT_GT(v->health, 0) << type;
    EXPECT_NE(FindWeaponDef(VehicleTypes[type].weaponType), nullptr) << type;
  }
  for (int type = 0; type < kCopterTypeCount; ++type) {
    const CopterDef* c = FindCopterDef(type);
    ASSERT_NE(c, nullptr) << type;
    EXPECT_NE(FindWeaponDef(c->weaponType), nullptr) << type;
    EXPECT_GT(c->clearance, 0) << type;
    EXPECT_LE(c->slotCount, kMaxCopterSlots) << type;
  }
  for (int type = 0; type < kInsectTypeCount; ++type) {
    const InsectDef* i = FindInsectDef(type);
    ASSERT_NE(i, nullptr) << type;
    EXPECT_NE(FindWeaponDef(i->weaponType), nullptr) << type;
  }
  // Every weapon type that has a keyword has a row, once.
  for (int type = 0; type < kWeaponTypeCount; ++type) {
    if (type == 98 || type == 105) continue;
    EXPECT_EQ(WeaponInfo[type].type, type) << type;
  }
  EXPECT_EQ(WeaponDefs.count, kWeaponTypeCount - 2);
  EXPECT_GT(WeaponInfo[kWeaponMedkit].damage, 0);
}

// Every image command the shots, blasts and pick-ups start is in the
// demo's sets.
TEST_F(DemoDefs, CombatImagesHaveEveryCommandTheCodeStarts) {
  struct SetCase {
    const char* file;
    std::vector<int> commands;
  } sets[] = {
      {"missile.ani", {450, 451, 648, 95, 96, 98, 97, 94, 90, 640, 622, 632, 624, 626, 627, 628, 642, 625, 637, 623,
                       647, 620, 532, 634, 631, 630, 91, 629, 638}},
      {"explosions.ani", {713, 712, 140, 148, 130, 715, 189, 149, 139, 129, 150, 533, 716, 704, 711, 144, 121, 146,
                          125, 128, 120}},
      {"powerup.ani", {600, 521}},
      {"weapon_sha.ani", {601}},
  };
  for (const SetCase& s : sets) {
    Anim set{};
    ASSERT_EQ(AnimLoad(s.file, &set, nullptr, 0, 0), 1) << s.file;
    DisplayElement e{};
    e.anim = &set;
    for (int command : s.commands) EXPECT_TRUE(AnimHasCommand(&e, command)) << s.file << " " << command;
    AnimFree(&set);
  }
  FreeAnimFrames();
}

TEST_F(DemoDefs, EveryCopterTypeLoadsItsAnimations) {
  LoadAaiFiles();
  CopterReset();
  for (int type = 0; type < kCopterTypeCount; ++type) {
    ASSERT_EQ(CopterLoadType(type), 1) << type;
    const CopterTypeAssets& a = CopterGlobals.types[type];
    for (const Anim* set : {&a.body, &a.bodyShadow, &a.second, &a.secondShadow}) EXPECT_TRUE(AnimIsLoaded(set)) << type;
    for (int command : {300, 304, 309, 313}) {
      bool found = false;
      for (int i = 0; i < a.body.commandCount; ++i) found = found || a.body.commands[i].id == command;
      EXPECT_TRUE(found) << type << " " << command;
    }
    EXPECT_GT(a.footprints[0].count, 0) << type;
  }
  EXPECT_TRUE(AnimIsLoaded(&CopterGlobals.forwardGuns[0]));
  EXPECT_TRUE(AnimIsLoaded(&CopterGlobals.forwardGuns[1]));
  EXPECT_TRUE(AnimIsLoaded(&CopterGlobals.lights));
  Anim rope{};
  EXPECT_EQ(AnimLoad("winch.ani", &rope, nullptr, 10, 0), 1);
  AnimFree(&rope);
  CopterReset();
  FreeAnimFrames();
}

// Every trooper type's set loads and has a command for every action.
TEST_F(DemoDefs, EveryTrooperTypeLoadsItsAnimations) {
  for (int type = 0; type < kTrooperTypes; ++type) {
    ASSERT_EQ(LoadTrooperAnimations(type), 1) << type;
    DisplayElement e{};
    e.anim = TrooperAnimSet(type);
    for (int action = 0; action < kActionCount; ++action) {
      for (int hero = 0; hero < 2; ++hero) {
        const int id = ActionCommand(action, hero);
        if (id > 0) {
          EXPECT_TRUE(AnimHasCommand(&e, id)) << type << " " << id;
        }
      }
    }
  }
  FreeTrooperAnimations();
  FreeAnimFrames();
}

// A dying trooper topples: every death command ends, held, on a picture of
// him lying, wider than he stands tall; the living stand upright.
TEST_F(DemoDefs, DeadTroopersLieWhereTheLivingStand) {
  auto lastFrames = [](const Anim* set, int id) {
    std::vector<const Sprite*> out;
    for (int i = 0; i < set->commandCount; ++i) {
      const AnimCommand& c = set->commands[i];
      if (c.id != id || !c.sequence) continue;
      const AnimSequence& s = *c.sequence;
      for (int d = 0; d < s.dirCount; ++d)
        out.push_back(AnimFrameSprite(s.frames[d * s.framesPerDir + s.framesPerDir - 1][1]));
    }
    return out;
  };
  auto lying = [](const Sprite* sprite) { return sprite && sprite->size.right > sprite->size.bottom; };
  for (int type = 0; type < kTrooperTypes; ++type) {
    ASSERT_EQ(LoadTrooperAnimations(type), 1) << type;
    const Anim* set = TrooperAnimSet(type);
    for (int hero = 0; hero < 2; ++hero) {
      for (int action = 32; action <= 36; ++action) {
        const std::vector<const Sprite*> frames = lastFrames(set, ActionCommand(action, hero));
        ASSERT_FALSE(frames.empty()) << type << " " << action;
        for (const Sprite* f : frames) EXPECT_TRUE(lying(f)) << type << " death action " << action;
      }
      for (const Sprite* f : lastFrames(set, ActionCommand(1, hero))) EXPECT_FALSE(lying(f)) << type << " standing";
    }
  }
  FreeTrooperAnimations();
  FreeAnimFrames();
}

}  // namespace

namespace {

// Hits of a weapon row that bring down an insect: each hit deals the row's
// damage times its factor against the insect (airborne or on the ground),
// less the insect's armour; 0 when it never gets through.
int HitsToKill(const WeaponInfoRow& gun, const InsectDef& insect, bool airborne) {
  const int amount = static_cast<int>((airborne ? gun.airFactor : gun.vehicleFactor) * static_cast<float>(gun.damage));
  const int loss = amount - std::min(amount, insect.armour);
  return loss > 0 ? (insect.health + loss - 1) / loss : 0;
}

}  // namespace

// The grove is won by a player who clicks at each insect: the nose gun
// brings each down in a few seconds of clicks, while the squad's rifles
// never get through the roach's shell, so the squad cannot win it alone.
TEST_F(DemoDefs, TheGrovesInsectsFallToTheNoseGunButTheRoachTurnsRifles) {
  ASSERT_EQ(ChangeToDataDir("aai"), 1);
  for (const char* name : {"Troop.aai", "Weapon.aai", "vehicle.aai", "copter.aai", "insect.aai"})
    ASSERT_EQ(DefParseInfoFile(name), 1) << name;
  LoadAaiFiles();
  const WeaponInfoRow& noseGun = WeaponInfo[72];
  ASSERT_GT(noseGun.damage, 0);
  const struct {
    int type;
    bool airborne;
    int most;  // about ten seconds of clicks at three a second
  } insects[] = {{kInsectRoach, false, 30}, {kInsectMutantFlea, false, 30}, {kInsectMutantFlea, true, 10},
                 {kInsectMutantFly, true, 10}};
  for (const auto& i : insects) {
    SCOPED_TRACE(::testing::Message() << "insect " << i.type << (i.airborne ? " in the air" : " on the ground"));
    const InsectDef* def = FindInsectDef(i.type);
    ASSERT_NE(def, nullptr);
    const int hits = HitsToKill(noseGun, *def, i.airborne);
    EXPECT_GT(hits, 0);
    EXPECT_LE(hits, i.most);
  }
  for (int rifle : {1, 9, 10}) EXPECT_EQ(HitsToKill(WeaponInfo[rifle], *FindInsectDef(kInsectRoach), false), 0) << rifle;
  // The fly keeps its distance from the helicopter, so it must be slow
  // enough for a hand following it with the pointer.
  EXPECT_LE(FindInsectDef(kInsectMutantFly)->maxSpeed, 100);
}
