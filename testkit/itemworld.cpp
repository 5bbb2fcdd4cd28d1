/*
 * Fills the global unit tables with made-up definitions and writes the animation files they refer
 * to into a scratch folder. The constructor resets the platform and file layers, writes the first
 * files, makes the folder the current data root, and only then loads or registers the copters,
 * insects and vehicles. The destructor clears those tables again. As the tables are global, two
 * objects alive at once would overwrite each other's rows.
 */
#include "testkit/resets.h"
#include "testkit/itemworld.h"

#include "units/VehParse.h"
#include "units/deftable.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/anim.h"
#include "shell/army.h"
#include "shell/fileio.h"
#include "testkit/ani.h"
#include "testkit/copterrig.h"
#include "units/CopParse.h"
#include "units/airmine.h"
#include "units/balloon.h"
#include "units/copter.h"
#include "units/explosions.h"
#include "units/goodies.h"
#include "units/weapon.h"
#include "units/winchable.h"
#include "units/creature.h"
#include "units/puck.h"
#include "units/trooper.h"
#include "testkit/weapons.h"
#include "units/unitdefs.h"

namespace testkit {

std::vector<uint8_t> FlyerBodyAni() {
  AniFile f;
  f.frames.push_back(AniBlock(48, 48, 20, true));
  // The 15 commands share the one frame, so whichever of them is shown, the picture is the same.
  for (int id = 400; id <= 412; ++id) f.commands.push_back(AniSequence(id, 0, 1, 1, 100, 0, false));
  for (int id : {510, 512}) f.commands.push_back(AniSequence(id, 0, 1, 1, 100, 0, false));
  return WriteAni(f);
}

ItemKinds::ItemKinds() {
  plat::Init(plat::Backend::Test);
  FileioReset();
  CreateArmyForces();
  UnitDefsReset();
  for (int type = 0; type < kTrooperTypes; ++type)
    for (int d = 0; d < 4; ++d)
      for (int g = 0; g < 3; ++g) {
        // Difficulty d picks the row but not its values: type 2 at grade 1 gets a health of 100 +
        // 20 + 1 = 121 in all four rows.
        TroopStatsRow& row = TroopStats[TroopStatsRowIndex(type, d, g)];
        row.health = TrooperHealth(type, g);
        row.animSpeed = 100;
      }
  AniFile trooper;
  for (int i = 0; i < 3; ++i) trooper.frames.push_back(AniBlock(8, 8, 20));
  for (int id = 1; id <= 70; ++id) trooper.commands.push_back(AniSequence(id, 0, 3, 1, 100, 0, false));
  const std::vector<uint8_t> trooperAni = WriteAni(trooper);
  for (int type = 0; type < kTrooperTypes; ++type) root_.Put(std::string("data/ani/") + TrooperAnimFile(type), trooperAni);
  const std::vector<uint8_t> flyer = FlyerBodyAni();
  for (const char* name : {"balloon.ani", "puck.ani", "airmine.ani", "insect.ani"}) root_.Put(std::string("data/ani/") + name, flyer);
  root_.Put("data/ani/body.ani", CopterBodyAni());
  AniFile log;
  log.frames.push_back(AniBlock(48, 16, 20));
  for (int id : {kWinchableRestCommand, kWinchableLiftedCommand})
    log.commands.push_back(AniSequence(id, 0, 1, 1, 100, 0, false));
  root_.Put("data/ani/log.ani", WriteAni(log));
  // The root must be current before InitBasePath runs, and both must come before the insect loop
  // below, which loads animations.
  plat::SetCurrentDir(root_.Path());
  InitBasePath();

  CopterReset();
  DefineTestCopters();

  CreatureReset();
  FreeInsectDefs();
  for (int type = 0; type < kInsectTypeCount; ++type) {
    InsectDef d{};
    d.type = type;
    d.maxSpeed = 100;
    d.brakeRate = 50;
    // Only types 3 to 5 get a climb rate; the others keep 0.
    d.climbRate = (type >= 3 && type <= 5) ? 40 : 0;
    d.accelRate = 400;
    d.turnRate = 200;
    d.health = kInsectHealth;
    d.collisionDamage = 7;
    d.armour = kInsectArmour;
    d.clearance = 20;
    d.wanderInterval = 800;
    d.wanderTurn = 30;
    std::strcpy(d.ani, "insect.ani");
    AddInsectDef(d);
    // insect.ani is already in the folder at this point, and the definition is added before its
    // animations are loaded.
    CreatureLoadAnims(type);
  }
  SortInsectDefs();

  // Every vehicle type a jeep's row, with a body and turret to show.
  VehParseReset();
  for (int type = 0; type < kVehicleTypeCount; ++type) {
    VehicleDef def{type, 4, 80, -40, 100, 50, 100, 30, 2};
    DefRowAppend(VehicleDefs, def, 50);
    root_.Put(std::string("data/ani/") + VehicleTypes[type].bodyAni, WriteAni(VehicleAni(40, 24, 12)));
    // A type without a turret has a null name here, which must not reach the string concatenation.
    if (VehicleTypes[type].turretAni)
      root_.Put(std::string("data/ani/") + VehicleTypes[type].turretAni, WriteAni(VehicleAni(20, 6, 12)));
  }
  SortVehicleDefs();
}

// The scratch folder is a member, so it is destroyed after this body has run and its files outlast
// the frees below.
ItemKinds::~ItemKinds() {
  VehicleTypesFree();
  VehParseReset();
  CreatureReset();
  FreeInsectDefs();
  CopterReset();
  FreeCopterDefs();
  TrooperReset();
  BalloonFreeAnims();
  FreePuckAnims();
  AirmineFreeAnims();
  WinchableTypesFree();
  FreeAnimFrames();
  UnitDefsReset();
  FreeArmyForces();
  FileioReset();
}

}  // namespace testkit
