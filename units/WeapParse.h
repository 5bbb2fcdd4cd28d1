#pragma once
// Weapon definitions: one row of tuning numbers per weapon type, and the
// map from the definition keywords to weapon types.
#include <cstddef>
#include <cstdint>

#include "units/deftable.h"

// Weapon types 0..116; 117 means no such weapon.
constexpr int kWeaponTypeCount = 117;
constexpr int kNoWeaponType = 117;
constexpr int kWeaponMedkit = 22;

// One definition line. The line's values are not stored in the order they
// are read (value n is the n-th number after the keyword).
struct WeaponDef {
  int32_t type;
  int32_t reload;           // value 1, ms
  int32_t speed;            // value 2
  int32_t climb;            // value 3
  int32_t minRange;         // value 5; -2 exempts the weapon from fast-fire halving
  int32_t range;            // value 4
  int32_t maxCarried;       // value 7
  int32_t flag9;            // value 9
  int32_t damage;           // value 10
  int32_t explosionDamage;  // value 11
  float trooperFactor;      // value 12
  float vehicleFactor;      // value 13
  float behindFactor;       // value 14
  float airFactor;          // value 15
  int32_t flag16;           // value 16
  int32_t powerupWeight;    // value 17
  int32_t powerupCount;     // value 18
  int32_t value8;           // value 8: fall time, or a count or duration by type
  int32_t value6;           // value 6: homing turn rate, paint time
};
static_assert(sizeof(WeaponDef) == 19 * 4);
static_assert(offsetof(WeaponDef, minRange) == 16 && offsetof(WeaponDef, trooperFactor) == 40);
static_assert(offsetof(WeaponDef, flag16) == 56 && offsetof(WeaponDef, value6) == 72);

extern DefRowTable<WeaponDef> WeaponDefs;

// The weapon type of a definition keyword id; 117 for any other id.
int GetWeaponType(int32_t keywordId);
// Keyword handler of every weapon keyword: 0 when the row was added, else
// the position of the failing token (the keyword is 1).
int DefWeaponParse(int32_t id, char* line);
// Orders definition rows by their leading type word (weapon and vehicle rows).
int CompareDefType(const void* a, const void* b);
void SortWeaponDefs();
const WeaponDef* FindWeaponDef(int type);
void FreeWeaponDefs();
