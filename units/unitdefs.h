#pragma once
// The unit and weapon definition tables of a level: the definition files
// are read into their parsed tables, from which two fixed tables are built
// for the game's fast paths: weapon info per weapon type and trooper stats
// per trooper type, difficulty and grade.
#include <cstddef>
#include <cstdint>

#include "units/WeapParse.h"

// One row per weapon type; a type without a definition line is all zero.
struct WeaponInfoRow {
  int32_t type;
  int32_t reload;  // ms
  int32_t speed;
  int32_t climb;
  int32_t range;     // 0: no range band
  int32_t minRange;  // -2: exempt from fast-fire halving
  int32_t maxCarried;
  int32_t damage;  // the medkit's heal amount
  int32_t explosionDamage;
  float trooperFactor;
  float vehicleFactor;
  float behindFactor;
  float airFactor;
  int32_t flag9;
  int32_t flag16;
  int32_t powerupWeight;
  int32_t powerupCount;
  int32_t value8;
  int32_t value6;
  int32_t shotCounter;  // 0 when built; tracer choice of some guns
};
static_assert(sizeof(WeaponInfoRow) == 80);
static_assert(offsetof(WeaponInfoRow, range) == 16 && offsetof(WeaponInfoRow, trooperFactor) == 36);
static_assert(offsetof(WeaponInfoRow, airFactor) == 48 && offsetof(WeaponInfoRow, flag9) == 52);
static_assert(offsetof(WeaponInfoRow, value6) == 72 && offsetof(WeaponInfoRow, shotCounter) == 76);
extern WeaponInfoRow WeaponInfo[kWeaponTypeCount];

// Row (type x 4 + difficulty) x 3 + grade; row 0 is never filled.
struct TroopStatsRow {
  int32_t range;            // sight and weapon range
  int32_t facingTolerance;  // direction units
  int32_t outsideRange;     // range outside the facing tolerance
  float reloadFactor;       // never below 1.0
  int32_t poseChance;       // out of 256
  int32_t health;
  int32_t unused;
  int32_t animSpeed;  // percent
};
static_assert(sizeof(TroopStatsRow) == 32);
constexpr int kTroopStatsRows = 313;
extern TroopStatsRow TroopStats[kTroopStatsRows];
inline int TroopStatsRowIndex(int type, int difficulty, int grade) { return (type * 4 + difficulty) * 3 + grade; }
// The row of a unit's stats key, or null when the key lies outside the table.
const TroopStatsRow* TroopStatsFor(int type, int difficulty, int grade);

// Reads the seven common definition files and the mission's object file,
// sorts the tables and builds WeaponInfo and TroopStats.
void LoadAaiFiles();
// Frees the parsed tables (object, vehicle, copter, insect, weapon, troop).
void FreeAaiTables();
// The two build steps of LoadAaiFiles, for readers of definitions in memory.
void BuildWeaponInfo();
void BuildTroopStats();
