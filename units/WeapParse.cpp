/*
 * Turns a weapon line into a WeaponDef row and serves the rows by type. The keyword id becomes a
 * weapon type through a table built on first use, then the other tokens are read in line order and
 * the finished row is appended to the shared WeaponDefs table. Sorting and lookup use one
 * comparator that reads just the leading type word.
 */
#include "units/WeapParse.h"

#include <cstdlib>
#include <cstring>

#include "shell/defparse.h"
#include "shell/memory.h"

DefRowTable<WeaponDef> WeaponDefs = {nullptr, 0, 0};

namespace {

// The keyword of each weapon type; types 98 and 105 have none.
constexpr const char* kWeaponKeywords[kWeaponTypeCount] = {
    "noweapon", "trooperrifle", "grenade", "flamer", "bazooka", "mortar", "largecannon", "mediummg",
    "heavymg", "rifle", "autorifle", "mine", "explosive", "detonator", "hottarget", "flag", "greenflag",
    "tanflag", "blueflag", "greyflag", "sweeper", "guardtowerrifle", "medkit", "medpack", "airstrike",
    "paratrooper", "recon", "note", "flakjacket", "vulcan", "sniper", "vehiclearmor", "vehicleammo",
    "vehiclenitro", "camouflage", "disguisegreen", "disguisetan", "disguiseblue", "disguisegrey",
    "magnifying", "aerosol", "wrench", "m80", "zombiehands", "lightlaser", "mediumlaser", "heavylaser",
    "plasmacannon", "deathray", "roachbite", "freezemortar", "freezelaser", "napalmmortar", "lasergatling",
    "wormspit", "spiderbite", "superlaser", "bossmortar", "napalmgrenade", "longfreezemortar", "glue",
    "baseball", "flyswatter", "spacebeamers", "napalmairstrike", "electricshock", "adrenaline", "raid",
    "forcefield", "hammermine", "gustfall", "fleabash", "forwardgun", "fullarmor", "partialarmor",
    "armorboost", "sidegun", "airmissile", "swarmmissile", "mirvmissile", "radarmissile", "bomb",
    "clusterbomb", "napalmbomb", "ecmchaff", "ecm2", "thrownfirecracker", "food", "greenpaintbomb",
    "gumwad", "smokecloud", "torpedo", "depthcharge", "sonarbuoy", "wingmen", "plasticexplosive",
    "insecticide", "groundmissile", nullptr, "sonarbuoy2", "beacon", "airblastmissile", "weaponupgrade1",
    "whisperblades", "matches", nullptr, "submissile", "flyspit", "blackgostone", "whitegostone",
    "airmine", "heatray", "sidegunright", "weaponupgrade2", "weaponupgrade3", "wextra03", "stingerm"};

constexpr int kMaxKeywordId = 256;

// Keyword id -> weapon type, built once from the keyword table.
const int* TypeOfId() {
  static int table[kMaxKeywordId];
  static bool built = false;
  if (!built) {
    // Filled with 117 rather than left at zero, because 0 is a real type, that of noweapon.
    for (int& t : table) t = kNoWeaponType;
    for (int type = 0; type < kWeaponTypeCount; ++type) {
      if (!kWeaponKeywords[type]) continue;
      int row = DefLookupKeyword(kWeaponKeywords[type]);
      // Ids of 256 and above get no entry, which matches the bounds check in GetWeaponType.
      if (row >= 0 && DefKeywordTable[row].id < kMaxKeywordId) table[DefKeywordTable[row].id] = type;
    }
    // Set once and not cleared, so the first lookup must come when DefKeywordTable is ready for
    // use.
    built = true;
  }
  return table;
}

bool NextFloat(float* out, int* count) {
  char* token = NextToken();
  if (!token || !ParseFloat(out, token)) return false;
  ++*count;
  return true;
}

}  // namespace

int GetWeaponType(int32_t keywordId) {
  int type = keywordId >= 0 && keywordId < kMaxKeywordId ? TypeOfId()[keywordId] : kNoWeaponType;
  if (type == kNoWeaponType) DebugPrint("GetWeaponType() Error: Bad Weapon Type\n");
  return type;
}

int DefWeaponParse(int32_t id, char*) {
  WeaponDef row{};
  row.type = GetWeaponType(id);
  if (row.type == kNoWeaponType) return 1;
  int count = 1;
  // The pointers follow the order of the line, not of the struct: range takes value 4 and minRange
  // value 5. Swapping them would still compile but put the numbers in the wrong fields.
  int32_t* ints1to8[] = {&row.reload, &row.speed, &row.climb, &row.range,
                         &row.minRange, &row.value6, &row.maxCarried, &row.value8};
  // count covers the tokens accepted so far, the keyword included, so count + 1 is the failing
  // one: with a bad fourth number count is 4 and the result is 5.
  for (int32_t* value : ints1to8)
    if (!NextTokenInt(value, &count)) return count + 1;
  if (!NextTokenBool(&row.flag9, &count)) return count + 1;
  if (!NextTokenInt(&row.damage, &count) || !NextTokenInt(&row.explosionDamage, &count)) return count + 1;
  row.airFactor = 1.0f;
  float* floats[] = {&row.trooperFactor, &row.vehicleFactor, &row.behindFactor, &row.airFactor};
  for (float* value : floats)
    if (!NextFloat(value, &count)) return count + 1;
  if (!NextTokenBool(&row.flag16, &count)) return count + 1;
  if (!NextTokenInt(&row.powerupWeight, &count) || !NextTokenInt(&row.powerupCount, &count)) return count + 1;
  // The row is appended after all 18 values have parsed, so a bad line adds nothing.
  return DefRowAppend(WeaponDefs, row, 50) ? 0 : 1;
}

int CompareDefType(const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  // Compares instead of subtracting, since the difference of two int32_t values can overflow.
  return x < y ? -1 : x > y ? 1 : 0;
}

void SortWeaponDefs() { DefRowSort(WeaponDefs, CompareDefType); }

const WeaponDef* FindWeaponDef(int type) {
  // The comparator looks at nothing but the type, so the rest of the key can stay zero.
  WeaponDef key{};
  key.type = type;
  return DefRowFind(WeaponDefs, key, CompareDefType);
}

void FreeWeaponDefs() { DefRowFree(WeaponDefs); }
