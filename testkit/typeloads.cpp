/*
 * Runs the game's animation loaders on bytes handed in by a test. Each loading function finds the
 * file name its type reads and gives name, bytes and loader to WithAniFiles, which makes a scratch
 * folder the data root for that one call and returns the loader's result.
 */
#include "testkit/typeloads.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/fileio.h"
#include "testkit/datadir.h"
#include "units/VehParse.h"
#include "units/creature.h"
#include "units/CopParse.h"
#include "units/winchable.h"

namespace testkit {

namespace {

// Runs load with a scratch root holding the files as the data root.
template <typename Load>
int WithAniFiles(const std::vector<std::pair<std::string, const std::vector<uint8_t>*>>& files, Load load) {
  // Declared first, so the folder lasts until the working folder has been put back.
  ScratchDataDir root;
  for (const auto& [name, bytes] : files)
    if (!name.empty() && bytes && !bytes->empty()) root.Put("data/ani/" + name, *bytes);
  const std::string cwd = plat::CurrentDir();
  char base[sizeof BasePath];
  std::memcpy(base, BasePath, sizeof base);
  plat::SetCurrentDir(root.Path());
  InitBasePath();
  const int loaded = load();
  plat::SetCurrentDir(cwd);
  // An empty saved path means none was set before, so it is worked out afresh, now from the
  // restored folder.
  if (base[0]) std::memcpy(BasePath, base, sizeof base);
  else InitBasePath();
  return loaded;
}

}  // namespace

int LoadCreatureTypeAnims(int type, const std::vector<uint8_t>& body) {
  const InsectDef* def = FindInsectDef(type);
  if (!def) return 0;
  return WithAniFiles({{def->ani, &body}}, [type] { return CreatureLoadAnims(type); });
}

int LoadVehicleTypeAnims(int type, const std::vector<uint8_t>& body, const std::vector<uint8_t>& turret) {
  if (type < 0 || type >= kVehicleTypeCount) return 0;
  const VehicleTypeInfo& info = VehicleTypes[type];
  // A null turret name becomes an empty one, because a string cannot be built from null, and
  // WithAniFiles skips empty names.
  return WithAniFiles({{info.bodyAni, &body}, {info.turretAni ? info.turretAni : "", &turret}},
                      [type] { return VehicleTypeLoad(type); });
}

int LoadWinchableTypeAnims(int type, const std::vector<uint8_t>& body) {
  WinchableTypesFree();
  // The log is the one winchable type.
  return WithAniFiles({{"log.ani", &body}}, [type] { return WinchableTypeLoad(type); });
}

}  // namespace testkit
