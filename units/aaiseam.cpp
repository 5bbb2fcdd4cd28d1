/*
 * Feeds the definition files of the aai folder, then the mission's Object.aai, to the parser; a
 * file that fails is reported and the rest are still tried.
 */
#include "units/aaiseam.h"

#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "shell/memory.h"
#include "shell/seamcalls.h"

void LoadAaiFiles() {
  SeamCalled("LoadAaiFiles");
  auto parse = [](const char* file) {
    if (!DefParseInfoFile(file)) DebugPrint("Couldn't parse %s!\n", file);
  };
  // The names are relative, so parsing waits on a successful folder change.
  if (ChangeToDataDir("aai"))
    for (const char* file : {"Troop.aai", "Weapon.aai", "vehicle.aai", "Object.aai", "Game.aai", "copter.aai",
                             "insect.aai"})
      parse(file);
  if (ChangeToDataDir(GameInfo.MissionFolder)) parse("Object.aai");
}

void FreeAaiTables() { SeamCalled("FreeAaiTables"); }

int32_t WeaponInfo[kWeaponTypeCount][20] = {};
