/*
 * Loads the definition files and copies what they hold on weapons and troopers into two fixed
 * arrays, indexed by number. LoadAaiFiles sets the order: free the old tables, parse the common
 * files, add the mission's objects, sort, then fill WeaponInfo and TroopStats from the finished
 * tables. A file that fails to parse is only reported, and loading goes on with the rest.
 */
#include "units/unitdefs.h"

#include <cstring>

#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "units/CopParse.h"
#include "units/TrpParse.h"
#include "units/VehParse.h"
#include "world/objdefs.h"

WeaponInfoRow WeaponInfo[kWeaponTypeCount];
TroopStatsRow TroopStats[kTroopStatsRows];

namespace {

void ParseOrReport(const char* name) {
  if (!DefParseInfoFile(name)) DebugPrint("Couldn't parse %s!\n", name);
}

}  // namespace

// Negative parts are refused one by one because the others could hide them: type 1, difficulty -1,
// grade 1 would give (4 - 1) x 3 + 1 = 10, a row that exists.
const TroopStatsRow* TroopStatsFor(int type, int difficulty, int grade) {
  const int row = TroopStatsRowIndex(type, difficulty, grade);
  return type >= 0 && difficulty >= 0 && grade >= 0 && row >= 0 && row < kTroopStatsRows ? &TroopStats[row] : nullptr;
}

void FreeAaiTables() {
  FreeObjectDefs();
  FreeVehicleDefs();
  FreeCopterDefs();
  FreeInsectDefs();
  FreeWeaponDefs();
  FreeTroopTable();
}

void BuildWeaponInfo() {
  for (int type = 0; type < kWeaponTypeCount; ++type) {
    WeaponInfoRow& row = WeaponInfo[type];
    // Clearing first means a type without a definition reads as zeros, not as values from an
    // earlier load.
    row = WeaponInfoRow{};
    const WeaponDef* def = FindWeaponDef(type);
    if (!def) continue;
    row.type = def->type;
    row.reload = def->reload;
    row.speed = def->speed;
    row.climb = def->climb;
    row.range = def->range;
    row.minRange = def->minRange;
    row.maxCarried = def->maxCarried;
    row.damage = def->damage;
    row.explosionDamage = def->explosionDamage;
    row.trooperFactor = def->trooperFactor;
    row.vehicleFactor = def->vehicleFactor;
    row.behindFactor = def->behindFactor;
    row.airFactor = def->airFactor;
    row.flag9 = def->flag9;
    row.flag16 = def->flag16;
    row.powerupWeight = def->powerupWeight;
    row.powerupCount = def->powerupCount;
    row.value8 = def->value8;
    row.value6 = def->value6;
  }
}

void BuildTroopStats() {
  for (int type = 0; type < kTrooperTypeCount; ++type) {
    for (int difficulty = 0; difficulty < 4; ++difficulty) {
      for (int grade = 1; grade <= 3; ++grade) {
        const TroopRecord* r = FindTroopRecord(type, difficulty, grade);
        if (!r) continue;
        TroopStatsRow& row = TroopStats[TroopStatsRowIndex(type, difficulty, grade)];
        row.range = r->weaponRange;
        row.facingTolerance = r->facingTolerance;
        row.outsideRange = r->outsideRange;
        const float reload = static_cast<float>(r->reloadPercent) * 0.01f;
        // The factor never drops below 1: 150 percent gives 1.5, while 80 percent is raised to 1.
        row.reloadFactor = reload < 1.0f ? 1.0f : reload;
        row.poseChance = r->hitReaction;
        row.health = r->health;
        row.animSpeed = r->animSpeed;
      }
    }
  }
}

void LoadAaiFiles() {
  FreeAaiTables();
  if (ChangeToDataDir("aai")) {
    for (const char* name : {"Troop.aai", "Weapon.aai", "vehicle.aai", "Object.aai", "Game.aai", "copter.aai",
                             "insect.aai"})
      ParseOrReport(name);
  } else {
    DebugPrint("Couldn't parse %s!\n", "aai");
  }
  // Mission objects add to the common ones.
  if (GameInfo.MissionFolder[0] && ChangeToDataDir(GameInfo.MissionFolder)) ParseOrReport("Object.aai");
  // Comes after the last parse so that the mission's objects are sorted in too, and before the
  // builders look anything up.
  SortDefinitionTables();
  BuildWeaponInfo();
  BuildTroopStats();
}
