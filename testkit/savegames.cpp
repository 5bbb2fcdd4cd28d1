/*
 * Makes saved games with the game's own writer and returns them as named byte strings. One blank
 * map is saved with little more than the mission fields set, then again with a name, a timer, a
 * camera position and a screen shake added.
 */
#include "testkit/maps.h"
#include "testkit/savegames.h"

#include <cstdio>

#include "missions/nametable.h"
#include "missions/timers.h"
#include "shell/gameinfo.h"
#include "shell/savegame.h"
#include "shell/savestream.h"
#include "world/map.h"

namespace testkit {

std::vector<std::pair<std::string, std::vector<uint8_t>>> SaveGameSeeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  MapCreateBlank(kSeedMapWidth, kSeedMapHeight);
  FinishMapLayers();
  GameInfo.GameMode = kModeGame;
  GameInfo.MenuState = 44;
  GameInfo.MissionNumber = 2;
  GameInfo.MissionPart = 1;
  GameInfo.NextGameMode = -1;
  std::snprintf(GameInfo.MissionFolder, sizeof GameInfo.MissionFolder, "data\\island");
  std::snprintf(GameInfo.MapName, sizeof GameInfo.MapName, "island");
  SaveStream s;
  // A save that fails only leaves its seed out. The bytes are copied, so using s again below does
  // not touch this seed.
  if (BuildSaveImage(&s)) seeds.emplace_back("empty_world", s.data);
  InitNameTable();
  AddNameTableName("tally", kNameVariable, 3);
  GameInfo.GameClockMs = 5000;
  CreateTimer(2500, 0, 500, 4, kTimerNewId, 0);
  MapState.CameraCentre = MapPoint{120, 90};
  MapState.Shake = ScreenShake{500, 1.0f, 16, -1.0f, 35, 2};
  if (BuildSaveImage(&s)) {
    seeds.emplace_back("names_timers_shake", s.data);
    // Half the size, rounded down: 1001 bytes would keep 500.
    std::vector<uint8_t> cut(s.data.begin(), s.data.begin() + static_cast<long>(s.data.size() / 2));
    seeds.emplace_back("bad-truncated", cut);
  }
  return seeds;
}

}  // namespace testkit
