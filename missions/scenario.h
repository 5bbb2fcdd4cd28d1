#pragma once
// Scenario armies: the troopers a map's "SCEN" chunk lists for each army,
// created at level load.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "missions/missionlist.h"

// The kind of an army's hero; kinds 0 to 5 name the trooper's weapon.
constexpr uint32_t kScenarioHero = 0x8005;

struct ScenarioUnit {
  uint32_t kind;
  int16_t x;
  int16_t y;
  uint8_t facing;
  uint8_t hold;   // holds its ground (ignore mode)
  uint8_t third;  // kept, not used
  char name[81];
};
struct ScenarioArmyList {
  std::vector<ScenarioUnit> units;
};
struct ScenarioBlock {
  char name[16];
  ScenarioArmyList armies[4];  // green, tan, blue, grey
};

// Reads the scenario blocks of a map's "SCEN" chunk (copying what it keeps);
// the number of blocks, 0 for a malformed chunk (a bad block name, a count
// or a name running past the data).
int ReadScenarioChunk(const uint8_t* data, size_t size);
// One army list: the bytes it took, 0 when it runs past the data.
int ReadScenarioArmy(ScenarioArmyList* army, const uint8_t* data, size_t size);
// Creates the units of the first scenario's armies; 0 when none was read.
int SpawnScenarioArmies();
// The block read into a slot (0: Scenario1), or null.
const ScenarioBlock* ScenarioBlockAt(int slot);
// Frees the scenario blocks and the mission list (level teardown).
void FreeScenario();
