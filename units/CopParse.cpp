/*
 * Turns definition lines into copter and insect rows and finds them again by type. A handler
 * checks the keyword id, reads the tokens in a fixed order into a zeroed local row and stores it
 * only when complete, so a bad line leaves the table as it was. Adding does not keep the rows in
 * order, so the sort belongs after the last line and before the first lookup.
 */
#include "units/CopParse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/defparse.h"
#include "shell/memory.h"
#include "units/WeapParse.h"

DefRowTable<CopterDef> CopterDefs = {nullptr, 0, 0};
DefRowTable<InsectDef> InsectDefs = {nullptr, 0, 0};

namespace {

constexpr int32_t kFirstCopterId = 148;
constexpr int32_t kFirstInsectId = 152;
// "%s.ani" must fit the 16-character field with its terminator.
constexpr size_t kMaxAniBase = kAniNameSize - 5;

template <typename Row>
int CompareType(const void* a, const void* b) {
  const int32_t x = static_cast<const Row*>(a)->type, y = static_cast<const Row*>(b)->type;
  return x < y ? -1 : x > y ? 1 : 0;
}

// A later row of a type replaces the earlier one.
template <typename Row>
void AddRow(DefRowTable<Row>& t, const Row& row, int firstCapacity) {
  // Every row is looked at because the table is not yet sorted while lines are being read.
  for (int i = 0; i < t.count; ++i) {
    if (t.rows[i].type == row.type) {
      t.rows[i] = row;
      return;
    }
  }
  DefRowAppend(t, row, firstCapacity);
}

template <typename Row>
const Row* FindRow(const DefRowTable<Row>& t, int type) {
  // The comparison reads nothing but the type, so the key's other fields can stay zero.
  Row key{};
  key.type = type;
  return DefRowFind(t, key, CompareType<Row>);
}

int ReadInts(int32_t* const* fields, int n, int* count) {
  for (int i = 0; i < n; ++i)
    if (!NextTokenInt(fields[i], count)) return 0;
  return 1;
}

// Only a missing token is a failure; a word that is no known keyword means no weapon and still
// counts as read.
int ReadWeapon(int32_t* out, int* count) {
  char* token = NextToken();
  if (!token) return 0;
  int row = DefLookupKeyword(token);
  *out = row < 0 ? kNoWeaponType : GetWeaponType(DefKeywordTable[row].id);
  ++*count;
  return 1;
}

// "<base>.ani" into a 16-character field; a longer base name is refused.
int ReadAniName(char* out, int* count) {
  char* token = NextToken();
  if (!token || std::strlen(token) > kMaxAniBase) return 0;
  std::snprintf(out, kAniNameSize, "%s.ani", token);
  ++*count;
  return 1;
}

// The flyers' records keep these values in 16 bits and do sums with them;
// a wilder value in the file is held at the nearest edge.
void KeepTo16Bits(int32_t* const* values, int n) {
  for (int i = 0; i < n; ++i) *values[i] = std::clamp<int32_t>(*values[i], INT16_MIN, INT16_MAX);
}

}  // namespace

// Tokens come from NextToken, not from the line argument. Id 150 becomes type 2.
int DefCopterParse(int32_t id, char*) {
  if (id < kFirstCopterId || id >= kFirstCopterId + kCopterTypeCount) {
    DebugPrint("Bad Copter Type\n");
    return 1;
  }
  CopterDef row{};
  row.type = id - kFirstCopterId;
  // The keyword is token 1, so count + 1 names the token that failed: 2 when the first value is
  // bad.
  int count = 1;
  // This is the order of the values in the file, which differs from the struct: thrustTurnRate is
  // read eighth. Moving an entry changes what existing files mean.
  int32_t* const ints[] = {&row.slotCount, &row.coastTurnRate, &row.maxSpeed, &row.brakeRate, &row.climbRate,
                           &row.accelRate, &row.turnRate, &row.thrustTurnRate, &row.health, &row.collisionDamage};
  if (!ReadInts(ints, 10, &count)) return count + 1;
  // Clamping comes first but hides no bad slot count: 70000 becomes 32767 and is still refused
  // below. Clearance and height are read later and are not clamped.
  KeepTo16Bits(ints, 10);
  // The copter record has sixteen slots.
  if (row.slotCount < 0 || row.slotCount > kMaxCopterSlots) return 2;
  if (!ReadWeapon(&row.weaponType, &count)) return count + 1;
  if (!ReadAniName(row.bodyAni, &count) || !ReadAniName(row.gunAni, &count)) return count + 1;
  if (!NextTokenBool(&row.flightHeightsFlag, &count)) return count + 1;
  if (!NextTokenInt(&row.clearance, &count) || !NextTokenInt(&row.height, &count)) return count + 1;
  AddCopterDef(row);
  return 0;
}

// Works like the copter handler, but takes a single animation name and no height after the
// clearance.
int DefInsectParse(int32_t id, char*) {
  if (id < kFirstInsectId || id >= kFirstInsectId + kInsectTypeCount) {
    DebugPrint("Bad Insect Type\n");
    return 1;
  }
  InsectDef row{};
  row.type = id - kFirstInsectId;
  int count = 1;
  int32_t* const ints[] = {&row.maxSpeed, &row.brakeRate,  &row.climbRate,      &row.accelRate,      &row.turnRate,
                           &row.health,   &row.collisionDamage, &row.armour, &row.wanderInterval, &row.wanderTurn};
  if (!ReadInts(ints, 10, &count)) return count + 1;
  KeepTo16Bits(ints, 10);
  if (!ReadWeapon(&row.weaponType, &count)) return count + 1;
  if (!ReadAniName(row.ani, &count)) return count + 1;
  if (!NextTokenBool(&row.flightHeightsFlag, &count)) return count + 1;
  if (!NextTokenInt(&row.clearance, &count)) return count + 1;
  AddInsectDef(row);
  return 0;
}

void AddCopterDef(const CopterDef& row) { AddRow(CopterDefs, row, 10); }
void AddInsectDef(const InsectDef& row) { AddRow(InsectDefs, row, 12); }

void SortCopterDefs() { DefRowSort(CopterDefs, CompareType<CopterDef>); }
void SortInsectDefs() { DefRowSort(InsectDefs, CompareType<InsectDef>); }

const CopterDef* FindCopterDef(int type) { return FindRow(CopterDefs, type); }
const InsectDef* FindInsectDef(int type) { return FindRow(InsectDefs, type); }
void FreeCopterDefs() { DefRowFree(CopterDefs); }
void FreeInsectDefs() { DefRowFree(InsectDefs); }
