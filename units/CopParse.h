#pragma once
// Copter and insect definitions: one row per helicopter type (copter.aai)
// and per insect type (insect.aai); a later line of a type replaces the
// earlier one.
#include <cstdint>

#include "units/deftable.h"

constexpr int kCopterTypeCount = 4;
constexpr int kInsectTypeCount = 8;
constexpr int kMaxCopterSlots = 16;
constexpr int kAniNameSize = 16;

struct CopterDef {
  int32_t type;  // CopterType
  int32_t slotCount;
  int32_t coastTurnRate;
  int32_t maxSpeed;
  int32_t brakeRate;
  int32_t climbRate;
  int32_t accelRate;
  int32_t turnRate;
  int32_t health;
  int32_t collisionDamage;
  int32_t reserved;
  int32_t weaponType;
  int32_t flightHeightsFlag;
  int32_t height;
  int32_t clearance;
  int32_t thrustTurnRate;
  char bodyAni[kAniNameSize];
  char gunAni[kAniNameSize];
};

struct InsectDef {
  int32_t type;  // InsectType
  int32_t maxSpeed;
  int32_t brakeRate;
  int32_t climbRate;
  int32_t accelRate;
  int32_t turnRate;
  int32_t health;
  int32_t collisionDamage;
  int32_t armour;
  int32_t weaponType;
  int32_t flightHeightsFlag;
  int32_t clearance;
  char ani[kAniNameSize];
  int32_t wanderInterval;
  int32_t wanderTurn;
};

extern DefRowTable<CopterDef> CopterDefs;
extern DefRowTable<InsectDef> InsectDefs;

// Keyword handlers of ids 148..151 and 152..159: 0 when the row was stored,
// else non-zero.
int DefCopterParse(int32_t id, char* line);
int DefInsectParse(int32_t id, char* line);
void AddCopterDef(const CopterDef& row);
void AddInsectDef(const InsectDef& row);
void SortCopterDefs();
void SortInsectDefs();
const CopterDef* FindCopterDef(int type);
const InsectDef* FindInsectDef(int type);
void FreeCopterDefs();
void FreeInsectDefs();
