#pragma once
// Trooper definitions: one line per trooper type, difficulty and grade,
// read into a table that the unit-table builder turns into trooper stats.
#include <cstdint>

#include "units/deftable.h"

struct TroopRecord {
  int32_t type;  // TrooperType
  int32_t difficulty;  // 0 E, 1 M, 2 H, 3 P
  int32_t grade;
  int32_t health;
  int32_t facingTolerance;
  int32_t weaponRange;
  int32_t outsideRange;
  int32_t reloadPercent;
  int32_t hitReaction;
  int32_t animSpeed;  // percent
};
static_assert(sizeof(TroopRecord) == 40);

extern DefRowTable<TroopRecord> TroopDefs;

// Trooper types 0..25; 25 is the hero.
constexpr int kTrooperTypeCount = 26;

// Keyword handler of the 26 trooper keywords: 0 when a row was added, else
// the number of the failing token (the keyword is 1).
int ParseTroopLine(int32_t id, char* line);
void SortTroopTable();
int CompareTroopRecords(const void* a, const void* b);
// A row with exactly this key, after the sort; null when there is none.
const TroopRecord* FindTroopRecord(int type, int difficulty, int grade);
void FreeTroopTable();
